// Building the full path of an INF file from the directory it lies in.
#pragma once

#include "platform/win32/win32_api.h"

// Copies the directory into the path buffer, adds the separator unless the
// directory is a drive root ("C:\", exactly 3 characters, which already ends in
// one), and adds the INF name. Returns FALSE, leaving an empty string, when the
// result and its terminator would not fit the buffer.
BOOL BuildInfPath(LPCSTR directory, LPCSTR infName, LPSTR path, DWORD pathChars);
