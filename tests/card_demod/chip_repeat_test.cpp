// The chip's randomness comes from its seed: the same scenario on a fresh
// card gives the same bus traffic byte for byte, another seed other taps and
// counts.
#include "tests/card_demod/demod_chip_fixture.h"

#include "card/chips/demod_chip_registers.h"

namespace demodchiptest {
namespace {

class ChipRepeatTest : public DemodChipTest {
  protected:
    // A noisy station with a moving echo: searched, measured, tracked until lost.
    std::vector<std::string> Scenario(const card::DemodChipSettings& settings) {
        MakeCard(settings);
        card::DemodInput station = vsb_station(20.0);
        station.echoes.push_back({15.0, 0.3, true});
        Receive(station);
        change_at_.reset();
        SetUpLibrary();
        card_->trace().clear();
        Start(NXT_MODE_TERR);
        GuardTracking();
        Start(NXT_MODE_TRACK);
        std::vector<std::string> lines;
        for (const card::DemodAccess& a : card::demod_accesses(card_->trace().transactions()))
            lines.push_back(card::describe_demod_access(a));
        return lines;
    }
};

TEST_F(ChipRepeatTest, TheSameSeedGivesTheSameRun) {
    const std::vector<std::string> first = Scenario({});
    const std::vector<std::string> again = Scenario({});
    ASSERT_GT(first.size(), 1000u);
    EXPECT_EQ(first, again);

    card::DemodChipSettings other;
    other.seed = 7;
    EXPECT_NE(Scenario(other), first);
}

} // namespace
} // namespace demodchiptest
