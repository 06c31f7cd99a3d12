#include "installer/inf_path.h"
#include "installer/installer_strings.h"

namespace {

DWORD TextLength(LPCSTR text) {
    DWORD length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

// Appends text at *used; FALSE when it and the terminator would not fit.
BOOL AppendText(LPSTR path, DWORD pathChars, DWORD* used, LPCSTR text) {
    const DWORD length = TextLength(text);
    if (length >= pathChars - *used) {
        return FALSE;
    }
    for (DWORD i = 0; i < length; ++i) {
        path[*used + i] = text[i];
    }
    *used += length;
    path[*used] = '\0';
    return TRUE;
}

} // namespace

BOOL BuildInfPath(LPCSTR directory, LPCSTR infName, LPSTR path, DWORD pathChars) {
    if (pathChars == 0) {
        return FALSE;
    }
    DWORD used = 0;
    path[0] = '\0';
    const BOOL isDriveRoot = TextLength(directory) == 3;
    if (!AppendText(path, pathChars, &used, directory) ||
        (!isDriveRoot && !AppendText(path, pathChars, &used, INSTALLER_PATH_SEPARATOR)) ||
        !AppendText(path, pathChars, &used, infName)) {
        path[0] = '\0';
        return FALSE;
    }
    return TRUE;
}
