// Counted strings: ANSI over a C string, conversion to a pool-backed wide
// string, and freeing it.
#include "platform/kernel/pool/pool.h"
#include "platform/kernel/rtl_string.h"

#include "kernel_fixture.h"

#include <string>

namespace {

using RtlStringTest = KernelTest;
using RtlStringDeathTest = KernelDeathTest;

std::u16string contents(const UNICODE_STRING& s) {
    return std::u16string(s.Buffer, s.Length / sizeof(WCHAR));
}

TEST_F(RtlStringTest, InitAnsiStringCountsWithoutCopying) {
    static const char text[] = "DriverData";
    ANSI_STRING ansi;
    RtlInitAnsiString(&ansi, text);
    EXPECT_EQ(ansi.Length, 10);
    EXPECT_EQ(ansi.MaximumLength, 11);
    EXPECT_EQ(ansi.Buffer, text);

    RtlInitAnsiString(&ansi, nullptr);
    EXPECT_EQ(ansi.Length, 0);
    EXPECT_EQ(ansi.MaximumLength, 0);
    EXPECT_EQ(ansi.Buffer, nullptr);
}

TEST_F(RtlStringTest, ConversionAllocatesATerminatedBufferFromPagedPool) {
    ANSI_STRING ansi;
    RtlInitAnsiString(&ansi, "TunerType");
    UNICODE_STRING name{};
    ASSERT_EQ(RtlAnsiStringToUnicodeString(&name, &ansi, TRUE), STATUS_SUCCESS);

    EXPECT_EQ(contents(name), u"TunerType");
    EXPECT_EQ(name.Length, 18);
    EXPECT_EQ(name.MaximumLength, 20);
    EXPECT_EQ(name.Buffer[9], 0);
    std::vector<hk::PoolAllocation> blocks = hk::pool_live_allocations();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].address, name.Buffer);
    EXPECT_EQ(blocks[0].type, PagedPool);
    EXPECT_EQ(blocks[0].tag, hk::kStringTag);

    RtlFreeUnicodeString(&name);
    EXPECT_EQ(name.Buffer, nullptr);
    EXPECT_EQ(name.Length, 0);
    EXPECT_EQ(name.MaximumLength, 0);
    EXPECT_TRUE(hk::pool_live_allocations().empty());
}

TEST_F(RtlStringTest, BytesAboveAsciiBecomeTheSameCharacterValues) {
    static char text[] = "Caf\xE9";
    ANSI_STRING ansi{4, 5, text};
    UNICODE_STRING name{};
    ASSERT_EQ(RtlAnsiStringToUnicodeString(&name, &ansi, TRUE), STATUS_SUCCESS);
    EXPECT_EQ(contents(name), u"Caf\u00E9");
    RtlFreeUnicodeString(&name);
}

struct LengthCase {
    USHORT chars;
    NTSTATUS status;
    USHORT length;
    USHORT maximum;
};

TEST_F(RtlStringTest, LengthLimitOfAConvertedString) {
    const LengthCase cases[] = {
        {0, STATUS_SUCCESS, 0, 2},
        {32766, STATUS_SUCCESS, 65532, 65534},
        // Fits as a counted string, with no room left for a terminating zero.
        {32767, STATUS_SUCCESS, 65534, 65534},
        {32768, HK_STATUS_INVALID_PARAMETER_2, 0, 0},
        {65535, HK_STATUS_INVALID_PARAMETER_2, 0, 0},
    };
    std::string text(65535, 'a');
    for (const LengthCase& c : cases) {
        ANSI_STRING ansi{c.chars, c.chars, text.data()};
        UNICODE_STRING name{};
        EXPECT_EQ(RtlAnsiStringToUnicodeString(&name, &ansi, TRUE), c.status) << c.chars;
        EXPECT_EQ(name.Length, c.length) << c.chars;
        EXPECT_EQ(name.MaximumLength, c.maximum) << c.chars;
        if (NT_SUCCESS(c.status))
            EXPECT_EQ(contents(name), std::u16string(c.chars, u'a'));
        else
            EXPECT_TRUE(hk::pool_live_allocations().empty());
        RtlFreeUnicodeString(&name);
    }
}

TEST_F(RtlStringTest, ConversionIntoTheCallersBuffer) {
    WCHAR buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    ANSI_STRING ansi;
    RtlInitAnsiString(&ansi, "Mode");
    UNICODE_STRING name{0, sizeof(buffer), buffer};
    ASSERT_EQ(RtlAnsiStringToUnicodeString(&name, &ansi, FALSE), STATUS_SUCCESS);
    EXPECT_EQ(contents(name), u"Mode");
    EXPECT_EQ(buffer[4], 0);
    EXPECT_TRUE(hk::pool_live_allocations().empty());

    RtlInitAnsiString(&ansi, "TunerInput");
    UNICODE_STRING small{0, 8, buffer};
    EXPECT_EQ(RtlAnsiStringToUnicodeString(&small, &ansi, FALSE), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(small.Length, 0);
    EXPECT_EQ(buffer[0], u'M') << "nothing written on overflow";
}

TEST_F(RtlStringTest, AllocationFailureIsInjectableLikeAnyPoolCall) {
    hk::inject_allocation_fault({.tag = hk::kStringTag});
    ANSI_STRING ansi;
    RtlInitAnsiString(&ansi, "TunerMode");
    UNICODE_STRING name{};
    EXPECT_EQ(RtlAnsiStringToUnicodeString(&name, &ansi, TRUE), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(name.Buffer, nullptr);
    EXPECT_EQ(RtlAnsiStringToUnicodeString(&name, &ansi, TRUE), STATUS_SUCCESS);
    RtlFreeUnicodeString(&name);
}

TEST_F(RtlStringDeathTest, ConversionAtDispatchLevelStopsTheRun) {
    ANSI_STRING ansi;
    RtlInitAnsiString(&ansi, "TunerType");
    UNICODE_STRING name{};
    EXPECT_DEATH(
        {
            KfRaiseIrql(DISPATCH_LEVEL);
            RtlAnsiStringToUnicodeString(&name, &ansi, TRUE);
        },
        "BUG CHECK: RtlAnsiStringToUnicodeString.*paged pool allocated at IRQL 2");
}

TEST_F(RtlStringDeathTest, FreeingACopyOfAFreedStringStopsTheRun) {
    ANSI_STRING ansi;
    RtlInitAnsiString(&ansi, "TunerType");
    UNICODE_STRING name{};
    ASSERT_EQ(RtlAnsiStringToUnicodeString(&name, &ansi, TRUE), STATUS_SUCCESS);
    UNICODE_STRING copy = name;
    EXPECT_DEATH(
        {
            RtlFreeUnicodeString(&name);
            RtlFreeUnicodeString(&copy);
        },
        "BUG CHECK: RtlFreeUnicodeString.*tag 'Strg'.*freed twice");
}

} // namespace
