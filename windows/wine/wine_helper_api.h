// The few KERNEL32/imagehlp calls the wine test helpers make beyond the
// installer's own (platform/win32/win32_api.h), declared here the same way.
// Test helpers only: nothing of this reaches an image of the system.
#pragma once

#include "platform/win32/win32_api.h"

#define GENERIC_READ 0x80000000UL
#define FILE_APPEND_DATA 0x00000004UL
#define FILE_SHARE_READ 0x00000001UL
#define FILE_SHARE_WRITE 0x00000002UL
#define OPEN_ALWAYS 4UL
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFUL
#define STD_OUTPUT_HANDLE ((DWORD)-11)

extern "C" {
WIN32_IMPORT DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
WIN32_IMPORT HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                       LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                       DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                       HANDLE hTemplateFile);
WIN32_IMPORT BOOL WINAPI WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite,
                                   DWORD* lpNumberOfBytesWritten, void* lpOverlapped);
WIN32_IMPORT DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName);
WIN32_IMPORT DWORD WINAPI GetCurrentProcessId(void);
WIN32_IMPORT void WINAPI Sleep(DWORD dwMilliseconds);
WIN32_IMPORT HANDLE WINAPI GetStdHandle(DWORD nStdHandle);
// imagehlp: the system's own computation of an image's checksum.
WIN32_IMPORT DWORD WINAPI MapFileAndCheckSumA(LPCSTR Filename, DWORD* HeaderSum, DWORD* CheckSum);
}

// A small text buffer for one output line, without the C library.
struct LineText {
    CHAR text[1024];
    DWORD used = 0;

    void add(LPCSTR s) {
        while (s != NULL && *s != '\0' && used + 1 < sizeof(text))
            text[used++] = *s++;
        text[used] = '\0';
    }
    void add_number(DWORD value, DWORD base = 10) {
        CHAR digits[16];
        int count = 0;
        do {
            const DWORD digit = value % base;
            digits[count++] = (CHAR)(digit < 10 ? '0' + digit : 'a' + digit - 10);
            value /= base;
        } while (value != 0);
        while (count > 0 && used + 1 < sizeof(text))
            text[used++] = digits[--count];
        text[used] = '\0';
    }
};
