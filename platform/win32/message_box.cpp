// Message boxes: shown on stderr, or handed to the settings' message sink.
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_settings.h"

#include <iostream>
#include <string>

extern "C" int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    const std::string text = lpText == nullptr ? "" : lpText;
    // The platform's default caption when none is given.
    const std::string caption = lpCaption == nullptr ? "Error" : lpCaption;
    win32host::record_call("MessageBoxA(\"" + text + "\", \"" + caption + "\", " +
                           std::to_string(uType) + ")");
    const auto sink = win32host::win32_settings().message_box;
    if (sink) {
        sink(text, caption);
    } else {
        std::cerr << caption << ": " << text << std::endl;
    }
    return IDOK; // the only button there is
}
