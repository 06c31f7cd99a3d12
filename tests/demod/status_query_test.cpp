// The status queries: lock by the program that runs, signal quality, error
// count and mode bits, and what they answer when the bus fails.
#include "tests/demod/demod_fixture.h"

namespace demodtest {
namespace {

struct LockCase {
    std::uint8_t reg01;
    std::uint8_t reg5E;
    std::uint8_t regB1;
    BOOLEAN locked;
    std::uint8_t lockRegister; // the one register read after 0x01
};

class LockQueryTest : public DemodTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockQueryTest, ReadsTheLockSourceSelectedByRegister01) {
    const LockCase& c = GetParam();
    SetUpLibrary();
    chip().regs[0x01] = c.reg01;
    chip().regs[0x5E] = c.reg5E;
    chip().regs[0xB1] = c.regB1;

    EXPECT_EQ(NxtIsLocked(ext), c.locked);

    char lockRead[16];
    std::snprintf(lockRead, sizeof(lockRead), "R %02X: %02X", c.lockRegister,
                  c.lockRegister == 0x5E ? c.reg5E : c.regB1);
    char modeRead[16];
    std::snprintf(modeRead, sizeof(modeRead), "R 01: %02X", c.reg01);
    EXPECT_EQ(access_trace(), (std::vector<std::string>{modeRead, lockRead}));
}

INSTANTIATE_TEST_SUITE_P(
    Registers, LockQueryTest,
    ::testing::Values(
        // 8VSB program: only register 0x5E, mask 0x0E, counts.
        LockCase{0x13, 0x02, 0x00, 1, 0x5E}, LockCase{0x13, 0x04, 0x00, 1, 0x5E},
        LockCase{0x13, 0x08, 0x00, 1, 0x5E}, LockCase{0x13, 0xF1, 0xFF, 0, 0x5E},
        // QAM programs: only bit 1 of register 0xB1.
        LockCase{0x01, 0xFF, 0x02, 1, 0xB1}, LockCase{0x01, 0x0E, 0xFD, 0, 0xB1},
        LockCase{0x00, 0x0E, 0x32, 1, 0xB1}, LockCase{0x00, 0xFF, 0x00, 0, 0xB1}));

struct QualityCase {
    bool locked;
    std::uint8_t raw0;
    std::uint8_t raw1;
    LONG quality;
};

class QualityQueryTest : public DemodTest, public ::testing::WithParamInterface<QualityCase> {};

TEST_P(QualityQueryTest, IsTheRawValueBelow0x7FFFWhenLocked) {
    const QualityCase& c = GetParam();
    SetUpLibrary();
    ScriptVsbLock(c.locked);
    chip().regs[0x5A] = c.raw0;
    chip().regs[0x5B] = c.raw1;

    EXPECT_EQ(NxtGetSignalQuality(ext), c.quality);

    // The latch write comes first, then the 2-byte read, then the lock query.
    std::vector<std::string> trace = access_trace();
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[0], "W 57: 38");
    EXPECT_EQ(trace[1].substr(0, 5), "R 5A:");
    EXPECT_EQ(trace[2], "R 01: 13");
    EXPECT_EQ(trace[3].substr(0, 5), "R 5E:");
}

INSTANTIATE_TEST_SUITE_P(Values, QualityQueryTest,
                         ::testing::Values(QualityCase{true, 0x00, 0x00, 32767},
                                           QualityCase{true, 0x80, 0x00, -1},
                                           QualityCase{true, 0x12, 0x34, 0x7FFF - 0x1234},
                                           QualityCase{true, 0xFF, 0xFF, 0x7FFF - 0xFFFF},
                                           QualityCase{false, 0x00, 0x00, 0},
                                           QualityCase{false, 0x12, 0x34, 0}));

using StatusQueryTest = DemodTest;

TEST_F(StatusQueryTest, ErrorCountLatchesThenReadsRegisterD4) {
    SetUpLibrary();
    chip().regs[0xD4] = 0xC8;
    EXPECT_EQ(NxtReadErrorCount(ext), 200u);
    EXPECT_EQ(access_trace(), (std::vector<std::string>{"W D0: 00", "R D4: C8"}));
}

TEST_F(StatusQueryTest, ModeBitsAreTheLowTwoBitsOfRegister01) {
    SetUpLibrary();
    for (auto [reg01, bits] : {std::pair{0x13, 3}, {0x01, 1}, {0x00, 0}, {0xFE, 2}}) {
        chip().regs[0x01] = (std::uint8_t)reg01;
        EXPECT_EQ(NxtGetModeBits(ext), bits) << "register 0x01 = " << reg01;
    }
}

// A failed transfer may leave bytes of its last attempt in the buffer; every
// query answers as if the registers had read zero.
TEST_F(StatusQueryTest, FailedReadsAnswerAsZeroRegisters) {
    SetUpLibrary();
    chip().regs[0x01] = 0x13;
    chip().regs[0x5E] = 0x08;
    chip().regs[0xD4] = 0x77;
    chip().fail_reads = true;

    EXPECT_EQ(NxtIsLocked(ext), 0);
    EXPECT_EQ(NxtGetSignalQuality(ext), 0);
    EXPECT_EQ(NxtReadErrorCount(ext), 0u);
    EXPECT_EQ(NxtGetModeBits(ext), 0);
    // With register 0x01 read as zero the lock query asks the QAM lock bit.
    EXPECT_EQ(reads_of(0x5E).size(), 0u);
    EXPECT_FALSE(reads_of(0xB1).empty());
}

} // namespace
} // namespace demodtest
