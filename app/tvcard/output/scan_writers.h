// A scan's result in the forms tvcard prints: the table in words and in CSV,
// a row a channel, made as each row is done so a scan is shown as it goes;
// then the summary in words and the whole in JSON.
#pragma once

#include "app/tvcard/commands/scan_result.h"
#include "app/tvcard/output/csv_table.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace tvcard {

// The forms of the table a scan makes: it prints one of them, or neither
// when its result is JSON.
struct ScanTableForms {
    bool words = true;
    bool csv = true;
};

// The words and the CSV of the table together, grown a row at a time; only
// the forms asked for grow.
class ScanTable {
  public:
    using Forms = ScanTableForms;
    explicit ScanTable(Forms forms = {});
    // The heading, once the scan's set-up is known.
    void begin(const ScanResult& setup);
    void add(const ScanEntry& row);
    const std::string& text() const { return text_; }
    const std::string& csv() const { return csv_.text(); }

  private:
    Forms forms_;
    bool atsc_ = false;
    std::string text_;
    CsvTable csv_;
};

// "Locked on 2 channel(s): 14, 27.\n" and a line a file written.
std::string scan_summary_text(const ScanResult& result);
nlohmann::json scan_entry_json(const ScanEntry& entry);
// Without `channels` the record a channel is left out (an empty list): what
// is left tells the mode scanned and how the scan ended.
nlohmann::json scan_json(const ScanResult& result, bool channels = true);

// "12.3": one decimal, as the table and the chart give a signal to noise.
std::string one_decimal(double value);

} // namespace tvcard
