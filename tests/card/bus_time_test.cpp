// Each access takes its bus time at its own clock rate, in virtual time: nine
// clocks a byte, one more for each start (or repeated start) and stop
// condition, and the stop the capture driver sends at a release.
#include "card_fixture.h"

#include <vector>

// A namespace of its own: the short names of its constants are also its
// siblings', and the files of the program are compiled together.
namespace bus_time_cases {
namespace {

using cardtest::Access;
using cardtest::CardTest;

constexpr ULONG W = I2C_COMMAND_WRITE;
constexpr ULONG R = I2C_COMMAND_READ;
constexpr ULONG S = I2C_FLAGS_START;
constexpr ULONG P = I2C_FLAGS_STOP;
constexpr ULONG A = I2C_FLAGS_ACK;

// One clock period in 100-ns units: 10 us at 100 kHz, 2.5 us at 400 kHz.
struct TimingCase {
    const char* name;
    ULONG clock_rate;
    std::vector<Access> accesses;
    std::vector<hk::VirtualTime> durations; // per access
    hk::VirtualTime release;                // the stop sent at the release
};

const std::vector<Access> kPllWrite = {
    {W, 0xC2, S | A}, {W, 0x06, A}, {W, 0xB0, A}, {W, 0xCE, A}, {W, 0xA3, A | P}};
const std::vector<Access> kRegisterRead = {{W, 0x14, A}, {W, 0x05, A | P}, {W, 0x15, A}, {R, 0, 0}};

const TimingCase kCases[] = {
    // 10 + 9 + 9 + 9 + 10 clocks.
    {"PllWriteAt100kHz", 100000, kPllWrite, {1000, 900, 900, 900, 1000}, 0},
    {"PllWriteAt400kHz", 400000, kPllWrite, {250, 225, 225, 225, 250}, 0},
    // Implied start + address, register + stop, start + address, byte; stop at release.
    {"RegisterReadAt400kHz", 400000, kRegisterRead, {250, 250, 250, 225}, 25},
    {"RegisterReadAt100kHz", 100000, kRegisterRead, {1000, 1000, 1000, 900}, 100},
    // A refused access takes no bus time.
    {"RefusedReadAt100kHz", 100000, {{R, 0, P}}, {0}, 0},
};

class BusTimeTest : public CardTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(BusTimeTest, AccessesTakeTheirBusTimeInVirtualTime) {
    const TimingCase& c = GetParam();
    card_->add_device<card::RegisterFileDevice>(0x14, "regs", 256);
    card_->add_device<card::RegisterFileDevice>(0xC2, "pll", 256);
    I2CInterfaceRecord i2c = i2c_interface();
    ULONG cookie = claim_i2c(i2c, c.clock_rate);

    hk::VirtualTime expected = 0;
    for (std::size_t i = 0; i < c.accesses.size(); ++i) {
        access(i2c, cookie, c.accesses[i], c.clock_rate);
        expected += c.durations[i];
        EXPECT_EQ(hk::now(), expected) << "after access " << i;
    }
    release_i2c(i2c, cookie);
    EXPECT_EQ(hk::now(), expected + c.release);

    auto accesses = card_->trace().accesses();
    ASSERT_EQ(accesses.size(), c.accesses.size());
    hk::VirtualTime at = 0;
    for (std::size_t i = 0; i < accesses.size(); ++i) {
        EXPECT_EQ(accesses[i].time, at) << "access " << i;
        EXPECT_EQ(accesses[i].end_time, at + c.durations[i]) << "access " << i;
        EXPECT_EQ(accesses[i].clock_rate, c.clock_rate);
        at += c.durations[i];
    }
    auto transactions = card_->trace().transactions();
    if (!transactions.empty()) {
        EXPECT_EQ(transactions.front().time, 0);
        EXPECT_EQ(transactions.back().end_time, expected + c.release);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, BusTimeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardTest, ClaimsAndGpioTakeNoBusTime) {
    I2CInterfaceRecord i2c = i2c_interface();
    ULONG cookie = claim_i2c(i2c);
    release_i2c(i2c, cookie);
    GPIOInterfaceRecord gpio = gpio_interface();
    GPIOAccessBlock block{};
    gpio.gpioOpen(card_->tuner_device(), 1, &block);
    EXPECT_EQ(hk::now(), 0);
}

} // namespace
} // namespace bus_time_cases
