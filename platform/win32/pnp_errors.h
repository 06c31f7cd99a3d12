// Error codes of the Plug and Play installer (the platform's SetupAPI range,
// customer bit and severity set), as its stand-in reports them through
// GetLastError.
#pragma once

#include "platform/win32/win32_api.h"

#define ERROR_EXPECTED_SECTION_NAME 0xE0000000UL
#define ERROR_BAD_SECTION_NAME_LINE 0xE0000001UL
#define ERROR_SECTION_NAME_TOO_LONG 0xE0000002UL
#define ERROR_GENERAL_SYNTAX 0xE0000003UL
#define ERROR_WRONG_INF_STYLE 0xE0000100UL
#define ERROR_SECTION_NOT_FOUND 0xE0000101UL
#define ERROR_LINE_NOT_FOUND 0xE0000102UL
#define ERROR_NO_SUCH_DEVINST 0xE000020BUL
#define ERROR_NO_ASSOCIATED_SERVICE 0xE0000219UL
#define ERROR_NO_COMPAT_DRIVERS 0xE0000228UL
