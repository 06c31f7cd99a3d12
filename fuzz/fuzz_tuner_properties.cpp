// Property requests are what any application may send the tuner filter: every
// set, id, size and content must be answered with a status, through the class
// driver stand-in's checks, without writing past a buffer, returning more
// than it was given room for, tripping a kernel check or losing a request.
//
// Input (little-endian): a mode byte (odd: the device starts in ATSC mode),
// then requests, each
//   verb (1) | set (1) | id (1) | property size (2) | data size (2) | flags (4)
//   | [set GUID (16)] | [id (4)] | property bytes | data bytes
// Verb bit 0 set: a set request. Set byte 3 mod 4: a set GUID follows,
// otherwise the tuner set. Id byte 0xF0 and above: a full id follows,
// otherwise the id is the byte mod 10 (the set's own ids and a few more).
// Sizes are taken mod 513; buffers short of input are zero-filled. Most
// requests go through the stand-in's own delivery, which writes the header's
// Set, Id and verb flag; when verb bits 1 and 2 are both set, the request
// carries the input's flags instead and is delivered only when the stand-in's
// checks accept it, as they would.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/tuner_rig.h"

#include "platform/include/ks_types.h"
#include "platform/streamclass/property_checks.h"

#include <cstring>
#include <vector>

namespace {

using fuzzinput::pointer_to;
using fuzzinput::size_of;

constexpr int kMaxRequests = 24;
constexpr ULONG kMaxBuffer = 512;

struct Request {
    sc::Verb verb = sc::Verb::Get;
    bool own_flags = false;
    GUID set = PROPSETID_TUNER;
    ULONG id = 0;
    ULONG flags = 0;
    std::vector<std::uint8_t> property;
    std::vector<std::uint8_t> data;
};

Request read_request(fuzzinput::Reader& input) {
    Request r;
    const std::uint8_t verb = input.u8();
    const std::uint8_t set = input.u8();
    const std::uint8_t id = input.u8();
    r.verb = verb & 1 ? sc::Verb::Set : sc::Verb::Get;
    r.own_flags = (verb & 6) == 6;
    r.property.resize(input.u16() % (kMaxBuffer + 1));
    r.data.resize(input.u16() % (kMaxBuffer + 1));
    r.flags = input.u32();
    if (set % 4 == 3) {
        const std::vector<std::uint8_t> guid = input.bytes(sizeof(GUID));
        if (!guid.empty())
            std::memcpy(&r.set, guid.data(), guid.size());
    }
    r.id = id < 0xF0 ? id % 10 : input.u32();
    input.fill(r.property);
    input.fill(r.data);
    return r;
}

// The request with the input's own flags, where the stand-in would let it by.
sc::Reply send_with_flags(sc::Adapter& adapter, Request& r) {
    const HW_STREAM_HEADER* header = adapter.stream_header();
    if (header == nullptr || r.property.size() < sizeof(KSPROPERTY))
        return {};
    sc::detail::PropertyCheck check =
        sc::detail::check_property(*header, r.verb, r.set, r.id, pointer_to(r.property),
                                   size_of(r.property), pointer_to(r.data), size_of(r.data));
    if (!NT_SUCCESS(check.status))
        return {};
    auto* ks = reinterpret_cast<KSPROPERTY*>(r.property.data());
    ks->Set = r.set;
    ks->Id = r.id;
    ks->Flags = r.flags;
    return adapter.property_unchecked(r.verb, check.set_index, pointer_to(r.property),
                                      size_of(r.property), pointer_to(r.data), size_of(r.data));
}

sc::Reply send(sc::Adapter& adapter, Request& r) {
    if (r.own_flags)
        return send_with_flags(adapter, r);
    if (r.verb == sc::Verb::Get)
        return adapter.get_property(r.set, r.id, pointer_to(r.property), size_of(r.property),
                                    pointer_to(r.data), size_of(r.data));
    return adapter.set_property(r.set, r.id, pointer_to(r.property), size_of(r.property),
                                pointer_to(r.data), size_of(r.data));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzrig::load_plimtor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    fuzzinput::Reader input(bytes, size);
    const ULONG mode = input.u8() & 1 ? KSPROPERTY_TUNER_MODE_ATSC : KSPROPERTY_TUNER_MODE_TV;
    fuzzrig::TunerRig bench(fuzzrig::card_settings(mode));
    fuzzcheck::require(bench.running(), "the card's own settings do not start the tuner");
    for (int n = 0; n < kMaxRequests && !input.empty(); ++n) {
        Request request = read_request(input);
        const sc::Reply reply = send(bench.adapter(), request);
        fuzzcheck::require(reply.bytes <= request.data.size(),
                           "more bytes returned than the data buffer holds");
    }
    return 0;
}
