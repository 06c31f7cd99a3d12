// How the capture driver frames the clients' byte accesses into transactions
// on the bus: the access sequences the bus-access library sends (a write with
// start and acknowledge, a register write whose address byte carries no start
// flag, the register read with its open-ended read byte, the one-byte read),
// missing acknowledges, and the accesses that cannot be framed.
#include "card_fixture.h"

#include <stdexcept>
#include <vector>

namespace {

using card::TransactionEnd;
using cardtest::Access;
using cardtest::CardTest;

constexpr ULONG W = I2C_COMMAND_WRITE;
constexpr ULONG R = I2C_COMMAND_READ;
constexpr ULONG S = I2C_FLAGS_START;
constexpr ULONG P = I2C_FLAGS_STOP;
constexpr ULONG A = I2C_FLAGS_ACK;

constexpr ULONG kOk = card::kCaptureOk;
constexpr ULONG kNack = card::kCaptureNoAcknowledge;
constexpr ULONG kProtocol = card::kCaptureProtocolError;

struct Expected {
    std::uint8_t address;
    bool repeated_start;
    bool address_acked;
    std::vector<std::uint8_t> bytes;
    std::vector<bool> acks;
    TransactionEnd end;
    const char* device;
};

struct FramingCase {
    const char* name;
    std::vector<Access> accesses;
    std::vector<ULONG> results;
    std::vector<Expected> transactions;
};

// Chips of the scenarios: a 256-register file at 0x14 (register 0xFF holds
// 0x5A, register 0 0xA5, register 5 0x77), one at 0xC2 whose register 0 holds
// 0x46, and a 4-register one at 0x20. Nothing at 0xC0.
const FramingCase kCases[] = {
    {"WriteWithStartAndAcknowledge",
     {{W, 0xC2, S | A}, {W, 0x06, A}, {W, 0xB0, A}, {W, 0xCE, A}, {W, 0xA3, A | P}},
     {kOk, kOk, kOk, kOk, kOk},
     {{0xC2, false, true, {0x06, 0xB0, 0xCE, 0xA3}, {1, 1, 1, 1}, TransactionEnd::Stop, "pll"}}},
    {"RegisterWriteOpensWithAnImpliedStart",
     {{W, 0x14, A}, {W, 0x05, A}, {W, 0xAA, A}, {W, 0xBB, A | P}},
     {kOk, kOk, kOk, kOk},
     {{0x14, false, true, {0x05, 0xAA, 0xBB}, {1, 1, 1}, TransactionEnd::Stop, "regs"}}},
    {"RegisterReadOfTwoBytesWrappingPast0xFF",
     {{W, 0x14, A},
      {W, 0xFF, A | P},
      {W, 0x15, A},
      {R, 0, 0},
      {W, 0x14, A},
      {W, 0x00, A | P},
      {W, 0x15, A},
      {R, 0, 0}},
     {kOk, kOk, kOk, kOk, kOk, kOk, kOk, kOk},
     {{0x14, false, true, {0xFF}, {1}, TransactionEnd::Stop, "regs"},
      // A write after a read byte can only be a repeated start.
      {0x15, false, true, {0x5A}, {0}, TransactionEnd::RepeatedStart, "regs"},
      {0x14, true, true, {0x00}, {1}, TransactionEnd::Stop, "regs"},
      // The last read byte has no stop; the capture driver sends it at the release.
      {0x15, false, true, {0xA5}, {0}, TransactionEnd::Released, "regs"}}},
    {"OneByteRead",
     {{W, 0xC3, S}, {R, 0, P}},
     {kOk, kOk},
     {{0xC3, false, true, {0x46}, {0}, TransactionEnd::Stop, "pll"}}},
    {"MasterAcknowledgesReadsThatAskForIt",
     {{W, 0x15, S}, {R, 0, A}, {R, 0, P}},
     {kOk, kOk, kOk},
     {{0x15, false, true, {0xA5, 0x00}, {1, 0}, TransactionEnd::Stop, "regs"}}},
    {"StartFlagInsideATransactionIsARepeatedStart",
     {{W, 0x14, S | A}, {W, 0x05, A}, {W, 0x15, S | A}, {R, 0, P}},
     {kOk, kOk, kOk, kOk},
     {{0x14, false, true, {0x05}, {1}, TransactionEnd::RepeatedStart, "regs"},
      {0x15, true, true, {0x77}, {0}, TransactionEnd::Stop, "regs"}}},
    {"NoAcknowledgeAtAMissingAddress",
     {{W, 0xC0, S | A}, {W, 0x06, A}},
     {kNack, kNack},
     {{0xC0, false, false, {0x06}, {0}, TransactionEnd::Released, ""}}},
    {"ReadAtAMissingAddressIsNoByte",
     {{W, 0xC1, S}, {R, 0, P}},
     {kNack, kNack},
     {{0xC1, false, false, {0xFF}, {0}, TransactionEnd::Stop, ""}}},
    {"AcknowledgeIsCheckedWithoutTheFlagToo",
     {{W, 0xC0, S}},
     {kNack},
     {{0xC0, false, false, {}, {}, TransactionEnd::Released, ""}}},
    {"DataByteTheDeviceRefuses",
     {{W, 0x20, S | A}, {W, 0x03, A}, {W, 0x11, A}, {W, 0x22, A | P}},
     {kOk, kOk, kOk, kNack},
     {{0x20, false, true, {0x03, 0x11, 0x22}, {1, 1, 0}, TransactionEnd::Stop, "small"}}},
    {"ReadWithNothingOpenIsRefused", {{R, 0, P}}, {kProtocol}, {}},
    {"ReadInAWriteTransactionIsRefused",
     {{W, 0x14, S | A}, {R, 0, P}},
     {kOk, kProtocol},
     {{0x14, false, true, {}, {}, TransactionEnd::Released, "regs"}}},
    {"ReadCannotStartATransaction", {{R, 0, S | P}}, {kProtocol}, {}},
};

class I2cFramingTest : public CardTest, public ::testing::WithParamInterface<FramingCase> {
  protected:
    I2cFramingTest() {
        auto& regs = card_->add_device<card::RegisterFileDevice>(0x14, "regs", 256);
        regs.set_reg(0xFF, 0x5A);
        regs.set_reg(0x00, 0xA5);
        regs.set_reg(0x05, 0x77);
        card_->add_device<card::RegisterFileDevice>(0xC2, "pll", 256,
                                                    std::vector<std::uint8_t>{0x46});
        card_->add_device<card::RegisterFileDevice>(0x20, "small", 4);
    }
};

TEST_P(I2cFramingTest, AccessesBecomeTheseTransactions) {
    const FramingCase& c = GetParam();
    I2CInterfaceRecord i2c = i2c_interface();
    ULONG cookie = claim_i2c(i2c);
    std::vector<ULONG> results;
    for (const Access& a : c.accesses)
        results.push_back(access(i2c, cookie, a, 100000));
    EXPECT_EQ(release_i2c(i2c, cookie), 0u);
    EXPECT_EQ(results, c.results);

    auto transactions = card_->trace().transactions();
    ASSERT_EQ(transactions.size(), c.transactions.size());
    for (std::size_t i = 0; i < transactions.size(); ++i) {
        const auto& got = transactions[i];
        const Expected& want = c.transactions[i];
        SCOPED_TRACE("transaction " + std::to_string(i));
        EXPECT_EQ(got.client, "tuner");
        EXPECT_EQ(got.address, want.address);
        EXPECT_EQ(got.read, (want.address & 1) != 0);
        EXPECT_EQ(got.repeated_start, want.repeated_start);
        EXPECT_EQ(got.address_acked, want.address_acked);
        EXPECT_EQ(got.bytes, want.bytes);
        EXPECT_EQ(got.acks, want.acks);
        EXPECT_EQ(got.end, want.end);
        EXPECT_EQ(got.device, want.device);
    }
    EXPECT_FALSE(card_->bus().transaction_open());
}

INSTANTIATE_TEST_SUITE_P(Sequences, I2cFramingTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardTest, BytesReachTheDeviceAndReadsComeBackInData) {
    auto& regs = card_->add_device<card::RegisterFileDevice>(0x14, "regs", 256);
    I2CInterfaceRecord i2c = i2c_interface();
    ULONG cookie = claim_i2c(i2c);
    for (Access a :
         {Access{W, 0x14, A}, Access{W, 0x10, A}, Access{W, 0xAA, A}, Access{W, 0xBB, A | P}})
        ASSERT_EQ(access(i2c, cookie, a, 400000), 0u);
    EXPECT_EQ(regs.reg(0x10), 0xAA);
    EXPECT_EQ(regs.reg(0x11), 0xBB);

    ULONG data = 0;
    for (Access a : {Access{W, 0x14, A}, Access{W, 0x11, A | P}, Access{W, 0x15, A}})
        ASSERT_EQ(access(i2c, cookie, a, 400000), 0u);
    ASSERT_EQ(access(i2c, cookie, {R, 0xFFFFFF00, 0}, 400000, &data), 0u);
    EXPECT_EQ(data, 0xBBu) << "the byte read, in the Data word";
    release_i2c(i2c, cookie);
    EXPECT_EQ(regs.stops(), 3) << "two stops and the release ended the three transactions";

    auto accesses = card_->trace().accesses();
    ASSERT_EQ(accesses.size(), 8u);
    EXPECT_EQ(accesses.back().command, R);
    EXPECT_EQ(accesses.back().data_out, 0xBBu);
    auto transactions = card_->trace().transactions();
    EXPECT_EQ(accesses.back().transaction_seq, transactions.back().seq);
    EXPECT_EQ(accesses.front().transaction_seq, transactions.front().seq);
}

TEST_F(CardTest, OnlyTheLowByteOfDataGoesOnTheBus) {
    card_->add_device<card::RegisterFileDevice>(0x14, "regs", 256);
    I2CInterfaceRecord i2c = i2c_interface();
    ULONG cookie = claim_i2c(i2c);
    EXPECT_EQ(access(i2c, cookie, {W, 0xABCD0014, S | A}, 100000), 0u);
    EXPECT_EQ(access(i2c, cookie, {W, 0x12345605, A | P}, 100000), 0u);
    auto transactions = card_->trace().transactions();
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0].address, 0x14);
    EXPECT_EQ(transactions[0].bytes, std::vector<std::uint8_t>{0x05});
}

TEST_F(CardTest, DevicesAttachAtTheirWriteAddress) {
    EXPECT_THROW(card_->add_device<card::RegisterFileDevice>(0x15, "odd", 4),
                 std::invalid_argument);
    EXPECT_EQ(card_->device_at(0x14), nullptr);
    auto& regs = card_->add_device<card::RegisterFileDevice>(0x14, "regs", 4);
    EXPECT_EQ(card_->device_at(0x14), &regs);
    EXPECT_EQ(card_->device_at(0x15), &regs) << "the read address names the same chip";
}

TEST_F(CardTest, DetachedDeviceAnswersNoMoreMidTransaction) {
    card_->add_device<card::RegisterFileDevice>(0x14, "regs", 256);
    I2CInterfaceRecord i2c = i2c_interface();
    ULONG cookie = claim_i2c(i2c);
    ASSERT_EQ(access(i2c, cookie, {W, 0x14, S | A}, 100000), 0u);
    card_->bus().detach(0x14);
    EXPECT_EQ(access(i2c, cookie, {W, 0x01, A | P}, 100000), card::kCaptureNoAcknowledge);
    release_i2c(i2c, cookie);
}

} // namespace
