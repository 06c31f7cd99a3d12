// The tuner's settings are registry values anyone with an editor may change:
// each setting the driver reads may be missing or of any type and size, and
// the start-up must still end with a status, every request finished and
// nothing left behind. After the start a few ordinary requests run, so that
// what was read is used (capabilities by tuner type, band words by brand and
// input, the tuner's address, ATSC set-up and tracking).
//
// Input (little-endian), per setting in the driver's reading order (TunerType,
// TunerBrand, TunerI2CAddress, TunerInput, TunerMode, TrackingTimeMilliSec):
//   present (1, odd: stored) | type (1) | [type (4)] | size (2) | data
// A type byte below 0xF0 picks a common type (REG_DWORD, REG_SZ, REG_BINARY,
// REG_NONE, REG_QWORD, REG_MULTI_SZ by the byte mod 6); from 0xF0 a full type
// follows. A size word below 0xF000 is taken mod 24 (around the 10 bytes the
// driver asks with), above it mod 1024. Then one byte: odd, the frequency
// request asks for 573 MHz (a digital channel) rather than 61.25 MHz.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/tuner_rig.h"

#include "platform/include/ks_types.h"

namespace {

constexpr const char* kSettings[] = {"TunerType",  "TunerBrand", "TunerI2CAddress",
                                     "TunerInput", "TunerMode",  "TrackingTimeMilliSec"};
constexpr ULONG kCommonTypes[] = {REG_DWORD, REG_SZ, REG_BINARY, REG_NONE, REG_QWORD, REG_MULTI_SZ};

std::vector<fuzzrig::Setting> settings_from(fuzzinput::Reader& input) {
    std::vector<fuzzrig::Setting> settings;
    for (const char* name : kSettings) {
        const bool present = input.u8() & 1;
        const std::uint8_t pick = input.u8();
        const ULONG type = pick < 0xF0 ? kCommonTypes[pick % std::size(kCommonTypes)] : input.u32();
        const std::uint16_t size_word = input.u16();
        const std::size_t size = size_word < 0xF000 ? size_word % 24 : size_word % 1024;
        std::vector<std::uint8_t> data = input.bytes(size);
        data.resize(size, 0);
        if (present)
            settings.push_back({name, hk::RegistryValue::binary(std::move(data), type)});
    }
    return settings;
}

template <class S>
void get(sc::Adapter& adapter, ULONG id, S property = {}) {
    S data{};
    adapter.get_property(PROPSETID_TUNER, id, property, data);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzrig::load_plimtor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    fuzzinput::Reader input(bytes, size);
    fuzzrig::TunerRig bench(settings_from(input));
    const bool digital = input.u8() & 1;
    if (!bench.running())
        return 0;
    sc::Adapter& adapter = bench.adapter();
    get<KSPROPERTY_TUNER_CAPS_S>(adapter, KSPROPERTY_TUNER_CAPS);
    get<KSPROPERTY_TUNER_MODE_S>(adapter, KSPROPERTY_TUNER_MODE);
    KSPROPERTY_TUNER_MODE_CAPS_S caps{};
    caps.Mode = KSPROPERTY_TUNER_MODE_TV;
    get<KSPROPERTY_TUNER_MODE_CAPS_S>(adapter, KSPROPERTY_TUNER_MODE_CAPS, caps);
    KSPROPERTY_TUNER_FREQUENCY_S property{}, frequency{};
    frequency.Frequency = digital ? 573000000 : 61250000;
    adapter.set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, property, frequency);
    get<KSPROPERTY_TUNER_STATUS_S>(adapter, KSPROPERTY_TUNER_STATUS);
    return 0;
}
