// The four I2C transfers as the capture driver sees them: claim, accesses with
// their commands, bytes, flags and clock rates, release; the retry of a whole
// transfer; and I2CBusMutex held for exactly one attempt.
#include "tests/shared/bus_test_fixture.h"

#include <string>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

struct SequenceCase {
    const char* name;
    std::function<ULONG(I2CInterfaceRecord*)> transfer;
    Lines expected;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
    *os << c.name;
}

UCHAR kBytes[3] = {0x06, 0xB0, 0xCE};

std::vector<SequenceCase> sequence_cases() {
    return {
        {"Read",
         [](I2CInterfaceRecord* i) {
             UCHAR byte = 0;
             return I2CRead(i, fake::device(), 0xC2, &byte);
         },
         {"open@100000", "2:C3:01@100000", "1:C3:02@100000", "close:5A@100000"}},
        {"ReadAt400k",
         [](I2CInterfaceRecord* i) {
             UCHAR byte = 0;
             return I2CRead(i, fake::device(), 0xC2, &byte, 400000);
         },
         {"open@400000", "2:C3:01@400000", "1:C3:02@400000", "close:5A@100000"}},
        {"Write",
         [](I2CInterfaceRecord* i) { return I2CWrite(i, fake::device(), 0xC2, kBytes, 3); },
         {"open@100000", "2:C2:11@100000", "2:06:10@100000", "2:B0:10@100000", "2:CE:12@100000",
          "close:5A@100000"}},
        {"WriteOneByte",
         [](I2CInterfaceRecord* i) { return I2CWrite(i, fake::device(), 0x80, kBytes, 1); },
         {"open@100000", "2:80:11@100000", "2:06:12@100000", "close:5A@100000"}},
        {"WriteCountZero",
         [](I2CInterfaceRecord* i) { return I2CWrite(i, fake::device(), 0xC2, kBytes, 0); },
         {"open@100000", "2:C2:11@100000", "close:5A@100000"}},
        {"WriteCountNegative",
         [](I2CInterfaceRecord* i) { return I2CWrite(i, fake::device(), 0xC2, kBytes, -4); },
         {"open@100000", "2:C2:11@100000", "close:5A@100000"}},
        {"WriteRegister",
         [](I2CInterfaceRecord* i) {
             return I2CWriteRegister(i, fake::device(), 0x14, 0x21, kBytes, 2);
         },
         {"open@400000", "2:14:10@400000", "2:21:10@400000", "2:06:10@400000", "2:B0:12@400000",
          "close:5A@100000"}},
        {"WriteRegisterCountZero",
         [](I2CInterfaceRecord* i) {
             return I2CWriteRegister(i, fake::device(), 0x14, 0x21, kBytes, 0);
         },
         {"open@400000", "2:14:10@400000", "2:21:10@400000", "close:5A@100000"}},
        {"ReadRegister",
         [](I2CInterfaceRecord* i) {
             UCHAR out[2] = {};
             return I2CReadRegister(i, fake::device(), 0x14, 0x10, out, 2);
         },
         {"open@400000", "2:14:10@400000", "2:10:12@400000", "2:15:10@400000", "1:00:00@400000",
          "2:14:10@400000", "2:11:12@400000", "2:15:10@400000", "1:00:00@400000",
          "close:5A@100000"}},
        {"ReadRegisterWrapsAt0xFF",
         [](I2CInterfaceRecord* i) {
             UCHAR out[2] = {};
             return I2CReadRegister(i, fake::device(), 0x14, 0xFF, out, 2);
         },
         {"open@400000", "2:14:10@400000", "2:FF:12@400000", "2:15:10@400000", "1:00:00@400000",
          "2:14:10@400000", "2:00:12@400000", "2:15:10@400000", "1:00:00@400000",
          "close:5A@100000"}},
        {"ReadRegisterCountZero",
         [](I2CInterfaceRecord* i) {
             UCHAR out[1] = {};
             return I2CReadRegister(i, fake::device(), 0x14, 0x10, out, 0);
         },
         {"open@400000", "close:5A@100000"}},
        {"ReadRegisterCountNegative",
         [](I2CInterfaceRecord* i) {
             UCHAR out[1] = {};
             return I2CReadRegister(i, fake::device(), 0x14, 0x10, out, -1);
         },
         {"open@400000", "close:5A@100000"}},
    };
}

} // namespace

class I2CSequenceTest : public BusTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(I2CSequenceTest, SendsTheAccessesInOrderUnderOneClaim) {
    const SequenceCase& c = GetParam();
    EXPECT_EQ(c.transfer(&i2c_), 1u);
    EXPECT_EQ(fake::i2c_access_lines(), c.expected);

    for (const fake::I2CCall& call : fake::i2c_calls()) {
        // Every call of an attempt runs under I2CBusMutex, at APC_LEVEL.
        EXPECT_TRUE(call.bus_mutex_held);
        EXPECT_EQ(call.irql, APC_LEVEL);
        if (call.kind != fake::CallKind::Open) {
            EXPECT_EQ(call.block.Cookie, 0x5Au);
        }
        EXPECT_EQ(call.block.Status, 0u);
    }
    EXPECT_TRUE(bus_mutex_free());
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    EXPECT_EQ(hk::debug_text(), "");
}

INSTANTIATE_TEST_SUITE_P(Transfers, I2CSequenceTest, ::testing::ValuesIn(sequence_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BusTest, ReadStoresTheByteTheBusAnswered) {
    fake::i2c_script().read_data = {0x46};
    UCHAR byte = 0;
    ASSERT_EQ(I2CRead(&i2c_, fake::device(), 0xC2, &byte), 1u);
    EXPECT_EQ(byte, 0x46);
}

TEST_F(BusTest, ReadRegisterStoresEachRegisterInOrder) {
    fake::i2c_script().read_data = {0x11, 0x22, 0x33};
    UCHAR out[3] = {};
    ASSERT_EQ(I2CReadRegister(&i2c_, fake::device(), 0x14, 0x40, out, 3), 1u);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[1], 0x22);
    EXPECT_EQ(out[2], 0x33);
}

namespace {

struct RefusalCase {
    const char* name;
    std::function<ULONG(I2CInterfaceRecord*)> transfer;
    const char* lock_message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<RefusalCase> refusal_cases() {
    return {
        {"Read",
         [](I2CInterfaceRecord* i) {
             UCHAR byte = 0x99;
             ULONG r = I2CRead(i, fake::device(), 0xC2, &byte);
             EXPECT_EQ(byte, 0x99) << "a failed read leaves the result byte alone";
             return r;
         },
         "I2CRead() failed to lock i2c\n"},
        {"Write",
         [](I2CInterfaceRecord* i) { return I2CWrite(i, fake::device(), 0xC2, kBytes, 3); },
         "I2CWrite() failed to lock i2c\n"},
        {"WriteRegister",
         [](I2CInterfaceRecord* i) {
             return I2CWriteRegister(i, fake::device(), 0x14, 0x21, kBytes, 2);
         },
         "I2CWriteRegister() failed to lock i2c\n"},
        {"ReadRegister",
         [](I2CInterfaceRecord* i) {
             UCHAR out[2] = {};
             return I2CReadRegister(i, fake::device(), 0x14, 0x10, out, 2);
         },
         "I2CReadRegister() failed to lock i2c\n"},
    };
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

} // namespace

class I2CRefusedBusTest : public BusTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(I2CRefusedBusTest, TriesSixteenTimesAndLeavesTheMutexFree) {
    fake::i2c_script().open_result = 1;
    EXPECT_EQ(GetParam().transfer(&i2c_), 0u);

    ASSERT_EQ(fake::i2c_calls().size(), 16u) << "sixteen claims, no access, no release";
    for (const fake::I2CCall& call : fake::i2c_calls())
        EXPECT_EQ(call.kind, fake::CallKind::Open);
    EXPECT_EQ(hk::debug_text(),
              repeated(std::string("i2cOpen() failed\n") + GetParam().lock_message, 16));
    EXPECT_TRUE(bus_mutex_free());
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST_P(I2CRefusedBusTest, AStatusRefusalIsReportedWithTheStatus) {
    fake::i2c_script().open_status = 0x2A;
    EXPECT_EQ(GetParam().transfer(&i2c_), 0u);
    EXPECT_EQ(fake::i2c_calls().size(), 16u);
    EXPECT_EQ(
        hk::debug_text(),
        repeated(std::string("I2CLock() failed Status = 2a\n") + GetParam().lock_message, 16));
    EXPECT_TRUE(bus_mutex_free());
}

INSTANTIATE_TEST_SUITE_P(Transfers, I2CRefusedBusTest, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BusTest, ARefusedClaimCostsOneAttemptThenTheTransferGoesThrough) {
    fake::i2c_script().refused_opens = 3;
    EXPECT_EQ(I2CWrite(&i2c_, fake::device(), 0xC2, kBytes, 1), 1u);
    EXPECT_EQ(fake::i2c_access_lines(),
              (Lines{"open@100000", "open@100000", "open@100000", "open@100000", "2:C2:11@100000",
                     "2:06:12@100000", "close:5A@100000"}));
}

namespace {

struct FailedAccessCase {
    const char* name;
    std::function<ULONG(I2CInterfaceRecord*)> transfer;
    int failing_access;
    ULONG failure_value;
    Lines expected;
    const char* message;
};

void PrintTo(const FailedAccessCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<FailedAccessCase> failed_access_cases() {
    return {
        {"ReadAddress",
         [](I2CInterfaceRecord* i) {
             UCHAR b = 0;
             return I2CRead(i, fake::device(), 0xC2, &b);
         },
         1,
         3,
         {"open@100000", "2:C3:01@100000", "close:5A@100000", "open@100000", "2:C3:01@100000",
          "1:C3:02@100000", "close:5A@100000"},
         "I2CRead() write i2cAccess failed\n"},
        {"ReadByte",
         [](I2CInterfaceRecord* i) {
             UCHAR b = 0;
             return I2CRead(i, fake::device(), 0xC2, &b);
         },
         2,
         3,
         {"open@100000", "2:C3:01@100000", "1:C3:02@100000", "close:5A@100000", "open@100000",
          "2:C3:01@100000", "1:C3:02@100000", "close:5A@100000"},
         "I2CRead() read i2cAccess failed bResult = 3\n"},
        {"WriteAddress",
         [](I2CInterfaceRecord* i) { return I2CWrite(i, fake::device(), 0xC2, kBytes, 2); },
         1,
         0x1F,
         {"open@100000", "2:C2:11@100000", "close:5A@100000", "open@100000", "2:C2:11@100000",
          "2:06:10@100000", "2:B0:12@100000", "close:5A@100000"},
         "I2CWrite() first write access failed bResult = 1f\n"},
        {"WriteSecondByte",
         [](I2CInterfaceRecord* i) { return I2CWrite(i, fake::device(), 0xC2, kBytes, 2); },
         3,
         7,
         {"open@100000", "2:C2:11@100000", "2:06:10@100000", "2:B0:12@100000", "close:5A@100000",
          "open@100000", "2:C2:11@100000", "2:06:10@100000", "2:B0:12@100000", "close:5A@100000"},
         "I2CWrite() followon write failed bResult = 7\n"},
        {"WriteRegisterAddress",
         [](I2CInterfaceRecord* i) {
             return I2CWriteRegister(i, fake::device(), 0x14, 0x21, kBytes, 1);
         },
         1,
         1,
         {"open@400000", "2:14:10@400000", "close:5A@100000", "open@400000", "2:14:10@400000",
          "2:21:10@400000", "2:06:12@400000", "close:5A@100000"},
         "I2CWriteRegister() first write failed bResult = 1\n"},
        {"WriteRegisterNumber",
         [](I2CInterfaceRecord* i) {
             return I2CWriteRegister(i, fake::device(), 0x14, 0x21, kBytes, 1);
         },
         2,
         2,
         {"open@400000", "2:14:10@400000", "2:21:10@400000", "close:5A@100000", "open@400000",
          "2:14:10@400000", "2:21:10@400000", "2:06:12@400000", "close:5A@100000"},
         "I2CWriteRegister() second write failed bResult = 2\n"},
        {"WriteRegisterByte",
         [](I2CInterfaceRecord* i) {
             return I2CWriteRegister(i, fake::device(), 0x14, 0x21, kBytes, 1);
         },
         3,
         0xA,
         {"open@400000", "2:14:10@400000", "2:21:10@400000", "2:06:12@400000", "close:5A@100000",
          "open@400000", "2:14:10@400000", "2:21:10@400000", "2:06:12@400000", "close:5A@100000"},
         "I2CWriteRegister() followon write failed bResult = a\n"},
        {"ReadRegisterSecondRegisterRead",
         [](I2CInterfaceRecord* i) {
             UCHAR out[2] = {};
             return I2CReadRegister(i, fake::device(), 0x14, 0x10, out, 2);
         },
         8,
         4,
         {"open@400000",    "2:14:10@400000",  "2:10:12@400000", "2:15:10@400000",
          "1:00:00@400000", "2:14:10@400000",  "2:11:12@400000", "2:15:10@400000",
          "1:00:00@400000", "close:5A@100000", "open@400000",    "2:14:10@400000",
          "2:10:12@400000", "2:15:10@400000",  "1:00:00@400000", "2:14:10@400000",
          "2:11:12@400000", "2:15:10@400000",  "1:00:00@400000", "close:5A@100000"},
         "I2CReadRegister() read failed bResult = 4\n"},
    };
}

} // namespace

class I2CFailedAccessTest : public BusTest,
                            public ::testing::WithParamInterface<FailedAccessCase> {};

TEST_P(I2CFailedAccessTest, OneFailedAccessRepeatsTheWholeTransfer) {
    const FailedAccessCase& c = GetParam();
    fake::i2c_script().access_result = [&c](int access, const I2CAccessBlock&) {
        return access == c.failing_access ? c.failure_value : 0u;
    };
    EXPECT_EQ(c.transfer(&i2c_), 1u);
    EXPECT_EQ(fake::i2c_access_lines(), c.expected);
    EXPECT_EQ(hk::debug_text(), c.message);
    EXPECT_TRUE(bus_mutex_free());
}

INSTANTIATE_TEST_SUITE_P(Transfers, I2CFailedAccessTest, ::testing::ValuesIn(failed_access_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BusTest, ReadRegisterMessagesNameTheFailingStep) {
    // Accesses a, b, c of the first register fail on successive attempts.
    fake::i2c_script().access_result = [](int access, const I2CAccessBlock&) -> ULONG {
        return (access == 1 || access == 3 || access == 6) ? 9 : 0;
    };
    UCHAR out[1] = {};
    EXPECT_EQ(I2CReadRegister(&i2c_, fake::device(), 0x14, 0x10, out, 1), 1u);
    EXPECT_EQ(hk::debug_text(), "I2CReadRegister() access failed bResult = 9\n"
                                "I2CReadRegister() write1 failed bResult = 9\n"
                                "I2CReadRegister() write2 failed bResult = 9\n");
}

TEST_F(BusTest, ReadRegisterKeepsWhatFailedAttemptsStored) {
    // Every attempt reads register 0x10 and then fails on register 0x11.
    fake::i2c_script().access_result = [](int, const I2CAccessBlock& b) -> ULONG {
        return (b.Command == I2C_COMMAND_WRITE && (b.Data & 0xFF) == 0x11) ? 1 : 0;
    };
    fake::i2c_script().read_data = std::vector<ULONG>(16, 0x5E);
    UCHAR out[2] = {0, 0xEE};
    EXPECT_EQ(I2CReadRegister(&i2c_, fake::device(), 0x14, 0x10, out, 2), 0u);
    EXPECT_EQ(out[0], 0x5E);
    EXPECT_EQ(out[1], 0xEE);
    EXPECT_TRUE(bus_mutex_free());
}

TEST_F(BusTest, AFailedReleaseIsReportedAndDoesNotFailTheTransfer) {
    fake::i2c_script().close_status = 0x33;
    EXPECT_EQ(I2CWrite(&i2c_, fake::device(), 0xC2, kBytes, 1), 1u);
    EXPECT_EQ(hk::debug_text(), "I2CUnLock() Status = 33");
    EXPECT_TRUE(bus_mutex_free());

    hk::clear_debug_log();
    fake::i2c_script().close_status = 0;
    fake::i2c_script().close_result = 1;
    EXPECT_EQ(I2CWrite(&i2c_, fake::device(), 0xC2, kBytes, 1), 1u);
    EXPECT_EQ(hk::debug_text(), "i2cOpen() failed\n");
    EXPECT_TRUE(bus_mutex_free());
}

TEST_F(BusTest, AGrantedClaimWithoutCookieIsGivenBackAndCountsAsRefused) {
    fake::i2c_script().cookie = 0;
    EXPECT_EQ(I2CWrite(&i2c_, fake::device(), 0xC2, kBytes, 1), 0u);
    Lines expected;
    for (int i = 0; i < 16; ++i) {
        expected.push_back("open@100000");
        expected.push_back("close:00@100000");
    }
    EXPECT_EQ(fake::i2c_access_lines(), expected) << "no access is made under a zero cookie";
    EXPECT_TRUE(bus_mutex_free());
    std::string messages;
    for (int i = 0; i < 16; ++i)
        messages += "I2CLock() failed Cookie = 0\nI2CWrite() failed to lock i2c\n";
    EXPECT_EQ(hk::debug_text(), messages);
}

TEST_F(BusTest, AnEmptyInterfaceRecordFailsWithoutCallingThrough) {
    I2CInterfaceRecord empty{};
    UCHAR byte = 0;
    EXPECT_EQ(I2CRead(&empty, fake::device(), 0xC2, &byte), 0u);
    EXPECT_EQ(I2CWrite(&empty, fake::device(), 0xC2, kBytes, 3), 0u);
    EXPECT_EQ(I2CWriteRegister(&empty, fake::device(), 0x14, 0, kBytes, 1), 0u);
    EXPECT_EQ(I2CReadRegister(&empty, fake::device(), 0x14, 0, &byte, 1), 0u);
    EXPECT_TRUE(bus_mutex_free());
    EXPECT_TRUE(fake::i2c_calls().empty());
}
