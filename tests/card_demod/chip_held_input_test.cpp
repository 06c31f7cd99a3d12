// Fed the way the card feeds it, the chip works out what an input means once
// for each stretch of time in which nothing can change it: until the lock
// time, between the edges of a moving echo's dropouts, until the input or the
// set-up changes. What it shows must be what a chip asked at every access
// shows, access for access: the lock register and the error count (whose
// draws follow from every access) at each poll, through each of those edges.
#include "tests/card_demod/demod_chip_fixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace demodchiptest {
namespace {

constexpr hk::VirtualTime ms = hk::kMillisecond;

// One poll: when (from the start of the case), the lock register, the error count.
struct Poll {
    hk::VirtualTime at = 0;
    std::uint8_t lock = 0;
    std::uint8_t errors = 0;
    bool operator==(const Poll&) const = default;
};

void PrintTo(const Poll& p, std::ostream* os) {
    *os << p.at << ": " << int(p.lock) << "/" << int(p.errors);
}

class ChipHeldInputTest : public DemodChipTest {
  public:
    // What the cases below do to the station and the chip.
    using DemodChipTest::ChangeAt;
    using DemodChipTest::Receive;
    using DemodChipTest::WriteRegister;
    TunerDeviceExtension* ext() { return &ext_; }

    // Reads 0x5E and 0xD4 every `period` for `span`.
    void PollFor(hk::VirtualTime span, hk::VirtualTime period) {
        for (hk::VirtualTime waited = 0; waited < span; waited += period) {
            Wait(period);
            Poll p;
            p.at = hk::now() - start_;
            p.lock = ReadRegister(0x5E).value_or(0xEE);
            p.errors = ReadRegister(0xD4).value_or(0xEE);
            polls_.push_back(p);
        }
    }
    hk::VirtualTime start_ = 0;
    std::vector<Poll> polls_;

  protected:
    // A fresh kernel, card and library, the input held or asked at every access.
    std::vector<Poll> Run(const std::function<void(ChipHeldInputTest&)>& scenario, bool held) {
        TearDown();
        SetUp();
        if (held)
            HoldInput();
        SetUpLibrary();
        start_ = hk::now();
        polls_.clear();
        scenario(*this);
        return polls_;
    }
};

struct HeldCase {
    const char* name;
    std::function<void(ChipHeldInputTest&)> scenario;
};

void PrintTo(const HeldCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldInputCases : public ChipHeldInputTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldInputCases, ShowsWhatAChipAskedAtEveryAccessShows) {
    const std::vector<Poll> asked = Run(GetParam().scenario, false);
    const std::vector<Poll> held = Run(GetParam().scenario, true);
    ASSERT_FALSE(asked.empty());
    // The case goes through a lock and a loss of it, so it crosses the edges.
    const auto locked = [](const Poll& p) { return p.lock == 0x0E; };
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), locked));
    EXPECT_FALSE(std::all_of(asked.begin(), asked.end(), locked));
    EXPECT_EQ(held, asked);
}

const double kThreshold = card::DemodChipSettings{}.vsb_threshold_db;

void static_restart(ChipHeldInputTest& t) {
    staticReStart(t.ext(), 0x24, 0x89, 0xEB, 0);
}

const HeldCase kHeldCases[] = {
    // Locked from the lock time on, then 400 ms lost in every 3 s.
    {"MovingEchoDropouts",
     [](ChipHeldInputTest& t) {
         t.Receive(moving_echo_station());
         static_restart(t);
         t.PollFor(7000 * ms, 20 * ms);
     }},
    // Close to its threshold: the lock comes 195 ms after the signal is good.
    {"MarginalLockTime",
     [](ChipHeldInputTest& t) {
         t.Receive(vsb_station(kThreshold + 0.3));
         static_restart(t);
         t.PollFor(300 * ms, 1 * ms);
     }},
    // The signal to noise moves while the station stays usable: the lock time
    // follows it before the lock, the error rate after it.
    {"SignalToNoiseMoves",
     [](ChipHeldInputTest& t) {
         t.Receive(vsb_station(kThreshold + 0.3));
         static_restart(t);
         t.PollFor(40 * ms, 1 * ms);
         t.Receive(vsb_station(kThreshold + 10.0));
         t.PollFor(200 * ms, 1 * ms);
         t.Receive(vsb_station(kThreshold + 0.2));
         t.PollFor(1000 * ms, 10 * ms);
     }},
    // The station fades below its threshold at a set time.
    {"FadesAtATime",
     [](ChipHeldInputTest& t) {
         t.Receive(vsb_station(kThreshold + 0.3));
         t.ChangeAt(hk::now() + 1500 * ms, vsb_station(kThreshold - 1.0));
         static_restart(t);
         t.PollFor(2000 * ms, 5 * ms);
     }},
    // The station goes and comes back between polls.
    {"GoesAndComesBack",
     [](ChipHeldInputTest& t) {
         t.Receive(moving_echo_station());
         static_restart(t);
         t.PollFor(1000 * ms, 10 * ms);
         t.Receive(no_station());
         t.PollFor(500 * ms, 10 * ms);
         t.Receive(moving_echo_station(30.0));
         t.PollFor(4000 * ms, 10 * ms);
     }},
    // Within a dropout a word that follows motion is written: the lock is back.
    {"WordThatFollowsMotion",
     [](ChipHeldInputTest& t) {
         t.Receive(moving_echo_station());
         static_restart(t);
         t.PollFor(2800 * ms, 20 * ms);
         ASSERT_TRUE(t.WriteRegister(0x42, {0x3B, 0x49}));
         t.PollFor(4000 * ms, 20 * ms);
     }},
};

INSTANTIATE_TEST_SUITE_P(Stretches, HeldInputCases, ::testing::ValuesIn(kHeldCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace demodchiptest
