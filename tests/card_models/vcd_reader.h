// Just enough of a VCD reader for the tests to look at the waveform: the
// variables by name, their values at time 0 and every change after, in order.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace modeltest {

struct VcdChange {
    std::int64_t time;
    std::string name;
    char value;
};

struct Vcd {
    std::string timescale;
    std::vector<std::string> names; // in declaration order
    std::map<std::string, char> initial;
    std::vector<VcdChange> changes;
    std::vector<std::int64_t> timestamps;
    std::int64_t end = 0;

    // When `name` changed to `value`, in order.
    std::vector<std::int64_t> edges(const std::string& name, char value) const {
        std::vector<std::int64_t> times;
        for (const VcdChange& c : changes) {
            if (c.name == name && c.value == value)
                times.push_back(c.time);
        }
        return times;
    }
};

inline Vcd read_vcd(const std::string& text) {
    Vcd vcd;
    std::map<std::string, std::string> by_id;
    std::istringstream in(text);
    std::string word;
    std::int64_t time = 0;
    bool dumping = false;
    while (in >> word) {
        if (word == "$timescale") {
            std::string part;
            while (in >> part && part != "$end")
                vcd.timescale += (vcd.timescale.empty() ? "" : " ") + part;
        } else if (word == "$var") {
            std::string type, width, id, name, end;
            in >> type >> width >> id >> name >> end;
            by_id[id] = name;
            vcd.names.push_back(name);
        } else if (word == "$dumpvars") {
            dumping = true;
        } else if (word == "$end") {
            dumping = false;
        } else if (word[0] == '$') {
            std::string part;
            while (in >> part && part != "$end") {
            }
        } else if (word[0] == '#') {
            time = std::stoll(word.substr(1));
            vcd.timestamps.push_back(time);
            vcd.end = time;
        } else {
            const std::string name = by_id.at(word.substr(1));
            if (dumping)
                vcd.initial[name] = word[0];
            else
                vcd.changes.push_back({time, name, word[0]});
        }
    }
    return vcd;
}

} // namespace modeltest
