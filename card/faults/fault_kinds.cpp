#include "card/faults/fault_kinds.h"

#include "platform/kernel/registry/registry_tree.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace card {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// What the members name, as plans write it.
const Choice<OpenFailure> kOpenFailureChoices[] = {{"refused", OpenFailure::Refused},
                                                   {"status", OpenFailure::Status},
                                                   {"zero_cookie", OpenFailure::ZeroCookie}};
const Choice<I2cByte> kByteChoices[] = {
    {"address", I2cByte::Address}, {"register", I2cByte::Register}, {"data", I2cByte::Data}};
const Choice<QueryKind> kInterfaceChoices[] = {{"i2c", QueryKind::I2cInterface},
                                               {"gpio", QueryKind::GpioInterface},
                                               {"video_command", QueryKind::VideoCommand}};
const Choice<AnswerMode> kAnswerChoices[] = {{"empty_record", AnswerMode::EmptyRecord},
                                             {"pending", AnswerMode::Pending},
                                             {"not_answered", AnswerMode::NotAnswered},
                                             {"never_completed", AnswerMode::NeverCompleted}};
const Choice<std::optional<hk::AllocationKind>> kAllocationChoices[] = {
    {"any", std::nullopt}, {"pool", hk::AllocationKind::Pool}, {"irp", hk::AllocationKind::Irp}};
const Choice<RegistryFailure> kRegistryChoices[] = {{"missing", RegistryFailure::Missing},
                                                    {"wrong_type", RegistryFailure::WrongType},
                                                    {"too_long", RegistryFailure::TooLong}};

constexpr double kMaxDelayMs = 3'600'000.0; // an hour of virtual time

std::string hex(ULONG value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string client_part(const std::optional<ClientFunction>& client) {
    return client ? " of the " + std::string(client_name(*client)) : std::string();
}

void write_client(ordered_json& out, const std::optional<ClientFunction>& client) {
    if (client)
        out["client"] = std::string(name_of(kClientChoices, *client));
}

std::string function_of(ClientFunction client) {
    return std::string(client_name(client));
}

// Why a fault narrowed to `client` cannot fire: its requests never reach
// the card on this machine.
std::optional<std::string> missing_client(const std::optional<ClientFunction>& client,
                                          const FaultReach& reach) {
    if (!client || reach.has_client(*client))
        return std::nullopt;
    return "this machine has no " + function_of(*client) + " device";
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// ---- i2c_open, gpio_open, i2c_release, gpio_release -----------------------

constexpr std::string_view kClaimHelp =
    "the claim of the I2C bus or the GPIO block: \"effect\" refused (the call returns \"code\", "
    "default), status (it returns 0 with \"code\" in Status and grants nothing) or zero_cookie "
    "(it grants the claim with Cookie 0, held until a release names cookie 0); \"code\"; "
    "\"client\"";
constexpr std::string_view kReleaseHelp =
    "the release of a claim answers as failed (the bus is still let go); the same members";

template <ClaimBus Bus, bool Release>
bool is_bus_open(const FaultSite& what) {
    const auto* f = std::get_if<BusOpenFault>(&what);
    return f && f->bus == Bus && f->release == Release;
}

template <ClaimBus Bus, bool Release>
FaultSite read_bus_open(const FaultMemberReader& in, const json& j, const JsonPath& path) {
    BusOpenFault f;
    f.bus = Bus;
    f.release = Release;
    f.failure = in.choice_or(j, path, "effect", kOpenFailureChoices, "an open failure",
                             OpenFailure::Refused);
    if (Release && f.failure == OpenFailure::ZeroCookie)
        in.fail(down(path, "effect"),
                "zero_cookie is an effect of a claim (i2c_open, gpio_open), not of a release");
    f.code = in.code(j, path);
    f.client = in.client(j, path);
    return f;
}

void write_bus_open(const FaultSite& what, ordered_json& out) {
    const auto& f = std::get<BusOpenFault>(what);
    out["effect"] = std::string(name_of(kOpenFailureChoices, f.failure));
    out["code"] = hex(f.code, 8);
    write_client(out, f.client);
}

std::string bus_open_what(const FaultSite& what) {
    const auto& f = std::get<BusOpenFault>(what);
    if (f.failure == OpenFailure::ZeroCookie)
        return " zero cookie" + client_part(f.client);
    return std::string(f.failure == OpenFailure::Refused ? " refused" : " status") + " " +
           hex(f.code, 2) + client_part(f.client);
}

std::optional<std::string> bus_open_problem(const FaultSite& what) {
    const auto& f = std::get<BusOpenFault>(what);
    if (f.code == 0)
        return "a failure code must be non-zero (0 is success)";
    if (f.release && f.failure == OpenFailure::ZeroCookie)
        return "a release names the cookie it was given; zero_cookie is a claim's";
    return std::nullopt;
}

std::optional<std::string> bus_open_never_fires(const FaultSite& what, const FaultReach& reach) {
    return missing_client(std::get<BusOpenFault>(what).client, reach);
}

template <ClaimBus Bus, bool Release>
FaultKind bus_open_kind(std::string_view name, std::string_view example) {
    return FaultKind{
        .name = name,
        .members = {"effect", "code", "client"},
        .arming = FaultArming::Card,
        .help = Release ? kReleaseHelp : kClaimHelp,
        .example = example,
        .is = is_bus_open<Bus, Release>,
        .read = read_bus_open<Bus, Release>,
        .write = write_bus_open,
        .what = bus_open_what,
        .problem = bus_open_problem,
        .never_fires = bus_open_never_fires,
    };
}

// ---- i2c_nack -------------------------------------------------------------

std::string byte_name(I2cByte byte) {
    return std::string(name_of(kByteChoices, byte));
}

FaultKind nack_kind() {
    return FaultKind{
        .name = "i2c_nack",
        .members = {"byte", "device", "client"},
        .arming = FaultArming::Card,
        .help = "a byte not acknowledged: \"byte\" address (default), register (the first byte "
                "of a write) or data (a later one); \"device\" (its write address, e.g. "
                "\"0xC2\"); \"client\"",
        .example = R"({"kind": "i2c_nack", "byte": "register", "device": "0xC2",
                       "client": "tvcard", "at": 2, "count": 3})",
        .is = [](const FaultSite& what) { return std::holds_alternative<I2cNoAckFault>(what); },
        .read = [](const FaultMemberReader& in, const json& j, const JsonPath& path) -> FaultSite {
            I2cNoAckFault f;
            f.byte =
                in.choice_or(j, path, "byte", kByteChoices, "a byte position", I2cByte::Address);
            if (const json* device = in.member(j, "device")) {
                const JsonPath where = down(path, "device");
                const std::uint32_t address = in.word(*device, where);
                if (address > 0xFF)
                    in.fail(where, shown(*device) + " is not an I2C address byte (0x00 to 0xFE)");
                if (address & 1)
                    in.fail(where, shown(*device) + " is a read address: name the device by its "
                                                    "write address (bit 0 clear)");
                f.device = static_cast<std::uint8_t>(address);
            }
            f.client = in.client(j, path);
            return f;
        },
        .write =
            [](const FaultSite& what, ordered_json& out) {
                const auto& f = std::get<I2cNoAckFault>(what);
                out["byte"] = byte_name(f.byte);
                if (f.device)
                    out["device"] = hex(*f.device, 2);
                write_client(out, f.client);
            },
        .what =
            [](const FaultSite& what) {
                const auto& f = std::get<I2cNoAckFault>(what);
                std::string text = " " + byte_name(f.byte);
                if (f.device)
                    text += " of " + hex(*f.device, 2);
                return text + client_part(f.client);
            },
        .problem = [](const FaultSite& what) -> std::optional<std::string> {
            const auto& f = std::get<I2cNoAckFault>(what);
            if (f.device && (*f.device & 1))
                return "the device is named by its write address (bit 0 clear)";
            return std::nullopt;
        },
        .never_fires = [](const FaultSite& what,
                          const FaultReach& reach) -> std::optional<std::string> {
            const auto& f = std::get<I2cNoAckFault>(what);
            if (auto missing = missing_client(f.client, reach))
                return missing;
            if (f.device && !reach.answers_at(*f.device & 0xFE))
                return "nothing answers at " + reach.address_text(*f.device) + " on this card";
            return std::nullopt;
        },
    };
}

// ---- gpio_open_pins, gpio_write, gpio_read --------------------------------

template <GpioOperation Operation>
bool is_gpio_access(const FaultSite& what) {
    const auto* f = std::get_if<GpioAccessFault>(&what);
    return f && f->operation == Operation;
}

template <GpioOperation Operation>
FaultSite read_gpio_access(const FaultMemberReader& in, const json& j, const JsonPath& path) {
    GpioAccessFault f;
    f.operation = Operation;
    f.code = in.code(j, path);
    f.client = in.client(j, path);
    return f;
}

template <GpioOperation Operation>
FaultKind gpio_access_kind(std::string_view name, std::string_view example) {
    return FaultKind{
        .name = name,
        .members = {"code", "client"},
        .arming = FaultArming::Card,
        .help = "a GPIO command fails and changes nothing: \"code\", \"client\"",
        .example = example,
        .is = is_gpio_access<Operation>,
        .read = read_gpio_access<Operation>,
        .write =
            [](const FaultSite& what, ordered_json& out) {
                const auto& f = std::get<GpioAccessFault>(what);
                out["code"] = hex(f.code, 8);
                write_client(out, f.client);
            },
        .what =
            [](const FaultSite& what) {
                const auto& f = std::get<GpioAccessFault>(what);
                return " " + hex(f.code, 2) + client_part(f.client);
            },
        .problem = [](const FaultSite& what) -> std::optional<std::string> {
            if (std::get<GpioAccessFault>(what).code == 0)
                return "a failure code must be non-zero (0 is success)";
            return std::nullopt;
        },
        .never_fires =
            [](const FaultSite& what, const FaultReach& reach) {
                return missing_client(std::get<GpioAccessFault>(what).client, reach);
            },
    };
}

// ---- query ------------------------------------------------------------------

FaultKind query_kind() {
    return FaultKind{
        .name = "query",
        .members = {"interface", "answer", "delay_ms", "client"},
        .arming = FaultArming::Card,
        .help = "a query-interface request answered otherwise: \"interface\" i2c, gpio or "
                "video_command and \"answer\" empty_record, pending, not_answered or "
                "never_completed (both required); \"delay_ms\" (pending only); \"client\"",
        .example = R"({"kind": "query", "interface": "gpio", "answer": "pending",
                       "delay_ms": 2.5, "client": "crossbar", "probability": 0.5, "seed": 3})",
        .is = [](const FaultSite& what) { return std::holds_alternative<QueryFault>(what); },
        .read = [](const FaultMemberReader& in, const json& j, const JsonPath& path) -> FaultSite {
            QueryFault f;
            f.interface =
                in.required_choice(j, path, "interface", kInterfaceChoices, "an interface");
            f.mode = in.required_choice(j, path, "answer", kAnswerChoices, "an answer");
            if (const json* delay = in.member(j, "delay_ms")) {
                const JsonPath where = down(path, "delay_ms");
                if (f.mode != AnswerMode::Pending)
                    in.fail(where, "a delay goes with the pending answer");
                if (!delay->is_number())
                    in.fail(where, shown(*delay) + " is not a number of milliseconds");
                const double ms = delay->get<double>();
                if (!(ms >= 0.0 && ms <= kMaxDelayMs))
                    in.fail(where, shown(*delay) + " is not 0 to 3600000 milliseconds");
                f.pending_delay = static_cast<hk::VirtualTime>(
                    std::llround(ms * static_cast<double>(hk::kMillisecond)));
            }
            f.client = in.client(j, path);
            return f;
        },
        .write =
            [](const FaultSite& what, ordered_json& out) {
                const auto& f = std::get<QueryFault>(what);
                out["interface"] = std::string(name_of(kInterfaceChoices, f.interface));
                out["answer"] = std::string(name_of(kAnswerChoices, f.mode));
                if (f.mode == AnswerMode::Pending)
                    out["delay_ms"] = static_cast<double>(f.pending_delay) /
                                      static_cast<double>(hk::kMillisecond);
                write_client(out, f.client);
            },
        .what =
            [](const FaultSite& what) {
                const auto& f = std::get<QueryFault>(what);
                const std::string_view interface = f.interface == QueryKind::Unknown
                                                       ? std::string_view("unknown")
                                                       : name_of(kInterfaceChoices, f.interface);
                std::string text =
                    " " + std::string(interface) + " " + std::string(answer_mode_name(f.mode));
                if (f.mode == AnswerMode::Pending)
                    text += " after " + std::to_string(f.pending_delay / hk::kMicrosecond) + " us";
                return text + client_part(f.client);
            },
        .problem = [](const FaultSite& what) -> std::optional<std::string> {
            const auto& f = std::get<QueryFault>(what);
            if (f.interface == QueryKind::Unknown)
                return "the interface is i2c, gpio or video_command";
            if (f.mode == AnswerMode::Synchronous)
                return "a synchronous answer is no fault";
            if (f.pending_delay < 0)
                return "a delay cannot be negative";
            return std::nullopt;
        },
        .never_fires = [](const FaultSite& what,
                          const FaultReach& reach) -> std::optional<std::string> {
            const auto& f = std::get<QueryFault>(what);
            if (auto missing = missing_client(f.client, reach))
                return missing;
            if (f.client == ClientFunction::Tvcard)
                return "tvcard asks for no interface: its pokes call the capture driver "
                       "directly";
            if (f.interface == QueryKind::VideoCommand && f.client &&
                *f.client != ClientFunction::Crossbar)
                return "only the crossbar driver sends the video-source command";
            return std::nullopt;
        },
    };
}

// ---- allocation -------------------------------------------------------------

FaultKind allocation_kind() {
    return FaultKind{
        .name = "allocation",
        .members = {"what", "tag", "image"},
        .arming = FaultArming::AboveCard,
        .help = "a pool or IRP allocation refused: \"what\" any (default), pool or irp; \"tag\" "
                "(four characters); \"image\" (plimtor or vandik)",
        .example = R"({"kind": "allocation", "what": "irp", "tag": "Irp ", "image": "plimtor",
                       "at": 2, "count": 0})",
        .is =
            [](const FaultSite& what) { return std::holds_alternative<PoolAllocationFault>(what); },
        .read = [](const FaultMemberReader& in, const json& j, const JsonPath& path) -> FaultSite {
            PoolAllocationFault f;
            f.kind = in.choice_or(j, path, "what", kAllocationChoices, "an allocation kind",
                                  std::optional<hk::AllocationKind>());
            if (const json* tag = in.member(j, "tag")) {
                const JsonPath where = down(path, "tag");
                const std::string& t = in.text(*tag, where, "a pool tag");
                if (t.size() != 4)
                    in.fail(where,
                            shown(*tag) + " is not a pool tag of four characters (\"Wdm \")");
                f.tag = NT_MAKE_TAG(t[0], t[1], t[2], t[3]);
            }
            if (const json* image = in.member(j, "image")) {
                const JsonPath where = down(path, "image");
                const std::string& name = in.text(*image, where, "an image name");
                if (name.empty())
                    in.fail(where, "an image name is not empty (\"plimtor\")");
                f.image = name;
            }
            return f;
        },
        .write =
            [](const FaultSite& what, ordered_json& out) {
                const auto& f = std::get<PoolAllocationFault>(what);
                out["what"] = std::string(name_of(kAllocationChoices, f.kind));
                if (f.tag)
                    out["tag"] = hk::tag_text(*f.tag);
                if (f.image)
                    out["image"] = *f.image;
            },
        .what =
            [](const FaultSite& what) {
                const auto& f = std::get<PoolAllocationFault>(what);
                std::string text = " " + std::string(name_of(kAllocationChoices, f.kind));
                if (f.tag)
                    text += " tag '" + hk::tag_text(*f.tag) + "'";
                if (f.image)
                    text += " of " + *f.image;
                return text;
            },
        .problem = nullptr,
        .never_fires = [](const FaultSite& what,
                          const FaultReach& reach) -> std::optional<std::string> {
            const auto& f = std::get<PoolAllocationFault>(what);
            if (!f.image || reach.image_loaded(*f.image))
                return std::nullopt;
            return "no image \"" + *f.image + "\" is loaded (the drivers are plimtor and vandik)";
        },
    };
}

// ---- thread_creation --------------------------------------------------------

FaultKind thread_creation_kind() {
    return FaultKind{
        .name = "thread_creation",
        .members = {},
        .next_only = true,
        .arming = FaultArming::AboveCard,
        .help = "a system thread cannot be created; \"at\" must be 1",
        .example = R"({"kind": "thread_creation", "at": 1, "count": 2})",
        .is =
            [](const FaultSite& what) { return std::holds_alternative<ThreadCreationFault>(what); },
        .read = [](const FaultMemberReader&, const json&, const JsonPath&) -> FaultSite {
            return ThreadCreationFault{};
        },
        .write = [](const FaultSite&, ordered_json&) {},
        .what = [](const FaultSite&) { return std::string(); },
        .problem = nullptr,
        .never_fires = nullptr,
    };
}

// ---- registry ---------------------------------------------------------------

struct ReadValue {
    const char* name;
    ClientFunction reader;
};

// The DriverData values the drivers read, and which driver reads each.
constexpr ReadValue kReadValues[] = {
    {"TunerType", ClientFunction::Tuner},          {"TunerBrand", ClientFunction::Tuner},
    {"TunerI2CAddress", ClientFunction::Tuner},    {"TunerInput", ClientFunction::Tuner},
    {"TunerMode", ClientFunction::Tuner},          {"TrackingTimeMilliSec", ClientFunction::Tuner},
    {"LastVideoSource", ClientFunction::Crossbar}, {"AudioType", ClientFunction::Crossbar},
};

std::string names_read_by(std::optional<ClientFunction> client) {
    std::string names;
    for (const ReadValue& v : kReadValues)
        if (!client || v.reader == *client)
            names += std::string(names.empty() ? "" : ", ") + v.name;
    return names;
}

FaultKind registry_kind() {
    return FaultKind{
        .name = "registry",
        .members = {"value", "effect", "length", "client"},
        .arming = FaultArming::Card,
        .help = "a DriverData value as the driver reads it: \"effect\" missing, wrong_type or "
                "too_long (required); \"value\" (its name; every value when absent); \"length\" "
                "(too_long only, default 64); \"client\"",
        .example = R"({"kind": "registry", "value": "TunerType", "effect": "too_long",
                       "length": 300, "client": "tuner"})",
        .is = [](const FaultSite& what) { return std::holds_alternative<RegistryFault>(what); },
        .read = [](const FaultMemberReader& in, const json& j, const JsonPath& path) -> FaultSite {
            RegistryFault f;
            f.failure =
                in.required_choice(j, path, "effect", kRegistryChoices, "a registry failure");
            if (const json* value = in.member(j, "value")) {
                const JsonPath where = down(path, "value");
                const std::string& name = in.text(*value, where, "a value name");
                if (name.empty() || name.size() > hk::kMaxValueNameChars)
                    in.fail(where, "a value name has 1 to " +
                                       std::to_string(hk::kMaxValueNameChars) + " characters");
                f.value = name;
            }
            if (const json* length = in.member(j, "length")) {
                const JsonPath where = down(path, "length");
                if (f.failure != RegistryFailure::TooLong)
                    in.fail(where, "a length goes with the too_long effect");
                f.length = in.whole(*length, where, 1, kMaxTooLongBytes);
            }
            f.client = in.client(j, path);
            return f;
        },
        .write =
            [](const FaultSite& what, ordered_json& out) {
                const auto& f = std::get<RegistryFault>(what);
                out["effect"] = std::string(name_of(kRegistryChoices, f.failure));
                if (f.value)
                    out["value"] = *f.value;
                if (f.failure == RegistryFailure::TooLong)
                    out["length"] = f.length;
                write_client(out, f.client);
            },
        .what =
            [](const FaultSite& what) {
                const auto& f = std::get<RegistryFault>(what);
                std::string text = " " + (f.value ? *f.value : std::string("every value")) + " " +
                                   std::string(name_of(kRegistryChoices, f.failure));
                if (f.failure == RegistryFailure::TooLong)
                    text += " " + std::to_string(f.length) + " bytes";
                return text + client_part(f.client);
            },
        .problem = [](const FaultSite& what) -> std::optional<std::string> {
            const auto& f = std::get<RegistryFault>(what);
            if (f.failure == RegistryFailure::TooLong &&
                (f.length == 0 || f.length > kMaxTooLongBytes))
                return "a value too long has 1 to " + std::to_string(kMaxTooLongBytes) + " bytes";
            return std::nullopt;
        },
        .never_fires = [](const FaultSite& what,
                          const FaultReach& reach) -> std::optional<std::string> {
            const auto& f = std::get<RegistryFault>(what);
            if (auto missing = missing_client(f.client, reach))
                return missing;
            if (f.client == ClientFunction::Tvcard)
                return "tvcard reads no DriverData value (the drivers read " +
                       names_read_by(std::nullopt) + ")";
            if (!f.value)
                return std::nullopt;
            for (const ReadValue& v : kReadValues)
                if (same_name(*f.value, v.name)) {
                    if (f.client && *f.client != v.reader)
                        return "the " + function_of(*f.client) + " driver does not read \"" +
                               *f.value + "\" (it reads " + names_read_by(f.client) + ")";
                    return std::nullopt;
                }
            return "no driver reads a DriverData value \"" + *f.value + "\" (they read " +
                   names_read_by(std::nullopt) + ")";
        },
    };
}

// ---- filter_registration ----------------------------------------------------

FaultKind filter_registration_kind() {
    return FaultKind{
        .name = "filter_registration",
        .members = {"status"},
        .next_only = true,
        .arming = FaultArming::AboveCard,
        .help = "the filter's registration fails with \"status\" (default 0xC0000001); \"at\" "
                "must be 1",
        .example = R"({"kind": "filter_registration", "status": "0xC000009A", "count": 0})",
        .is =
            [](const FaultSite& what) {
                return std::holds_alternative<FilterRegistrationFault>(what);
            },
        .read = [](const FaultMemberReader& in, const json& j, const JsonPath& path) -> FaultSite {
            FilterRegistrationFault f;
            if (const json* status = in.member(j, "status")) {
                const JsonPath where = down(path, "status");
                f.status = static_cast<NTSTATUS>(in.word(*status, where));
                if (NT_SUCCESS(f.status))
                    in.fail(where,
                            shown(*status) + " is not a failure status (0xC0000001 and the like)");
            }
            return f;
        },
        .write =
            [](const FaultSite& what, ordered_json& out) {
                out["status"] =
                    hex(static_cast<ULONG>(std::get<FilterRegistrationFault>(what).status), 8);
            },
        .what =
            [](const FaultSite& what) {
                return " " +
                       hex(static_cast<ULONG>(std::get<FilterRegistrationFault>(what).status), 8);
            },
        .problem = [](const FaultSite& what) -> std::optional<std::string> {
            if (NT_SUCCESS(std::get<FilterRegistrationFault>(what).status))
                return "a registration fault needs a failure status";
            return std::nullopt;
        },
        .never_fires = nullptr,
    };
}

std::vector<FaultKind> every_kind() {
    std::vector<FaultKind> kinds;
    kinds.push_back(bus_open_kind<ClaimBus::I2c, false>(
        "i2c_open",
        R"({"kind": "i2c_open", "effect": "status", "code": "0x1F", "client": "tuner"})"));
    kinds.push_back(bus_open_kind<ClaimBus::Gpio, false>(
        "gpio_open", R"({"kind": "gpio_open", "effect": "zero_cookie", "code": 5,
                         "client": "tvcard", "at": 3})"));
    kinds.push_back(bus_open_kind<ClaimBus::I2c, true>(
        "i2c_release",
        R"({"kind": "i2c_release", "effect": "refused", "code": 9, "client": "crossbar"})"));
    kinds.push_back(bus_open_kind<ClaimBus::Gpio, true>(
        "gpio_release", R"({"kind": "gpio_release", "effect": "status", "code": "0xFA",
                            "client": "tvcard", "count": 0})"));
    kinds.push_back(nack_kind());
    kinds.push_back(gpio_access_kind<GpioOperation::OpenPins>(
        "gpio_open_pins", R"({"kind": "gpio_open_pins", "code": 7, "client": "crossbar"})"));
    kinds.push_back(gpio_access_kind<GpioOperation::Write>(
        "gpio_write", R"({"kind": "gpio_write", "code": "0x2", "client": "tvcard",
                          "probability": 1, "seed": 11, "count": 2})"));
    kinds.push_back(gpio_access_kind<GpioOperation::Read>(
        "gpio_read", R"({"kind": "gpio_read", "code": 1, "client": "tuner"})"));
    kinds.push_back(query_kind());
    kinds.push_back(allocation_kind());
    kinds.push_back(thread_creation_kind());
    kinds.push_back(registry_kind());
    kinds.push_back(filter_registration_kind());
    return kinds;
}

} // namespace

std::span<const FaultKind> fault_kinds() {
    static const std::vector<FaultKind> kinds = every_kind();
    return kinds;
}

const FaultKind* fault_kind_of(const FaultSite& what) {
    for (const FaultKind& kind : fault_kinds())
        if (kind.is(what))
            return &kind;
    return nullptr;
}

const FaultKind* fault_kind_named(std::string_view name) {
    for (const FaultKind& kind : fault_kinds())
        if (kind.name == name)
            return &kind;
    return nullptr;
}

} // namespace card
