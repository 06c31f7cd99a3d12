// Property requests are what any application may send the tuner filter: every
// set, id, size and content must be answered with a status, through the class
// driver stand-in's checks, without writing past a buffer, returning more
// than it was given room for, tripping a kernel check or losing a request.
//
// Input: a mode byte (TV or ATSC start-up), then requests, each
//   verb (1) | set (1) | id (1) | property size (2) | data size (2) | flags (4) | contents
// The set byte picks the tuner set, or takes a set GUID from the input. Most
// requests go through the stand-in's own delivery, which writes the header's
// Set, Id and verb flag; one in four carries the input's flags instead, and
// is delivered only when the stand-in's checks accept it, as they would.
#include "fuzz/fuzz_check.h"
#include "fuzz/tuner_bench.h"

#include "platform/include/ks_types.h"
#include "platform/streamclass/property_checks.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kMaxRequests = 24;
constexpr ULONG kMaxBuffer = 512;

GUID set_of(FuzzedDataProvider& input, std::uint8_t pick) {
    if (pick % 4 != 3)
        return PROPSETID_TUNER;
    GUID set{};
    std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(sizeof(GUID));
    std::memcpy(&set, bytes.data(), bytes.size());
    return set;
}

void fill(FuzzedDataProvider& input, std::vector<std::uint8_t>& buffer) {
    std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(buffer.size());
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
}

// The request with the input's own flags, where the stand-in would let it by.
void send_with_flags(sc::Adapter& adapter, sc::Verb verb, const GUID& set, ULONG id, ULONG flags,
                     std::vector<std::uint8_t>& property, std::vector<std::uint8_t>& data) {
    const HW_STREAM_HEADER* header = adapter.stream_header();
    if (header == nullptr || property.size() < sizeof(KSPROPERTY))
        return;
    void* data_pointer = data.empty() ? nullptr : data.data();
    sc::detail::PropertyCheck check = sc::detail::check_property(
        *header, verb, set, id, property.data(), static_cast<ULONG>(property.size()), data_pointer,
        static_cast<ULONG>(data.size()));
    if (!NT_SUCCESS(check.status))
        return;
    auto* ks = reinterpret_cast<KSPROPERTY*>(property.data());
    ks->Set = set;
    ks->Id = id;
    ks->Flags = flags;
    const sc::Reply reply = adapter.property_unchecked(
        verb, check.set_index, property.data(), static_cast<ULONG>(property.size()), data_pointer,
        static_cast<ULONG>(data.size()));
    fuzzcheck::require(reply.bytes <= data.size(), "more bytes returned than the buffer holds");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzbench::load_plimtor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider input(bytes, size);
    const ULONG mode = input.ConsumeBool() ? KSPROPERTY_TUNER_MODE_ATSC : KSPROPERTY_TUNER_MODE_TV;
    fuzzbench::TunerBench bench(fuzzbench::card_settings(mode));
    if (!bench.running())
        fuzzcheck::fail("the card's own settings do not start the tuner");

    for (int n = 0; n < kMaxRequests && input.remaining_bytes() > 0; ++n) {
        const std::uint8_t verb_byte = input.ConsumeIntegral<std::uint8_t>();
        const sc::Verb verb = verb_byte & 1 ? sc::Verb::Set : sc::Verb::Get;
        const GUID set = set_of(input, input.ConsumeIntegral<std::uint8_t>());
        const std::uint8_t id_byte = input.ConsumeIntegral<std::uint8_t>();
        // Mostly the set's own ids, now and then anything.
        const ULONG id = id_byte < 0xF0 ? id_byte % 10 : input.ConsumeIntegral<ULONG>();
        std::vector<std::uint8_t> property(input.ConsumeIntegralInRange<ULONG>(0, kMaxBuffer));
        std::vector<std::uint8_t> data(input.ConsumeIntegralInRange<ULONG>(0, kMaxBuffer));
        const ULONG flags = input.ConsumeIntegral<ULONG>();
        fill(input, property);
        fill(input, data);

        if ((verb_byte & 6) == 6) {
            send_with_flags(bench.adapter(), verb, set, id, flags, property, data);
            continue;
        }
        void* property_pointer = property.empty() ? nullptr : property.data();
        void* data_pointer = data.empty() ? nullptr : data.data();
        const sc::Reply reply =
            verb == sc::Verb::Get
                ? bench.adapter().get_property(set, id, property_pointer,
                                               static_cast<ULONG>(property.size()), data_pointer,
                                               static_cast<ULONG>(data.size()))
                : bench.adapter().set_property(set, id, property_pointer,
                                               static_cast<ULONG>(property.size()), data_pointer,
                                               static_cast<ULONG>(data.size()));
        fuzzcheck::require(reply.bytes <= data.size(), "more bytes returned than the buffer holds");
    }
    return 0;
}
