// The debug print formatter with the platform's LLP64 meaning of the length
// modifiers: %d %u %x %X %ld %lu %lx read 32-bit values, %p and %lp a pointer
// (zero-padded upper-case hex of pointer width), %I64x %I64d %llx 64-bit,
// %Ix pointer-sized, %s %c, %S %ws wide strings, %Z / %wZ counted strings,
// %%, widths (also *), precision, zero padding, '-', '+', ' ', '#'.
// A conversion it does not know is copied out as written.
#pragma once

#include <cstdarg>
#include <string>

namespace hk {

std::string dbg_vformat(const char* format, va_list args);
#if defined(__x86_64__) && !defined(_WIN32)
// The same for the arguments of a variadic call of the platform's x64
// convention (DbgPrint as the drivers call it).
std::string dbg_ms_vformat(const char* format, __builtin_ms_va_list args);
#endif
std::string dbg_format(const char* format, ...);

} // namespace hk
