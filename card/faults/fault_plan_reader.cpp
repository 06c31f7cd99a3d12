#include "card/faults/fault_plan_reader.h"

#include "card/faults/fault_plan_json.h"
#include "card/json/json_nesting.h"

namespace card {

const Choice<ClientFunction> kClientChoices[3] = {{"tuner", ClientFunction::Tuner},
                                                  {"crossbar", ClientFunction::Crossbar},
                                                  {"tvcard", ClientFunction::Tvcard}};

JsonPath down(JsonPath path, JsonStep step) {
    path.push_back(std::move(step));
    return path;
}

std::string shown(const nlohmann::json& value) {
    return json_excerpt(value);
}

void FaultMemberReader::fail(const JsonPath& path, const std::string& problem) const {
    const TextPosition at = text_position(text_, locate_json_value(text_, path));
    const std::string where = json_path_text(path);
    throw FaultPlanError(source_ + ", line " + std::to_string(at.line) + ", column " +
                             std::to_string(at.column) + ": " +
                             (where.empty() ? "" : where + ": ") + problem,
                         where, at.line, at.column);
}

const nlohmann::json* FaultMemberReader::member(const json& object, std::string_view name) {
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

void FaultMemberReader::only_members(const json& object, const JsonPath& path,
                                     std::span<const std::string_view> allowed) const {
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

std::uint64_t FaultMemberReader::whole(const json& value, const JsonPath& path, std::uint64_t min,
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

std::uint32_t FaultMemberReader::word(const json& value, const JsonPath& path) const {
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

const std::string& FaultMemberReader::text(const json& value, const JsonPath& path,
                                           const char* what) const {
    if (!value.is_string())
        fail(path, std::string("is ") + what + ", a string, not " + shown(value));
    return value.get_ref<const std::string&>();
}

std::optional<ClientFunction> FaultMemberReader::client(const json& object,
                                                        const JsonPath& path) const {
    const json* value = member(object, "client");
    if (value == nullptr)
        return std::nullopt;
    return choice(*value, down(path, "client"), kClientChoices, "a client");
}

ULONG FaultMemberReader::code(const json& object, const JsonPath& path) const {
    const json* value = member(object, "code");
    if (value == nullptr)
        return kInjectedFaultCode;
    const ULONG number = word(*value, down(path, "code"));
    if (number == 0)
        fail(down(path, "code"), "a failure code is non-zero (0 is success)");
    return number;
}

} // namespace card
