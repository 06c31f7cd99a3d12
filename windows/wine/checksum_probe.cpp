// Prints, for each file named on the command line, "<file> <stored> <computed>"
// as the system's imagehlp.dll reads and computes an image's checksum (under
// wine, wine's imagehlp): an independent check of checks/pe_checksum.py.
#include "windows/wine/wine_helper_api.h"

int main(int argc, char** argv) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        DWORD stored = 0, computed = 0;
        const DWORD status = MapFileAndCheckSumA(argv[i], &stored, &computed);
        LineText line;
        line.add(argv[i]);
        line.add(" ");
        line.add_number(stored, 16);
        line.add(" ");
        line.add_number(computed, 16);
        line.add(status == 0 ? "\r\n" : " unreadable\r\n");
        failures += status != 0;
        DWORD written = 0;
        WriteFile(out, line.text, line.used, &written, NULL);
    }
    return failures;
}
