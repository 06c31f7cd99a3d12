// What the debugger shows for each format the drivers and their engineers use,
// with the platform's LLP64 widths.
#include "platform/kernel/debug/debug_log.h"

#include "kernel_fixture.h"

#include <string>
#include <vector>

namespace {

struct Row {
    std::string format;
    std::string got;
    std::string want;
};

template <typename... Args>
Row row(std::string want, const char* format, Args... args) {
    hk::clear_debug_log();
    DbgPrint(format, args...);
    return Row{format, hk::debug_text(), std::move(want)};
}

using DbgFormatTest = KernelTest;

TEST_F(DbgFormatTest, FormatsLikeThePlatformsDebugPrint) {
    static const char16_t wide[] = u"Tuner";
    static WCHAR name_text[] = u"DriverDataXX";
    UNICODE_STRING unicode{static_cast<USHORT>(10 * sizeof(WCHAR)), sizeof(name_text), name_text};
    static char ansi_text[] = "TunerType";
    ANSI_STRING ansi{5, sizeof(ansi_text), ansi_text};

    const std::vector<Row> rows = {
        // The formats the drivers print with.
        row("status 1f", "status %x", 0x1Fu),
        row("c0000001", "%x", static_cast<ULONG>(STATUS_UNSUCCESSFUL)),
        row("0x00001A2B", "0x%08X", 0x1A2Bu),
        row("C00000BB", "%08X", static_cast<ULONG>(STATUS_NOT_SUPPORTED)),
        row("-5", "%ld", static_cast<LONG>(-5)),
        row("-123 45", "%d %d", -123, 45),
        row("deadbeef", "%lx", static_cast<ULONG>(0xDEADBEEF)),
        row("event 0000000000001234", "event %lp", reinterpret_cast<void*>(0x1234)),
        // %ld and %lx take 32 bits, so the next argument is the next value.
        row("-1 2 ffffffff", "%ld %ld %lx", static_cast<LONG>(-1), static_cast<LONG>(2),
            static_cast<ULONG>(0xFFFFFFFF)),
        row("3000000000", "%lu", static_cast<ULONG>(3000000000u)),
        row("4294967295", "%u", 0xFFFFFFFFu),
        row("ABC", "%X", 0xABCu),
        row("00000000DEADBEEF", "%p", reinterpret_cast<void*>(0xDEADBEEF)),
        // 64-bit and pointer-sized values.
        row("123456789abcdef0", "%I64x", 0x123456789ABCDEF0ull),
        row("-9000000000", "%I64d", -9000000000ll),
        row("ffffffffffffffff", "%llx", ~0ull),
        row("1234567890a", "%Ix", static_cast<ULONG_PTR>(0x1234567890Aull)),
        // Strings and characters.
        row("plimtor: ", "%s", "plimtor: "),
        row("(null)", "%s", static_cast<const char*>(nullptr)),
        row("A", "%c", 'A'),
        row("Tuner", "%ws", wide),
        row("Tuner", "%S", wide),
        row("DriverData", "%wZ", &unicode),
        row("Tuner", "%Z", &ansi),
        row("100%", "%d%%", 100),
        // Widths, padding, alignment, precision and flags.
        row("   42", "%5d", 42),
        row("42   |", "%-5d|", 42),
        row("-0042", "%05d", -42),
        row("00ff", "%04x", 0xFFu),
        row("      ab|ab      |", "%8s|%-8s|", "ab", "ab"),
        row("abc", "%.3s", "abcdef"),
        row("00042", "%.5d", 42),
        row("0xff 0XFF", "%#x %#X", 0xFFu, 0xFFu),
        row("010 0 17", "%#o %#o %o", 8u, 0u, 15u),
        row("+5 5", "%+d %d", 5, 5),
        row("   7", "%*d", 4, 7),
        row("-2 2345", "%hd %hx", static_cast<SHORT>(-2), 0x12345u),
        // A conversion the platform does not know is shown as written.
        row("value %y 3", "value %y %d", 3),
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.got, r.want) << "format \"" << r.format << "\"";
}

} // namespace
