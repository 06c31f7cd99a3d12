// Fault kinds i2c_open, gpio_open, i2c_release and gpio_release: a claim of the
// I2C bus or the GPIO block, or its release, answered as failed.
#include "card/faults/kinds/kind_parts.h"

#include <nlohmann/json.hpp>

namespace card {

namespace {

const Choice<OpenFailure> kOpenFailureChoices[] = {{"refused", OpenFailure::Refused},
                                                   {"status", OpenFailure::Status},
                                                   {"zero_cookie", OpenFailure::ZeroCookie}};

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

} // namespace

std::vector<FaultKind> bus_claim_kinds() {
    return {
        bus_open_kind<ClaimBus::I2c, false>(
            "i2c_open",
            R"({"kind": "i2c_open", "effect": "status", "code": "0x1F", "client": "tuner"})"),
        bus_open_kind<ClaimBus::Gpio, false>(
            "gpio_open",
            R"({"kind": "gpio_open", "effect": "zero_cookie", "code": 5,
                         "client": "tvcard", "at": 3})"),
        bus_open_kind<ClaimBus::I2c, true>(
            "i2c_release",
            R"({"kind": "i2c_release", "effect": "refused", "code": 9, "client": "crossbar"})"),
        bus_open_kind<ClaimBus::Gpio, true>(
            "gpio_release",
            R"({"kind": "gpio_release", "effect": "status", "code": "0xFA",
                            "client": "tvcard", "count": 0})"),
    };
}

} // namespace card
