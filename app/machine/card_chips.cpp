#include "app/machine/card_chips.h"

namespace machine {

namespace {

card::DemodModulation demod_modulation(card::Modulation modulation) {
    switch (modulation) {
    case card::Modulation::Analog:
        return card::DemodModulation::Analog;
    case card::Modulation::Vsb8:
        return card::DemodModulation::Vsb8;
    case card::Modulation::Qam64:
        return card::DemodModulation::Qam64;
    case card::Modulation::Qam256:
        return card::DemodModulation::Qam256;
    }
    return card::DemodModulation::None;
}

} // namespace

card::DemodInput demodulator_input(const card::Reception& reception) {
    return demodulator_input(reception, reception.station ? &*reception.station : nullptr);
}

card::DemodInput demodulator_input(const card::Reception& reception,
                                   const card::Station* received) {
    card::DemodInput input;
    // The demodulator hangs on the module's digital IF output only.
    if (!reception.locked || received == nullptr || reception.path != card::SignalPath::Digital)
        return input;
    const card::Station& station = *received;
    input.present = true;
    input.modulation = demod_modulation(station.modulation);
    input.snr_db = reception.snr_db;
    for (const card::Echo& echo : station.echoes)
        input.echoes.push_back({echo.delay_us, echo.amplitude, echo.moving});
    input.cochannel = station.cochannel;
    return input;
}

CardChips add_card_chips(card::Card& card, std::shared_ptr<const card::Air> air,
                         const CardProfile& profile) {
    CardChips chips;
    const card::TunerModuleSettings& tuner = profile.tuner;
    chips.tuner = &card.add_device<card::TunerModule>(tuner.address, std::move(air), tuner);
    if (!profile.demodulator)
        return chips;

    // The chip asks at each access, so a station that fades is seen fading
    // then; the module says how long its reception holds, so the chip asks
    // again only when it may have changed (the drivers read the chip at every
    // bus byte). The station is read in place.
    card::TunerModule* module = chips.tuner;
    card::DemodInputFeed feed;
    feed.read = [module](hk::VirtualTime now) {
        return module->with_reception_held(now, [](const card::Reception& reception,
                                                   const card::Station* station,
                                                   hk::VirtualTime until) {
            return card::DemodHeldInput{demodulator_input(reception, station), until};
        });
    };
    feed.changes = &module->changes();
    chips.demod = &card.add_device<card::DemodChip>(card::kDemodAddress, std::move(feed));
    card.wire_reset(card::kChipResetPin, *chips.demod);

    if (profile.btsc_processor)
        chips.btsc = &card::fit_btsc_processor(card);
    return chips;
}

} // namespace machine
