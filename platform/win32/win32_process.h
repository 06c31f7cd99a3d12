// What the end of the process does to the stand-ins' objects, for tests and
// tools that run a program's entry point more than once in one host process.
#pragma once

#include <string>

namespace win32host {

// Closes every handle the process holds (mutexes, file searches), as the
// platform does when a process ends: named mutexes this process kept open stop
// existing for others once nobody else holds them.
void close_all_handles();

// How many handles are open (leak checks in tests).
std::size_t open_handle_count();

// Text of a Win32 error code for messages: "ERROR_FILE_NOT_FOUND (2)".
std::string win32_error_name(unsigned long code);

} // namespace win32host
