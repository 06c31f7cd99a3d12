// A list in a command's JSON result that grows with the command's length (an
// hour of a watch's polls), kept out of memory until the result is printed.
//
// The result is one document printed at the end, its members in name order,
// and some of them (how the command ended, the faults fired up to the
// shutdown) are known only then: the list cannot simply go out as it grows.
// So each element is written, as compact JSON, a line to an unnamed
// temporary file as it is made, and the result holds a stand-in for the
// list; write_json() prints the result, reading the elements back in turn,
// with exactly the bytes nlohmann's dump() gives for the list in place.
// Without a temporary folder to write to, the elements are kept in memory.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tvcard {

class JsonSpool {
  public:
    JsonSpool();
    ~JsonSpool();
    JsonSpool(const JsonSpool&) = delete;
    JsonSpool& operator=(const JsonSpool&) = delete;

    void push_back(const nlohmann::json& element);
    // An element already dumped as compact JSON (dump() with the replacing
    // error handler), for a caller that needs the text itself too.
    void push_back_text(const std::string& compact);
    std::size_t size() const { return count_; }

    // What the result holds in the list's place: a value no JSON text can
    // give (a binary one), naming this spool.
    nlohmann::json stand_in() const;
    bool stands_for(const nlohmann::json& value) const;

    // Calls visit(std::string_view) with each element's compact JSON, in order.
    template <typename Visit>
    void visit(Visit&& visit) const;

    // The bytes held in memory now (the elements not yet written out, or all
    // of them without a file).
    std::size_t memory_bytes() const { return pending_.capacity(); }

  private:
    void write_out();
    // Reads the file's lines back into `visit_line` a buffer at a time.
    void read_file(const std::function<void(std::string_view)>& visit_line) const;

    std::uint64_t id_;
    int fd_ = -1;
    bool file_failed_ = false;   // no file, or a write failed: the rest stays in memory
    std::size_t file_bytes_ = 0; // what went into the file, from its start
    std::string pending_;        // lines not written to the file (yet)
    std::size_t count_ = 0;
};

template <typename Visit>
void JsonSpool::visit(Visit&& visit) const {
    const auto lines = [&visit](std::string_view text) {
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            visit(text.substr(0, end));
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        }
    };
    if (file_bytes_ != 0)
        read_file(lines);
    lines(pending_);
}

// The spools a result's stand-ins name.
using JsonSpools = std::vector<std::shared_ptr<const JsonSpool>>;

// Writes `value` as value.dump(indent, ' ', false, replace) would, each
// stand-in replaced by its spool's elements as an array.
void write_json(std::ostream& out, const nlohmann::json& value, int indent,
                const JsonSpools& spools);

} // namespace tvcard
