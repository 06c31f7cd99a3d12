#include "platform/win32/pnp_errors.h"
#include "platform/win32/win32_process.h"

#include <cstdio>

namespace win32host {
namespace {

struct ErrorName {
    unsigned long code;
    const char* name;
};

constexpr ErrorName kErrorNames[] = {
    {ERROR_SUCCESS, "ERROR_SUCCESS"},
    {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND"},
    {ERROR_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND"},
    {ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED"},
    {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE"},
    {ERROR_NOT_ENOUGH_MEMORY, "ERROR_NOT_ENOUGH_MEMORY"},
    {ERROR_NO_MORE_FILES, "ERROR_NO_MORE_FILES"},
    {ERROR_WRITE_FAULT, "ERROR_WRITE_FAULT"},
    {ERROR_NOT_SUPPORTED, "ERROR_NOT_SUPPORTED"},
    {ERROR_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER"},
    {ERROR_INSUFFICIENT_BUFFER, "ERROR_INSUFFICIENT_BUFFER"},
    {ERROR_INVALID_NAME, "ERROR_INVALID_NAME"},
    {ERROR_ALREADY_EXISTS, "ERROR_ALREADY_EXISTS"},
    {ERROR_FILENAME_EXCED_RANGE, "ERROR_FILENAME_EXCED_RANGE"},
    {ERROR_FILE_TOO_LARGE, "ERROR_FILE_TOO_LARGE"},
    {ERROR_NO_MORE_ITEMS, "ERROR_NO_MORE_ITEMS"},
    {ERROR_NOT_OWNER, "ERROR_NOT_OWNER"},
    {ERROR_INVALID_FLAGS, "ERROR_INVALID_FLAGS"},
    {ERROR_EXPECTED_SECTION_NAME, "ERROR_EXPECTED_SECTION_NAME"},
    {ERROR_BAD_SECTION_NAME_LINE, "ERROR_BAD_SECTION_NAME_LINE"},
    {ERROR_SECTION_NAME_TOO_LONG, "ERROR_SECTION_NAME_TOO_LONG"},
    {ERROR_GENERAL_SYNTAX, "ERROR_GENERAL_SYNTAX"},
    {ERROR_WRONG_INF_STYLE, "ERROR_WRONG_INF_STYLE"},
    {ERROR_SECTION_NOT_FOUND, "ERROR_SECTION_NOT_FOUND"},
    {ERROR_LINE_NOT_FOUND, "ERROR_LINE_NOT_FOUND"},
    {ERROR_NO_SUCH_DEVINST, "ERROR_NO_SUCH_DEVINST"},
    {ERROR_NO_ASSOCIATED_SERVICE, "ERROR_NO_ASSOCIATED_SERVICE"},
    {ERROR_NO_COMPAT_DRIVERS, "ERROR_NO_COMPAT_DRIVERS"},
};

} // namespace

std::string win32_error_name(unsigned long code) {
    char number[32];
    if (code >= 0xE0000000UL) {
        std::snprintf(number, sizeof number, "0x%08lX", code);
    } else {
        std::snprintf(number, sizeof number, "%lu", code);
    }
    for (const ErrorName& entry : kErrorNames) {
        if (entry.code == code) {
            return std::string(entry.name) + " (" + number + ")";
        }
    }
    return std::string("error ") + number;
}

} // namespace win32host
