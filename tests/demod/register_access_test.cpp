// Register access: how NxtReadReg, NxtWriteReg and NxtWriteRegBytes frame
// their transfers, and what a failed one prints.
#include "tests/demod/demod_fixture.h"

namespace demodtest {
namespace {

using RegisterAccessTest = DemodTest;

struct FramingCase {
    const char* name;
    bool write;
    bool fail;
    const char* message; // printed on failure
};

class RegisterFramingTest : public DemodTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(RegisterFramingTest, PassesAddressRegisterBufferAndCountUnchanged) {
    const FramingCase& c = GetParam();
    chip().regs[0x5A] = 0x12;
    chip().regs[0x5B] = 0x34;
    chip().fail_reads = c.fail;
    chip().fail_writes = c.fail;
    UCHAR buffer[2] = {0xAB, 0xCD};

    BOOLEAN ok =
        c.write ? NxtWriteReg(ext, 0x14, 0x42, 2, buffer) : NxtReadReg(ext, 0x14, 0x5A, 2, buffer);

    EXPECT_EQ(ok, c.fail ? 0 : 1);
    std::vector<Event> accesses = events_of(c.write ? EventKind::Write : EventKind::Read);
    ASSERT_EQ(accesses.size(), 1u);
    EXPECT_EQ(accesses[0].address, 0x14);
    EXPECT_EQ(accesses[0].reg, c.write ? 0x42 : 0x5A);
    if (c.write) {
        EXPECT_EQ(hex_bytes(accesses[0].bytes), "AB CD");
    } else if (!c.fail) {
        EXPECT_EQ(buffer[0], 0x12);
        EXPECT_EQ(buffer[1], 0x34);
    }
    if (c.fail) {
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        // Prefix and body are two separate prints.
        std::vector<hk::DebugRecord> prints = hk::debug_records(hk::DebugRecordKind::Print);
        ASSERT_EQ(prints.size(), 2u);
        EXPECT_EQ(prints[0].text, "plimtor: ");
        EXPECT_EQ(prints[1].text, std::string(c.message) + "\n");
    } else {
        EXPECT_EQ(hk::debug_text(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, RegisterFramingTest,
    ::testing::Values(FramingCase{"ReadOk", false, false, ""},
                      FramingCase{"ReadFails", false, true, "I2CReadRegister() failed"},
                      FramingCase{"WriteOk", true, false, ""},
                      FramingCase{"WriteFails", true, true, "I2CWriteRegister() failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegisterAccessTest, FailedTransferIsSilentBelowDebugLevelZero) {
    DebugLevel = -1;
    chip().fail_reads = true;
    UCHAR byte = 0;
    EXPECT_EQ(NxtReadReg(ext, 0x14, 0x01, 1, &byte), 0);
    EXPECT_EQ(hk::debug_text(), "");
}

TEST_F(RegisterAccessTest, WriteRegBytesSendsTheRateWordAsOneWrite) {
    SetUpLibrary();
    EXPECT_EQ(NxtWriteRegBytes(ext, 0x21, 5, 0x00, 0x4A, 0xC0, 0x10, 0x9C), 1);
    EXPECT_EQ(access_trace(), std::vector<std::string>{"W 21: 00 4A C0 10 9C"});
    EXPECT_EQ(events_of(EventKind::Write)[0].address, 0x14);
}

TEST_F(RegisterAccessTest, WriteRegBytesWithCountZeroStillWrites) {
    SetUpLibrary();
    NxtWriteRegBytes(ext, 0x57, 0);
    EXPECT_EQ(access_trace(), std::vector<std::string>{"W 57: "});
}

TEST_F(RegisterAccessTest, WriteRegBytesTakesUpToTwelveValues) {
    SetUpLibrary();
    NxtWriteRegBytes(ext, 0x08, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFF);
    EXPECT_EQ(access_trace(),
              std::vector<std::string>{"W 08: 01 02 03 04 05 06 07 08 09 0A 0B FF"});
}

TEST_F(RegisterAccessTest, WriteRegBytesRefusesMoreThanTwelveValues) {
    SetUpLibrary();
    EXPECT_EQ(NxtWriteRegBytes(ext, 0x08, 13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13), 0);
    EXPECT_TRUE(access_trace().empty());
    EXPECT_EQ(messages(),
              std::vector<std::string>{"NxtWriteRegBytes(): count 13 above 12, nothing written"});
}

TEST_F(RegisterAccessTest, WriteRegBytesReportsAFailedWrite) {
    SetUpLibrary();
    chip().fail_writes = true;
    EXPECT_EQ(NxtWriteRegBytes(ext, 0x40, 1, 0xEC), 0);
    EXPECT_EQ(messages(), std::vector<std::string>{"I2CWriteRegister() failed"});
}

TEST_F(RegisterAccessTest, DemodulatorAddressIs0x14) {
    EXPECT_EQ(NxtGetI2CAddress(), 0x14);
}

} // namespace
} // namespace demodtest
