// The tuner's settings are registry values anyone with an editor may change:
// each setting the driver reads may be missing or of any type and size, and
// the start-up must still end with a status, every request finished and
// nothing left at unload. After the start a few ordinary requests run, so
// that what was read is used (capabilities by tuner type, band words by
// brand and input, the tuner's address, ATSC set-up and tracking).
//
// Input, per setting in the driver's reading order:
//   present (1) | type (1: a common type, or 4 more bytes for any) | size (2) | data
#include "fuzz/fuzz_check.h"
#include "fuzz/tuner_bench.h"

#include "platform/include/ks_types.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

constexpr const char* kSettings[] = {"TunerType",  "TunerBrand", "TunerI2CAddress",
                                     "TunerInput", "TunerMode",  "TrackingTimeMilliSec"};
constexpr ULONG kCommonTypes[] = {REG_DWORD, REG_SZ, REG_BINARY, REG_NONE, REG_QWORD, REG_MULTI_SZ};
constexpr std::size_t kMaxValueBytes = 1024;

std::vector<fuzzbench::Setting> settings_from(FuzzedDataProvider& input) {
    std::vector<fuzzbench::Setting> settings;
    for (const char* name : kSettings) {
        if (!input.ConsumeBool())
            continue;
        const std::uint8_t pick = input.ConsumeIntegral<std::uint8_t>();
        const ULONG type = pick < 0xF0 ? kCommonTypes[pick % std::size(kCommonTypes)]
                                       : input.ConsumeIntegral<ULONG>();
        // Mostly around the sizes the driver asks with (10 bytes), now and then large.
        const std::uint16_t size_word = input.ConsumeIntegral<std::uint16_t>();
        const std::size_t size = size_word < 0xF000 ? size_word % 24 : size_word % kMaxValueBytes;
        std::vector<std::uint8_t> data = input.ConsumeBytes<std::uint8_t>(size);
        data.resize(size, 0);
        settings.push_back({name, hk::RegistryValue::binary(std::move(data), type)});
    }
    return settings;
}

template <class S>
void get(sc::Adapter& adapter, ULONG id) {
    S property{}, data{};
    adapter.get_property(PROPSETID_TUNER, id, property, data);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzbench::load_plimtor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider input(bytes, size);
    fuzzbench::TunerBench bench(settings_from(input));
    if (!bench.running())
        return 0;
    sc::Adapter& adapter = bench.adapter();
    get<KSPROPERTY_TUNER_CAPS_S>(adapter, KSPROPERTY_TUNER_CAPS);
    get<KSPROPERTY_TUNER_MODE_S>(adapter, KSPROPERTY_TUNER_MODE);
    KSPROPERTY_TUNER_MODE_CAPS_S caps_property{}, caps{};
    caps_property.Mode = KSPROPERTY_TUNER_MODE_TV;
    adapter.get_property(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE_CAPS, caps_property, caps);
    KSPROPERTY_TUNER_FREQUENCY_S frequency_property{}, frequency{};
    frequency.Frequency = input.ConsumeBool() ? 61250000 : 573000000;
    adapter.set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, frequency_property,
                         frequency);
    get<KSPROPERTY_TUNER_STATUS_S>(adapter, KSPROPERTY_TUNER_STATUS);
    return 0;
}
