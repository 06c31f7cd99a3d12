// The reading of a fault plan's members, shared by the plan's reader
// (fault_plan_json.cpp) and the fault kinds that read their own members
// (fault_kinds.cpp): each refusal names the source, the line and column and
// the member's path, and says what the member should hold.
#pragma once

#include "card/faults/fault_plan.h"
#include "card/faults/fault_plan_json_locate.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace card {

// One of the names a member may hold, and what it stands for.
template <typename T>
struct Choice {
    std::string_view name;
    T value;
};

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

// The clients a fault can be narrowed to: the two drivers, and tvcard's own
// bus pokes (bus, gpio, regs write), a client of the capture driver as they are.
extern const Choice<ClientFunction> kClientChoices[3];

JsonPath down(JsonPath path, JsonStep step);

// A value as a message shows it: strings quoted, long ones cut.
std::string shown(const nlohmann::json& value);

class FaultMemberReader {
  public:
    using json = nlohmann::json;

    FaultMemberReader(std::string_view text, std::string_view source)
        : text_(text), source_(source) {}

    // Throws FaultPlanError for the value at `path`.
    [[noreturn]] void fail(const JsonPath& path, const std::string& problem) const;

    static const json* member(const json& object, std::string_view name);

    // Refuses a member not in `allowed`, listing those.
    void only_members(const json& object, const JsonPath& path,
                      std::span<const std::string_view> allowed) const;
    void only_members(const json& object, const JsonPath& path,
                      std::initializer_list<std::string_view> allowed) const {
        only_members(object, path, std::span(allowed.begin(), allowed.size()));
    }

    std::uint64_t whole(const json& value, const JsonPath& path, std::uint64_t min,
                        std::uint64_t max) const;
    // A 32-bit word: a number, or a "0x" hexadecimal string as people write codes.
    std::uint32_t word(const json& value, const JsonPath& path) const;
    const std::string& text(const json& value, const JsonPath& path, const char* what) const;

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

    // "client", when given.
    std::optional<ClientFunction> client(const json& object, const JsonPath& path) const;
    // "code": a non-zero word, kInjectedFaultCode when absent.
    ULONG code(const json& object, const JsonPath& path) const;

  private:
    std::string_view text_;
    std::string source_;
};

} // namespace card
