// How the machine wires the card's demodulator to the tuner module: the chip
// sees the station the module receives on its digital path, and nothing else.
#include "app/machine/card_chips.h"

#include <gtest/gtest.h>

namespace {

card::Reception locked_on(card::Modulation modulation, card::SignalPath path) {
    card::Reception r;
    r.programmed = true;
    r.locked = true;
    r.path = path;
    card::Station station;
    station.name = "KDDD-DT";
    station.modulation = modulation;
    station.echoes.push_back(card::Echo{3.0, 0.3, true});
    station.cochannel = true;
    r.station = station;
    r.snr_db = 27.5;
    return r;
}

TEST(DemodulatorInput, IsTheStationOnTheDigitalPath) {
    card::DemodInput input =
        machine::demodulator_input(locked_on(card::Modulation::Vsb8, card::SignalPath::Digital));
    EXPECT_TRUE(input.present);
    EXPECT_EQ(input.modulation, card::DemodModulation::Vsb8);
    EXPECT_DOUBLE_EQ(input.snr_db, 27.5);
    ASSERT_EQ(input.echoes.size(), 1u);
    EXPECT_DOUBLE_EQ(input.echoes[0].delay_us, 3.0);
    EXPECT_DOUBLE_EQ(input.echoes[0].amplitude, 0.3);
    EXPECT_TRUE(input.echoes[0].moving);
    EXPECT_TRUE(input.cochannel);
}

TEST(DemodulatorInput, KeepsTheModulationSoAWrongOneDoesNotLock) {
    const std::pair<card::Modulation, card::DemodModulation> cases[] = {
        {card::Modulation::Analog, card::DemodModulation::Analog},
        {card::Modulation::Qam64, card::DemodModulation::Qam64},
        {card::Modulation::Qam256, card::DemodModulation::Qam256}};
    for (const auto& [on_air, seen] : cases)
        EXPECT_EQ(
            machine::demodulator_input(locked_on(on_air, card::SignalPath::Digital)).modulation,
            seen);
}

TEST(DemodulatorInput, IsNothingOnTheAnalogPathWithoutLockOrWithoutAStation) {
    card::Reception analog_path = locked_on(card::Modulation::Vsb8, card::SignalPath::Analog);
    card::Reception unlocked = locked_on(card::Modulation::Vsb8, card::SignalPath::Digital);
    unlocked.locked = false;
    card::Reception empty = locked_on(card::Modulation::Vsb8, card::SignalPath::Digital);
    empty.station.reset();
    for (const card::Reception& r : {analog_path, unlocked, empty})
        EXPECT_FALSE(machine::demodulator_input(r).present);
}

} // namespace
