// Property requests are what any application may send the crossbar filter:
// every set, id, flag word, buffer size and content must be answered with a
// status, without writing past a buffer, losing a request or tripping a
// kernel check, and the answers must be those of the crossbar's two pin
// tables and its route state. After each request a plain ROUTE get of both
// outputs must give the routes that the accepted ROUTE sets made, and the
// registry must hold the video route.
//
// Input (little-endian): LastVideoSource (1: 0xFF means 0xFFFFFFFF),
// AudioType (1, mod 4), then requests, each
//   verb (1) | set (1) | id (1) | property size (2) | data size (2) | flags (4)
//   | [set GUID (16)] | [id (4)] | property bytes | data bytes
// Verb bit 0 set: a set request. Verb bits 1-2:
//   0, 1 the class driver stand-in's own delivery (it writes Set, Id, flag);
//   2    the request as the stand-in checks it, carrying the input's flags;
//   3    delivered as the class driver could hand it over, checks skipped but
//        for what it always guarantees (a published item, a KSPROPERTY header
//        to read): the handler's own size checks decide.
// Set byte mod 4: 0, 1 the crossbar set; 2 the tuner set; 3 a GUID follows.
// Id byte 0xF0 and above: a full id follows, otherwise the id is the byte mod 6.
// Sizes are taken mod 513; buffers short of input are zero-filled.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/xbar_rig.h"

#include "platform/include/ks_types.h"
#include "platform/streamclass/property_checks.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fuzzinput::pointer_to;
using fuzzinput::size_of;

constexpr int kMaxRequests = 24;
constexpr ULONG kMaxBuffer = 512;
constexpr ULONG kNoInput = 0xFFFFFFFF;

enum class Delivery { StandIn, OwnFlags, Raw };

struct Request {
    sc::Verb verb = sc::Verb::Get;
    Delivery delivery = Delivery::StandIn;
    GUID set = PROPSETID_VIDCAP_CROSSBAR;
    ULONG id = 0;
    ULONG flags = 0;
    std::vector<std::uint8_t> property;
    std::vector<std::uint8_t> data;
};

// ---------------------------------------------------------------- what the crossbar is

struct Pin {
    ULONG type;
    ULONG related;
    ULONG medium; // first group of the medium's set, 0 for none
};

constexpr Pin kInputs[] = {
    {3, 4, 0}, {1, 3, 0xA19DC0E0}, {2, 4, 0}, {0x1000, 1, 0xA19DC0E3}, {0x1001, 2, 0xA19DC0E5}};
constexpr Pin kOutputs[] = {{0xC, 1, 0xA19DC0E4}, {0x1009, 0, 0}};
constexpr ULONG kInputCount = 5;
constexpr ULONG kOutputCount = 2;

KSPIN_MEDIUM medium_of(const Pin& pin) {
    KSPIN_MEDIUM medium{};
    if (pin.medium != 0)
        medium.Set =
            GUID{pin.medium, 0x3B39, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
    return medium;
}

bool is_audio(ULONG type) {
    return type >= 0x1000;
}
bool is_video(ULONG type) {
    return type >= 1 && type <= 0xFFF;
}

bool can_route(ULONG input, ULONG output) {
    if (output >= kOutputCount)
        return false;
    const ULONG out = kOutputs[output].type;
    if (input == kNoInput)
        return is_audio(out);
    if (input >= kInputCount)
        return false;
    const ULONG in = kInputs[input].type;
    return (is_audio(in) && is_audio(out)) || (is_video(in) && is_video(out));
}

ULONG record_size(ULONG id) {
    switch (id) {
    case KSPROPERTY_CROSSBAR_CAPS:
        return sizeof(KSPROPERTY_CROSSBAR_CAPS_S);
    case KSPROPERTY_CROSSBAR_PININFO:
        return sizeof(KSPROPERTY_CROSSBAR_PININFO_S);
    default:
        return sizeof(KSPROPERTY_CROSSBAR_ROUTE_S);
    }
}

// The published items: every id 0 to 3 may be read, only ROUTE set.
bool published(sc::Verb verb, ULONG id) {
    return verb == sc::Verb::Get ? id <= KSPROPERTY_CROSSBAR_ROUTE
                                 : id == KSPROPERTY_CROSSBAR_ROUTE;
}

// The routes the accepted sets made, and what the registry should hold.
struct Model {
    ULONG routes[kOutputCount];
    ULONG stored_video;
};

// ---------------------------------------------------------------- reading the input

Request read_request(fuzzinput::Reader& input) {
    Request r;
    const std::uint8_t verb = input.u8();
    const std::uint8_t set = input.u8();
    const std::uint8_t id = input.u8();
    r.verb = verb & 1 ? sc::Verb::Set : sc::Verb::Get;
    const int delivery = (verb >> 1) & 3;
    r.delivery = delivery == 3   ? Delivery::Raw
                 : delivery == 2 ? Delivery::OwnFlags
                                 : Delivery::StandIn;
    r.property.resize(input.u16() % (kMaxBuffer + 1));
    r.data.resize(input.u16() % (kMaxBuffer + 1));
    r.flags = input.u32();
    if (set % 4 == 2) {
        r.set = PROPSETID_TUNER;
    } else if (set % 4 == 3) {
        const std::vector<std::uint8_t> guid = input.bytes(sizeof(GUID));
        if (!guid.empty())
            std::memcpy(&r.set, guid.data(), guid.size());
    }
    r.id = id < 0xF0 ? id % 6 : input.u32();
    input.fill(r.property);
    input.fill(r.data);
    return r;
}

// ---------------------------------------------------------------- sending

struct Sent {
    sc::Reply reply;
    bool delivered = false;             // the minidriver saw it
    std::vector<std::uint8_t> question; // the property buffer as delivered
};

Sent send(sc::Adapter& adapter, Request& r) {
    Sent sent;
    const HW_STREAM_HEADER* header = adapter.stream_header();
    fuzzcheck::require(header != nullptr, "no stream header for a running crossbar");
    sc::detail::PropertyCheck check =
        sc::detail::check_property(*header, r.verb, r.set, r.id, pointer_to(r.property),
                                   size_of(r.property), pointer_to(r.data), size_of(r.data));
    if (r.delivery == Delivery::StandIn) {
        sent.delivered = NT_SUCCESS(check.status);
        if (sent.delivered) {
            auto* ks = reinterpret_cast<KSPROPERTY*>(r.property.data());
            ks->Set = r.set;
            ks->Id = r.id;
            ks->Flags = r.verb == sc::Verb::Get ? KSPROPERTY_TYPE_GET : KSPROPERTY_TYPE_SET;
            sent.question = r.property;
        }
        sent.reply =
            r.verb == sc::Verb::Get
                ? adapter.get_property(r.set, r.id, pointer_to(r.property), size_of(r.property),
                                       pointer_to(r.data), size_of(r.data))
                : adapter.set_property(r.set, r.id, pointer_to(r.property), size_of(r.property),
                                       pointer_to(r.data), size_of(r.data));
        fuzzcheck::require(sent.delivered || sent.reply.status == check.status,
                           "the stand-in answered other than its checks say");
        return sent;
    }
    if (r.delivery == Delivery::OwnFlags && !NT_SUCCESS(check.status))
        return sent;
    if (r.delivery == Delivery::Raw) {
        r.id %= 4;
        if (!published(r.verb, r.id) || r.property.size() < sizeof(KSPROPERTY))
            return sent;
        r.set = PROPSETID_VIDCAP_CROSSBAR;
    }
    auto* ks = reinterpret_cast<KSPROPERTY*>(r.property.data());
    ks->Set = r.set;
    ks->Id = r.id;
    ks->Flags = r.flags;
    sent.delivered = true;
    sent.question = r.property;
    sent.reply = adapter.property_unchecked(r.verb, 0, pointer_to(r.property), size_of(r.property),
                                            pointer_to(r.data), size_of(r.data));
    return sent;
}

// ---------------------------------------------------------------- checking the answer

std::string describe(const Request& r, const sc::Reply& reply) {
    return "id " + std::to_string(r.id) + (r.verb == sc::Verb::Set ? " set" : " get") +
           ", property " + std::to_string(r.property.size()) + " bytes, data " +
           std::to_string(r.data.size()) + " bytes: status " +
           std::to_string(static_cast<long>(reply.status)) + ", " + std::to_string(reply.bytes) +
           " bytes";
}

template <class S>
S answer_of(const Request& r) {
    S s;
    std::memcpy(&s, r.data.data(), sizeof s);
    return s;
}

template <class S>
S question_of(const Sent& sent) {
    S s{};
    std::memcpy(&s, sent.question.data(), std::min(sent.question.size(), sizeof s));
    return s;
}

// The answer starts with the question, as much of it as the record holds;
// the rest of the record is what the handler filled in (or left).
void check_echo(const Request& r, const Sent& sent, ULONG size) {
    const std::size_t echoed = std::min<std::size_t>(sent.question.size(), size);
    fuzzcheck::require(std::memcmp(r.data.data(), sent.question.data(), echoed) == 0,
                       "the answer does not start with the question", describe(r, sent.reply));
}

// Any 32-bit word, read as the number it is (not as the enumeration).
ULONG direction_of(const KSPROPERTY_CROSSBAR_PININFO_S& info) {
    ULONG direction;
    std::memcpy(&direction, &info.Direction, sizeof direction);
    return direction;
}

void check_pin_info(const Request& r, const Sent& sent) {
    const auto answer = answer_of<KSPROPERTY_CROSSBAR_PININFO_S>(r);
    const auto question = question_of<KSPROPERTY_CROSSBAR_PININFO_S>(sent);
    const Pin* rows = direction_of(question) == KSPIN_DATAFLOW_IN    ? kInputs
                      : direction_of(question) == KSPIN_DATAFLOW_OUT ? kOutputs
                                                                     : nullptr;
    const ULONG count = direction_of(question) == KSPIN_DATAFLOW_IN ? kInputCount : kOutputCount;
    if (rows == nullptr || question.Index >= count || sent.question.size() < sizeof question)
        return; // only reported; the echo check covers what comes back
    const Pin& pin = rows[question.Index];
    const KSPIN_MEDIUM medium = medium_of(pin);
    fuzzcheck::require(answer.PinType == pin.type && answer.RelatedPinIndex == pin.related &&
                           std::memcmp(&answer.Medium, &medium, sizeof medium) == 0,
                       "PININFO answers another pin", describe(r, sent.reply));
}

void check_answer(const Request& r, const Sent& sent, Model& model) {
    const ULONG size = record_size(r.id);
    if (r.data.size() < size) {
        fuzzcheck::require(sent.reply.status == STATUS_INVALID_PARAMETER && sent.reply.bytes == 0,
                           "a short data buffer was not refused", describe(r, sent.reply));
        return;
    }
    fuzzcheck::require(sent.reply.status == STATUS_SUCCESS && sent.reply.bytes == size,
                       "a well-sized request was not answered in full", describe(r, sent.reply));
    // Fields the caller sent past the record are part of the question only when given.
    const bool whole = sent.question.size() >= size;
    if (r.id == KSPROPERTY_CROSSBAR_PININFO) {
        if (whole)
            check_pin_info(r, sent);
        check_echo(r, sent, offsetof(KSPROPERTY_CROSSBAR_PININFO_S, PinType));
        const auto question = question_of<KSPROPERTY_CROSSBAR_PININFO_S>(sent);
        const ULONG count =
            direction_of(question) == KSPIN_DATAFLOW_IN ? kInputCount : kOutputCount;
        const bool named = (direction_of(question) == KSPIN_DATAFLOW_IN ||
                            direction_of(question) == KSPIN_DATAFLOW_OUT) &&
                           question.Index < count;
        if (whole && !named)
            check_echo(r, sent, size);
        return;
    }
    if (r.id == KSPROPERTY_CROSSBAR_CAPS) {
        const auto caps = answer_of<KSPROPERTY_CROSSBAR_CAPS_S>(r);
        fuzzcheck::require(caps.NumberOfInputs == kInputCount &&
                               caps.NumberOfOutputs == kOutputCount,
                           "CAPS answers another crossbar", describe(r, sent.reply));
        check_echo(r, sent, sizeof(KSPROPERTY));
        return;
    }
    // A ROUTE get answers in IndexInputPin; the other two answer in CanRoute.
    const bool route_get = r.id == KSPROPERTY_CROSSBAR_ROUTE && r.verb == sc::Verb::Get;
    if (route_get)
        check_echo(r, sent, sizeof(KSPROPERTY));
    else
        check_echo(r, sent, offsetof(KSPROPERTY_CROSSBAR_ROUTE_S, CanRoute));
    const auto answer = answer_of<KSPROPERTY_CROSSBAR_ROUTE_S>(r);
    const auto question = question_of<KSPROPERTY_CROSSBAR_ROUTE_S>(sent);
    // Fields the question did not carry are whatever the data buffer held.
    const ULONG output = sent.question.size() >= offsetof(KSPROPERTY_CROSSBAR_ROUTE_S, CanRoute)
                             ? question.IndexOutputPin
                             : answer.IndexOutputPin;
    const ULONG input =
        sent.question.size() >= offsetof(KSPROPERTY_CROSSBAR_ROUTE_S, IndexOutputPin)
            ? question.IndexInputPin
            : answer.IndexInputPin;
    if (route_get) {
        const ULONG expected = output < kOutputCount ? model.routes[output] : kNoInput;
        fuzzcheck::require(answer.IndexInputPin == expected, "ROUTE get answers another route",
                           describe(r, sent.reply));
        return;
    }
    const bool possible = can_route(input, output);
    fuzzcheck::require(answer.CanRoute == (possible ? 1u : 0u),
                       "CAN_ROUTE or ROUTE set answers another rule", describe(r, sent.reply));
    if (r.verb == sc::Verb::Set && possible) {
        model.routes[output] = input;
        model.stored_video = model.routes[0];
    }
}

// ---------------------------------------------------------------- the state afterwards

ULONG routed_input(sc::Adapter& adapter, ULONG output) {
    KSPROPERTY_CROSSBAR_ROUTE_S property{}, answer{};
    property.IndexOutputPin = output;
    answer.IndexInputPin = 0xA5A5A5A5;
    const sc::Reply reply = adapter.get_property(PROPSETID_VIDCAP_CROSSBAR,
                                                 KSPROPERTY_CROSSBAR_ROUTE, property, answer);
    fuzzcheck::require(reply.status == STATUS_SUCCESS && reply.bytes == sizeof answer &&
                           answer.IndexOutputPin == output,
                       "a well-formed ROUTE get failed");
    return answer.IndexInputPin;
}

void check_state(fuzzrig::XBarRig& bench, const Model& model) {
    fuzzcheck::require(bench.adapter().outstanding_requests() == 0,
                       "a request was left unfinished");
    for (ULONG output = 0; output < kOutputCount; ++output)
        fuzzcheck::require(routed_input(bench.adapter(), output) == model.routes[output],
                           "the route state is not what the accepted sets made",
                           "output " + std::to_string(output));
    fuzzcheck::require(bench.stored_last_video_source() == model.stored_video,
                       "LastVideoSource is not the video route");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzrig::load_vandik();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    fuzzinput::Reader input(bytes, size);
    const std::uint8_t stored = input.u8();
    const ULONG last_video_source = stored == 0xFF ? kNoInput : stored;
    const ULONG audio_type = input.u8() % 4;
    fuzzrig::XBarRig bench(last_video_source, audio_type);
    fuzzcheck::require(bench.running(), "the crossbar does not start");

    // The device starts on the stored video input when it is one, muted.
    Model model{{last_video_source <= 2 ? last_video_source : 1, kNoInput}, last_video_source};
    check_state(bench, model);
    for (int n = 0; n < kMaxRequests && !input.empty(); ++n) {
        Request request = read_request(input);
        const Sent sent = send(bench.adapter(), request);
        fuzzcheck::require(sent.reply.bytes <= request.data.size(),
                           "more bytes returned than the data buffer holds");
        if (sent.delivered) {
            fuzzcheck::require(!sent.reply.completed_by.empty(),
                               "a delivered request was not completed by the driver");
            check_answer(request, sent, model);
        }
        check_state(bench, model);
    }
    return 0;
}
