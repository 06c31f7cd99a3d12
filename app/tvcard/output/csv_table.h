// Tables for spreadsheets and scripts (--csv): RFC 4180 text, a header row
// first, every line ended by CRLF, a field quoted when it holds a comma, a
// quote, CR or LF (its quotes doubled).
#pragma once

#include "app/tvcard/commands/commands.h"
#include "platform/kernel/hk_core.h"

#include <string>
#include <string_view>
#include <vector>

namespace tvcard {

std::string csv_field(std::string_view text);
// Seconds as a plain number for spreadsheets: "0.5123", "2" (to 100 ns).
std::string csv_seconds(hk::VirtualTime time);
// "true" / "false", as in the JSON output.
inline const char* csv_bool(bool value) {
    return value ? "true" : "false";
}

class CsvTable {
  public:
    explicit CsvTable(std::vector<std::string> header);
    // Throws std::logic_error when the row's width is not the header's.
    void add_row(std::vector<std::string> row);
    const std::string& text() const;

  private:
    std::size_t width_;
    std::string text_;
};

// The commands that print a table and so have a --csv form.
bool has_csv_table(const Command& command);
// "caps, status, scan, watch and xbar", for messages.
std::string csv_command_names();

} // namespace tvcard
