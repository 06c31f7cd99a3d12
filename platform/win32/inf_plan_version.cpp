// [Version]: the INF's style, device class and driver date.
#include "platform/win32/inf_plan_steps.h"
#include "platform/win32/pnp_errors.h"

#include <cctype>

namespace win32host::detail {
namespace {

bool is_hex_run(std::string_view text, std::size_t start, std::size_t count) {
    for (std::size_t i = start; i < start + count; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

bool is_guid_text(std::string_view text) {
    // {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}
    return text.size() == 38 && text[0] == '{' && text[37] == '}' && text[9] == '-' &&
           text[14] == '-' && text[19] == '-' && text[24] == '-' && is_hex_run(text, 1, 8) &&
           is_hex_run(text, 10, 4) && is_hex_run(text, 15, 4) && is_hex_run(text, 20, 4) &&
           is_hex_run(text, 25, 12);
}

bool is_number_run(std::string_view text, std::size_t min, std::size_t max) {
    if (text.size() < min || text.size() > max) {
        return false;
    }
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

bool is_driver_date(std::string_view text) {
    const std::size_t a = text.find('/');
    const std::size_t b = a == std::string_view::npos ? a : text.find('/', a + 1);
    if (b == std::string_view::npos) {
        return false;
    }
    const std::string_view month = text.substr(0, a), day = text.substr(a + 1, b - a - 1),
                           year = text.substr(b + 1);
    if (!is_number_run(month, 1, 2) || !is_number_run(day, 1, 2) || !is_number_run(year, 4, 4)) {
        return false;
    }
    const int m = std::stoi(std::string(month)), d = std::stoi(std::string(day));
    return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

bool is_driver_version(std::string_view text) {
    std::size_t parts = 0;
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (!is_number_run(part, 1, 5) || std::stoul(std::string(part)) > 65535) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            break;
        }
        text.remove_prefix(dot + 1);
    }
    return parts <= 4;
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string single_value(const InfLine* line) {
    return line == nullptr || line->fields.empty() ? std::string() : line->fields.front();
}

} // namespace

PlanError read_inf_version(const InfFile& inf, InfInstallPlan& plan) {
    const InfSection* version = inf.section("Version");
    if (version == nullptr) {
        return InfError{0, ERROR_WRONG_INF_STYLE, "no [Version] section"};
    }
    const InfLine* signature = inf.line_with_key("Version", "Signature");
    const std::string style = single_value(signature);
    if (!inf_names_equal(style, "$Windows NT$") && !inf_names_equal(style, "$Chicago$")) {
        return InfError{signature ? signature->line : version->line, ERROR_WRONG_INF_STYLE,
                        "[Version] Signature is \"" + style +
                            "\", not \"$Windows NT$\" or \"$Chicago$\""};
    }
    const InfLine* class_name = inf.line_with_key("Version", "Class");
    const InfLine* class_guid = inf.line_with_key("Version", "ClassGuid");
    if (class_name == nullptr || single_value(class_name).empty()) {
        return InfError{version->line, ERROR_LINE_NOT_FOUND, "[Version] has no Class"};
    }
    if (class_guid == nullptr) {
        return InfError{version->line, ERROR_LINE_NOT_FOUND, "[Version] has no ClassGuid"};
    }
    if (!is_guid_text(single_value(class_guid))) {
        return InfError{class_guid->line, ERROR_GENERAL_SYNTAX,
                        "ClassGuid \"" + single_value(class_guid) +
                            "\" is not of the form {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"};
    }
    plan.class_name = single_value(class_name);
    plan.class_guid = lower(single_value(class_guid));
    plan.provider = single_value(inf.line_with_key("Version", "Provider"));
    if (const InfLine* driver_ver = inf.line_with_key("Version", "DriverVer")) {
        const std::string date = single_value(driver_ver);
        const std::string number = driver_ver->fields.size() > 1 ? driver_ver->fields[1] : "";
        if (!is_driver_date(date) || (!number.empty() && !is_driver_version(number)) ||
            driver_ver->fields.size() > 2) {
            return InfError{driver_ver->line, ERROR_GENERAL_SYNTAX,
                            "DriverVer is not of the form mm/dd/yyyy[,w.x.y.z]"};
        }
        plan.driver_date = date;
        plan.driver_version = number;
    }
    return std::nullopt;
}

} // namespace win32host::detail
