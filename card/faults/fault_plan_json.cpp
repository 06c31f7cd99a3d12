#include "card/faults/fault_plan_json.h"

#include "card/faults/fault_plan_json_locate.h"
#include "card/json/json_nesting.h"

#include "platform/kernel/registry/registry_tree.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <utility>

namespace card {

namespace {

using nlohmann::json;

template <typename T>
struct Choice {
    std::string_view name;
    T value;
};

const Choice<ClientFunction> kClientChoices[] = {{"tuner", ClientFunction::Tuner},
                                                 {"crossbar", ClientFunction::Crossbar}};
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

enum class Kind {
    I2cOpen,
    GpioOpen,
    I2cRelease,
    GpioRelease,
    I2cNack,
    GpioOpenPins,
    GpioWrite,
    GpioRead,
    Query,
    Allocation,
    ThreadCreation,
    Registry,
    FilterRegistration,
};
const Choice<Kind> kKindChoices[] = {{"i2c_open", Kind::I2cOpen},
                                     {"gpio_open", Kind::GpioOpen},
                                     {"i2c_release", Kind::I2cRelease},
                                     {"gpio_release", Kind::GpioRelease},
                                     {"i2c_nack", Kind::I2cNack},
                                     {"gpio_open_pins", Kind::GpioOpenPins},
                                     {"gpio_write", Kind::GpioWrite},
                                     {"gpio_read", Kind::GpioRead},
                                     {"query", Kind::Query},
                                     {"allocation", Kind::Allocation},
                                     {"thread_creation", Kind::ThreadCreation},
                                     {"registry", Kind::Registry},
                                     {"filter_registration", Kind::FilterRegistration}};

constexpr double kMaxDelayMs = 3'600'000.0; // an hour of virtual time

template <typename T, std::size_t N>
std::string choice_list(const Choice<T> (&choices)[N]) {
    std::string list;
    for (const Choice<T>& c : choices)
        list += (list.empty() ? "" : ", ") + std::string(c.name);
    return list;
}

template <typename T, std::size_t N>
std::string_view name_of(const Choice<T> (&choices)[N], const T& value) {
    for (const Choice<T>& c : choices)
        if (c.value == value)
            return c.name;
    return "?";
}

// A value as a message shows it: strings quoted, long ones cut.
std::string shown(const json& value) {
    return json_excerpt(value);
}

JsonPath down(JsonPath path, JsonStep step) {
    path.push_back(std::move(step));
    return path;
}

class Reader {
  public:
    Reader(std::string_view text, std::string_view source) : text_(text), source_(source) {}

    [[noreturn]] void fail(const JsonPath& path, const std::string& problem) const {
        const TextPosition at = text_position(text_, locate_json_value(text_, path));
        const std::string where = json_path_text(path);
        throw FaultPlanError(source_ + ", line " + std::to_string(at.line) + ", column " +
                                 std::to_string(at.column) + ": " +
                                 (where.empty() ? "" : where + ": ") + problem,
                             where, at.line, at.column);
    }

    FaultPlan plan(const json& root) {
        const JsonPath top;
        if (!root.is_object())
            fail(top, "a fault plan is a JSON object with \"faults\" (and \"seed\")");
        only_members(root, top, {"seed", "faults"});
        FaultPlan plan;
        if (const json* seed = member(root, "seed"))
            plan.seed = whole(*seed, {"seed"}, 0, UINT64_MAX);
        if (const json* faults = member(root, "faults")) {
            const JsonPath list{"faults"};
            if (!faults->is_array())
                fail(list, "is a list of faults, not " + shown(*faults));
            if (faults->size() > kMaxFaultPlanFaults)
                fail(list, "more than " + std::to_string(kMaxFaultPlanFaults) + " faults");
            for (std::size_t i = 0; i < faults->size(); ++i)
                plan.faults.push_back(fault((*faults)[i], down(list, i)));
        }
        if (auto problem = fault_plan_problem(plan))
            fail({"faults"}, *problem);
        return plan;
    }

  private:
    static const json* member(const json& object, std::string_view name) {
        auto found = object.find(name);
        return found == object.end() ? nullptr : &*found;
    }

    void only_members(const json& object, const JsonPath& path,
                      std::initializer_list<std::string_view> allowed) const {
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool known = false;
            for (std::string_view name : allowed)
                known = known || it.key() == name;
            if (known)
                continue;
            std::string list;
            for (std::string_view name : allowed)
                list += (list.empty() ? "" : ", ") + std::string(name);
            fail(down(path, it.key()), "unknown member (this one takes " + list + ")");
        }
    }

    std::uint64_t whole(const json& value, const JsonPath& path, std::uint64_t min,
                        std::uint64_t max) const {
        std::uint64_t number = 0;
        if (value.is_number_unsigned()) {
            number = value.get<std::uint64_t>();
        } else if (value.is_number_integer()) {
            fail(path, shown(value) + " is below " + std::to_string(min));
        } else {
            fail(path, shown(value) + " is not a whole number");
        }
        if (number < min)
            fail(path, shown(value) + " is below " + std::to_string(min));
        if (number > max)
            fail(path, shown(value) + " is above " + std::to_string(max));
        return number;
    }

    // A 32-bit word: a number, or a "0x" hexadecimal string as people write codes.
    std::uint32_t word(const json& value, const JsonPath& path) const {
        if (!value.is_string())
            return static_cast<std::uint32_t>(whole(value, path, 0, UINT32_MAX));
        const std::string& text = value.get_ref<const std::string&>();
        const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        std::uint64_t number = 0;
        bool good = hex && text.size() <= 10;
        for (std::size_t i = 2; good && i < text.size(); ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            good = digit >= 0;
            number = number * 16 + static_cast<std::uint64_t>(digit < 0 ? 0 : digit);
        }
        if (!good)
            fail(path, shown(value) + " is not a 32-bit number (a number or \"0x\" and up to "
                                      "8 hexadecimal digits)");
        return static_cast<std::uint32_t>(number);
    }

    const std::string& text(const json& value, const JsonPath& path, const char* what) const {
        if (!value.is_string())
            fail(path, std::string("is ") + what + ", a string, not " + shown(value));
        return value.get_ref<const std::string&>();
    }

    template <typename T, std::size_t N>
    T choice(const json& value, const JsonPath& path, const Choice<T> (&choices)[N],
             const char* what) const {
        if (value.is_string())
            for (const Choice<T>& c : choices)
                if (c.name == value.get_ref<const std::string&>())
                    return c.value;
        fail(path, shown(value) + " is not " + what + " (" + choice_list(choices) + ")");
    }

    template <typename T, std::size_t N>
    T choice_or(const json& object, const JsonPath& path, const char* name,
                const Choice<T> (&choices)[N], const char* what, T fallback) const {
        const json* value = member(object, name);
        return value ? choice(*value, down(path, name), choices, what) : fallback;
    }

    template <typename T, std::size_t N>
    T required_choice(const json& object, const JsonPath& path, const char* name,
                      const Choice<T> (&choices)[N], const char* what) const {
        const json* value = member(object, name);
        if (value == nullptr)
            fail(path,
                 std::string("this fault needs \"") + name + "\" (" + choice_list(choices) + ")");
        return choice(*value, down(path, name), choices, what);
    }

    std::optional<ClientFunction> client(const json& object, const JsonPath& path) const {
        const json* value = member(object, "client");
        if (value == nullptr)
            return std::nullopt;
        return choice(*value, down(path, "client"), kClientChoices, "a client");
    }

    ULONG code(const json& object, const JsonPath& path) const {
        const json* value = member(object, "code");
        if (value == nullptr)
            return kInjectedFaultCode;
        const ULONG number = word(*value, down(path, "code"));
        if (number == 0)
            fail(down(path, "code"), "a failure code is non-zero (0 is success)");
        return number;
    }

    FaultTrigger trigger(const json& object, const JsonPath& path, bool next_only) const {
        FaultTrigger when;
        const json* at = member(object, "at");
        const json* count = member(object, "count");
        const json* probability = member(object, "probability");
        const json* seed = member(object, "seed");
        if (at && probability)
            fail(down(path, "probability"), "\"at\" and \"probability\" exclude each other");
        if (seed && !probability)
            fail(down(path, "seed"), "a seed goes with a \"probability\"");
        if (at)
            when.at = whole(*at, down(path, "at"), 1, INT64_MAX);
        if (probability) {
            const JsonPath where = down(path, "probability");
            if (!probability->is_number())
                fail(where, shown(*probability) + " is not a number");
            const double p = probability->get<double>();
            if (!(p > 0.0 && p <= 1.0))
                fail(where, shown(*probability) + " is not above 0 and at most 1");
            when.probability = p;
            when.count = 0;
        }
        if (seed)
            when.seed = whole(*seed, down(path, "seed"), 0, UINT64_MAX);
        if (count)
            when.count = whole(*count, down(path, "count"), 0, INT64_MAX);
        if (next_only && probability)
            fail(down(path, "probability"), "the kernel fails the next occurrences only: no "
                                            "probability here");
        if (next_only && when.at != 1)
            fail(down(path, "at"), "the kernel fails the next occurrences only: \"at\" is 1");
        return when;
    }

    BusOpenFault bus_open(const json& j, const JsonPath& path, ClaimBus bus, bool release) const {
        only_members(j, path,
                     {"kind", "at", "count", "probability", "seed", "effect", "code", "client"});
        BusOpenFault f;
        f.bus = bus;
        f.release = release;
        f.failure = choice_or(j, path, "effect", kOpenFailureChoices, "an open failure",
                              OpenFailure::Refused);
        if (release && f.failure == OpenFailure::ZeroCookie)
            fail(down(path, "effect"),
                 "zero_cookie is an effect of a claim (i2c_open, gpio_open), not of a release");
        f.code = code(j, path);
        f.client = client(j, path);
        return f;
    }

    I2cNoAckFault nack(const json& j, const JsonPath& path) const {
        only_members(j, path,
                     {"kind", "at", "count", "probability", "seed", "byte", "device", "client"});
        I2cNoAckFault f;
        f.byte = choice_or(j, path, "byte", kByteChoices, "a byte position", I2cByte::Address);
        if (const json* device = member(j, "device")) {
            const JsonPath where = down(path, "device");
            const std::uint32_t address = word(*device, where);
            if (address > 0xFF)
                fail(where, shown(*device) + " is not an I2C address byte (0x00 to 0xFE)");
            if (address & 1)
                fail(where, shown(*device) + " is a read address: name the device by its write "
                                             "address (bit 0 clear)");
            f.device = static_cast<std::uint8_t>(address);
        }
        f.client = client(j, path);
        return f;
    }

    GpioAccessFault gpio_access(const json& j, const JsonPath& path,
                                GpioOperation operation) const {
        only_members(j, path, {"kind", "at", "count", "probability", "seed", "code", "client"});
        GpioAccessFault f;
        f.operation = operation;
        f.code = code(j, path);
        f.client = client(j, path);
        return f;
    }

    QueryFault query(const json& j, const JsonPath& path) const {
        only_members(j, path,
                     {"kind", "at", "count", "probability", "seed", "interface", "answer",
                      "delay_ms", "client"});
        QueryFault f;
        f.interface = required_choice(j, path, "interface", kInterfaceChoices, "an interface");
        f.mode = required_choice(j, path, "answer", kAnswerChoices, "an answer");
        if (const json* delay = member(j, "delay_ms")) {
            const JsonPath where = down(path, "delay_ms");
            if (f.mode != AnswerMode::Pending)
                fail(where, "a delay goes with the pending answer");
            if (!delay->is_number())
                fail(where, shown(*delay) + " is not a number of milliseconds");
            const double ms = delay->get<double>();
            if (!(ms >= 0.0 && ms <= kMaxDelayMs))
                fail(where, shown(*delay) + " is not 0 to 3600000 milliseconds");
            f.pending_delay = static_cast<hk::VirtualTime>(
                std::llround(ms * static_cast<double>(hk::kMillisecond)));
        }
        f.client = client(j, path);
        return f;
    }

    PoolAllocationFault allocation(const json& j, const JsonPath& path) const {
        only_members(j, path,
                     {"kind", "at", "count", "probability", "seed", "what", "tag", "image"});
        PoolAllocationFault f;
        f.kind = choice_or(j, path, "what", kAllocationChoices, "an allocation kind",
                           std::optional<hk::AllocationKind>());
        if (const json* tag = member(j, "tag")) {
            const JsonPath where = down(path, "tag");
            const std::string& t = text(*tag, where, "a pool tag");
            if (t.size() != 4)
                fail(where, shown(*tag) + " is not a pool tag of four characters (\"Wdm \")");
            f.tag = NT_MAKE_TAG(t[0], t[1], t[2], t[3]);
        }
        if (const json* image = member(j, "image")) {
            const JsonPath where = down(path, "image");
            const std::string& name = text(*image, where, "an image name");
            if (name.empty())
                fail(where, "an image name is not empty (\"plimtor\")");
            f.image = name;
        }
        return f;
    }

    RegistryFault registry(const json& j, const JsonPath& path) const {
        only_members(
            j, path,
            {"kind", "at", "count", "probability", "seed", "value", "effect", "length", "client"});
        RegistryFault f;
        f.failure = required_choice(j, path, "effect", kRegistryChoices, "a registry failure");
        if (const json* value = member(j, "value")) {
            const JsonPath where = down(path, "value");
            const std::string& name = text(*value, where, "a value name");
            if (name.empty() || name.size() > hk::kMaxValueNameChars)
                fail(where, "a value name has 1 to " + std::to_string(hk::kMaxValueNameChars) +
                                " characters");
            f.value = name;
        }
        if (const json* length = member(j, "length")) {
            const JsonPath where = down(path, "length");
            if (f.failure != RegistryFailure::TooLong)
                fail(where, "a length goes with the too_long effect");
            f.length = whole(*length, where, 1, kMaxTooLongBytes);
        }
        f.client = client(j, path);
        return f;
    }

    FilterRegistrationFault filter(const json& j, const JsonPath& path) const {
        only_members(j, path, {"kind", "at", "count", "status"});
        FilterRegistrationFault f;
        if (const json* status = member(j, "status")) {
            const JsonPath where = down(path, "status");
            f.status = static_cast<NTSTATUS>(word(*status, where));
            if (NT_SUCCESS(f.status))
                fail(where, shown(*status) + " is not a failure status (0xC0000001 and the like)");
        }
        return f;
    }

    Fault fault(const json& j, const JsonPath& path) const {
        if (!j.is_object())
            fail(path, "a fault is a JSON object with a \"kind\", not " + shown(j));
        const Kind kind = required_choice(j, path, "kind", kKindChoices, "a fault kind");
        Fault f;
        const bool next_only = kind == Kind::ThreadCreation || kind == Kind::FilterRegistration;
        switch (kind) {
        case Kind::I2cOpen:
            f.what = bus_open(j, path, ClaimBus::I2c, false);
            break;
        case Kind::GpioOpen:
            f.what = bus_open(j, path, ClaimBus::Gpio, false);
            break;
        case Kind::I2cRelease:
            f.what = bus_open(j, path, ClaimBus::I2c, true);
            break;
        case Kind::GpioRelease:
            f.what = bus_open(j, path, ClaimBus::Gpio, true);
            break;
        case Kind::I2cNack:
            f.what = nack(j, path);
            break;
        case Kind::GpioOpenPins:
            f.what = gpio_access(j, path, GpioOperation::OpenPins);
            break;
        case Kind::GpioWrite:
            f.what = gpio_access(j, path, GpioOperation::Write);
            break;
        case Kind::GpioRead:
            f.what = gpio_access(j, path, GpioOperation::Read);
            break;
        case Kind::Query:
            f.what = query(j, path);
            break;
        case Kind::Allocation:
            f.what = allocation(j, path);
            break;
        case Kind::ThreadCreation:
            only_members(j, path, {"kind", "at", "count"});
            f.what = ThreadCreationFault{};
            break;
        case Kind::Registry:
            f.what = registry(j, path);
            break;
        case Kind::FilterRegistration:
            f.what = filter(j, path);
            break;
        }
        f.when = trigger(j, path, next_only);
        return f;
    }

    std::string_view text_;
    std::string source_;
};

// The parser's own words without its exception tag and position, which the
// message gives in its own form.
std::string syntax_problem(const json::exception& error) {
    std::string what = error.what();
    const std::size_t column = what.find("column ");
    if (column != std::string::npos) {
        const std::size_t colon = what.find(": ", column);
        if (colon != std::string::npos)
            return what.substr(colon + 2);
    }
    const std::size_t tag = what.find("] ");
    return tag == std::string::npos ? what : what.substr(tag + 2);
}

std::string hex_word(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

void write_client(nlohmann::ordered_json& out, const std::optional<ClientFunction>& client) {
    if (client)
        out["client"] = std::string(name_of(kClientChoices, *client));
}

void write_what(nlohmann::ordered_json& out, const FaultSite& what) {
    std::visit(
        [&out](const auto& f) {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, BusOpenFault>) {
                out["effect"] = std::string(name_of(kOpenFailureChoices, f.failure));
                out["code"] = hex_word(f.code);
                write_client(out, f.client);
            } else if constexpr (std::is_same_v<T, I2cNoAckFault>) {
                out["byte"] = std::string(name_of(kByteChoices, f.byte));
                if (f.device) {
                    char text[8];
                    std::snprintf(text, sizeof text, "0x%02X", *f.device);
                    out["device"] = text;
                }
                write_client(out, f.client);
            } else if constexpr (std::is_same_v<T, GpioAccessFault>) {
                out["code"] = hex_word(f.code);
                write_client(out, f.client);
            } else if constexpr (std::is_same_v<T, QueryFault>) {
                out["interface"] = std::string(name_of(kInterfaceChoices, f.interface));
                out["answer"] = std::string(name_of(kAnswerChoices, f.mode));
                if (f.mode == AnswerMode::Pending)
                    out["delay_ms"] = static_cast<double>(f.pending_delay) /
                                      static_cast<double>(hk::kMillisecond);
                write_client(out, f.client);
            } else if constexpr (std::is_same_v<T, PoolAllocationFault>) {
                out["what"] = std::string(name_of(kAllocationChoices, f.kind));
                if (f.tag)
                    out["tag"] = hk::tag_text(*f.tag);
                if (f.image)
                    out["image"] = *f.image;
            } else if constexpr (std::is_same_v<T, RegistryFault>) {
                out["effect"] = std::string(name_of(kRegistryChoices, f.failure));
                if (f.value)
                    out["value"] = *f.value;
                if (f.failure == RegistryFailure::TooLong)
                    out["length"] = f.length;
                write_client(out, f.client);
            } else if constexpr (std::is_same_v<T, FilterRegistrationFault>) {
                out["status"] = hex_word(static_cast<std::uint32_t>(f.status));
            }
        },
        what);
}

void write_when(nlohmann::ordered_json& out, const FaultTrigger& when) {
    if (when.probability) {
        out["probability"] = *when.probability;
        if (when.seed)
            out["seed"] = *when.seed;
    } else {
        out["at"] = when.at;
    }
    out["count"] = when.count;
}

} // namespace

FaultPlan parse_fault_plan(std::string_view text, std::string_view source) {
    if (text.size() > kMaxFaultPlanBytes)
        throw FaultPlanError(std::string(source) + ": larger than " +
                                 std::to_string(kMaxFaultPlanBytes) + " bytes, not read",
                             "", 0, 0);
    if (const auto deep = json_too_deep(text)) {
        const TextPosition at = text_position(text, *deep);
        throw FaultPlanError(std::string(source) + ", line " + std::to_string(at.line) +
                                 ", column " + std::to_string(at.column) + ": " +
                                 json_nesting_problem(),
                             "", at.line, at.column);
    }
    json document;
    try {
        document = json::parse(text.begin(), text.end(), nullptr, true, true);
    } catch (const json::parse_error& error) {
        const std::size_t offset = error.byte == 0 ? 0 : error.byte - 1;
        const TextPosition at = text_position(text, offset);
        throw FaultPlanError(std::string(source) + ", line " + std::to_string(at.line) +
                                 ", column " + std::to_string(at.column) +
                                 ": not JSON: " + syntax_problem(error),
                             "", at.line, at.column);
    } catch (const json::exception& error) {
        // A number too large for any JSON number type, say: well-formed text
        // the parser cannot hold, and it does not tell where.
        throw FaultPlanError(std::string(source) + ": not JSON: " + syntax_problem(error), "", 0,
                             0);
    }
    return Reader(text, source).plan(document);
}

FaultPlan load_fault_plan(const std::string& path) {
    const std::string source = "fault plan '" + path + "'";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FaultPlanError(source + ": cannot be opened", "", 0, 0);
    std::string text;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxFaultPlanBytes)
            throw FaultPlanError(source + ": larger than " + std::to_string(kMaxFaultPlanBytes) +
                                     " bytes, not read",
                                 "", 0, 0);
    }
    if (in.bad())
        throw FaultPlanError(source + ": cannot be read", "", 0, 0);
    return parse_fault_plan(text, source);
}

std::string fault_plan_to_json(const FaultPlan& plan) {
    nlohmann::ordered_json out;
    out["seed"] = plan.seed;
    out["faults"] = nlohmann::ordered_json::array();
    for (const Fault& fault : plan.faults) {
        nlohmann::ordered_json f;
        f["kind"] = fault_kind_name(fault.what);
        write_what(f, fault.what);
        write_when(f, fault.when);
        out["faults"].push_back(std::move(f));
    }
    return out.dump(2) + "\n";
}

} // namespace card
