// The user-mode calls of KERNEL32, USER32 and newdev.dll that the installer makes,
// declared by this project under their platform names, with the platform's widths
// and calling convention. On Windows the same declarations bind to the system
// DLLs; on the host they bind to the stand-ins in platform/win32/.
//
// Plain C-compatible declarations only, so that the installer can stay free of
// any library beyond these calls.
#pragma once

#if defined(_WIN32) && defined(__i386__)
#define WINAPI __stdcall
#else
#define WINAPI
#endif

#if defined(_WIN32)
#define WIN32_IMPORT __declspec(dllimport)
#else
#define WIN32_IMPORT
#endif

// The platform is LLP64: a DWORD is 32 bits on every target. A host long is 64
// bits on LP64, so the host uses unsigned int there.
#if defined(_WIN32)
typedef unsigned long DWORD;
#else
typedef unsigned int DWORD;
#endif
typedef int BOOL;
typedef BOOL* PBOOL;
typedef BOOL* LPBOOL;
typedef char CHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef void* HANDLE;
typedef unsigned int UINT;
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL nullptr
#endif

#define MAX_PATH 260
#define INVALID_HANDLE_VALUE ((HANDLE)(-1))

// Error codes (GetLastError).
#define ERROR_SUCCESS 0UL
#define ERROR_FILE_NOT_FOUND 2UL
#define ERROR_PATH_NOT_FOUND 3UL
#define ERROR_ACCESS_DENIED 5UL
#define ERROR_INVALID_HANDLE 6UL
#define ERROR_NOT_ENOUGH_MEMORY 8UL
#define ERROR_WRITE_FAULT 29UL
#define ERROR_NOT_SUPPORTED 50UL
#define ERROR_INVALID_PARAMETER 87UL
#define ERROR_INSUFFICIENT_BUFFER 122UL
#define ERROR_INVALID_NAME 123UL
#define ERROR_ALREADY_EXISTS 183UL
#define ERROR_FILENAME_EXCED_RANGE 206UL
#define ERROR_FILE_TOO_LARGE 223UL
#define ERROR_NO_MORE_ITEMS 259UL
#define ERROR_NOT_OWNER 288UL
#define ERROR_INVALID_FLAGS 1004UL
#define ERROR_NO_MORE_FILES 18UL

// Message boxes.
#define MB_OK 0x00000000U
#define IDOK 1

// File attributes reported by the file search.
#define FILE_ATTRIBUTE_READONLY 0x00000001UL
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010UL
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020UL
#define FILE_ATTRIBUTE_NORMAL 0x00000080UL

// UpdateDriverForPlugAndPlayDevicesA flags.
#define INSTALLFLAG_FORCE 0x00000001UL
#define INSTALLFLAG_READONLY 0x00000002UL
#define INSTALLFLAG_NONINTERACTIVE 0x00000004UL
#define INSTALLFLAG_BITS 0x00000007UL

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// 100-ns intervals since 1601-01-01 (UTC), split in two halves.
typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

static_assert(sizeof(FILETIME) == 8, "FILETIME is two 32-bit halves");
static_assert(sizeof(WIN32_FIND_DATAA) == 320, "WIN32_FIND_DATAA has the platform's layout");

#ifdef __cplusplus
extern "C" {
#endif

// KERNEL32
WIN32_IMPORT HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                                        LPCSTR lpName);
WIN32_IMPORT BOOL WINAPI ReleaseMutex(HANDLE hMutex);
WIN32_IMPORT BOOL WINAPI CloseHandle(HANDLE hObject);
WIN32_IMPORT DWORD WINAPI GetLastError(void);
WIN32_IMPORT void WINAPI SetLastError(DWORD dwErrCode);
WIN32_IMPORT DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
WIN32_IMPORT HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
WIN32_IMPORT BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
WIN32_IMPORT BOOL WINAPI FindClose(HANDLE hFindFile);

// USER32
WIN32_IMPORT int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// newdev.dll
WIN32_IMPORT BOOL WINAPI UpdateDriverForPlugAndPlayDevicesA(HWND hwndParent, LPCSTR HardwareId,
                                                            LPCSTR FullInfPath, DWORD InstallFlags,
                                                            PBOOL bRebootRequired);

// The program's own entry point, called by the C runtime's start-up.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd);

#ifdef __cplusplus
}
#endif
