// The host's entry point for alvenor: the platform's C runtime would call
// WinMain with the module, no previous instance, the command line and the show
// state; here main() does the same.
#include "platform/win32/win32_api.h"

#include <string>

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        commandLine += (i > 1 ? " " : "");
        commandLine += argv[i];
    }
    constexpr int kShowDefault = 10; // SW_SHOWDEFAULT
    return WinMain(nullptr, nullptr, commandLine.data(), kShowDefault);
}
