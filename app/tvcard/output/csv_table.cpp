#include "app/tvcard/output/csv_table.h"

#include <cstdio>
#include <stdexcept>

namespace tvcard {

namespace {

void append_row(std::string& out, const std::vector<std::string>& row) {
    for (std::size_t i = 0; i < row.size(); ++i)
        out += (i ? "," : "") + csv_field(row[i]);
    out += "\r\n";
}

} // namespace

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string csv_seconds(hk::VirtualTime time) {
    char text[40];
    std::snprintf(text, sizeof text, "%s%lld.%07lld", time < 0 ? "-" : "",
                  static_cast<long long>((time < 0 ? -time : time) / hk::kSecond),
                  static_cast<long long>((time < 0 ? -time : time) % hk::kSecond));
    std::string out = text;
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out;
}

CsvTable::CsvTable(std::vector<std::string> header) : width_(header.size()) {
    append_row(text_, header);
}

void CsvTable::add_row(std::vector<std::string> row) {
    if (row.size() != width_)
        throw std::logic_error("a CSV row of " + std::to_string(row.size()) +
                               " fields under a header of " + std::to_string(width_));
    append_row(text_, row);
}

const std::string& CsvTable::text() const {
    return text_;
}

bool has_csv_table(const Command& command) {
    return std::holds_alternative<CapsCommand>(command) ||
           std::holds_alternative<StatusCommand>(command) ||
           std::holds_alternative<ScanCommand>(command) ||
           std::holds_alternative<WatchCommand>(command) ||
           std::holds_alternative<XbarCommand>(command);
}

std::string csv_command_names() {
    return "caps, status, scan, watch and xbar";
}

} // namespace tvcard
