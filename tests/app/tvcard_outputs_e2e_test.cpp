// What a fixed set of tvcard runs writes, byte for byte: standard output and
// the bus traces in all three formats, against digests of the same runs taken
// before the trace readers learnt to visit the trace in place. A change in how
// the data is gathered must not show here; a deliberate change of an output
// makes this test print the new digest lines for tvcard_outputs.digests.
#include "tests/app/tvcard_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

struct OutputRun {
    const char* name;
    std::vector<std::string> arguments; // "@" stands for the run's directory
    std::string input;
    std::vector<std::string> files; // written by the run, in its directory
};

const std::vector<OutputRun>& runs() {
    static const std::vector<OutputRun> table = {
        {"tune_tv", {"--trace", "@/bus.txt", "tune", "--channel", "3"}, "", {"bus.txt"}},
        {"tune_atsc",
         {"--trace", "@/bus.jsonl", "tune", "--channel", "14", "--mode", "atsc"},
         "",
         {"bus.jsonl"}},
        {"watch_text",
         {"--trace", "@/bus.txt", "run", "-"},
         "tune --channel 27 --mode atsc\nwatch 3\n",
         {"bus.txt"}},
        {"watch_json", {"--json", "run", "-"}, "tune --channel 27 --mode atsc\nwatch 2\n", {}},
        {"watch_often", {"run", "-"}, "tune --channel 45 --mode atsc\nwatch 2 --every 0.1\n", {}},
        {"scan_atsc",
         {"--trace", "@/bus.vcd", "scan", "--first", "13", "--last", "15"},
         "",
         {"bus.vcd"}},
        {"scan_tv", {"--csv", "scan", "--mode", "tv", "--first", "2", "--last", "6"}, "", {}},
        // Without a trace file tvcard keeps a short trace; ten minutes of
        // tracking go round it a few times.
        {"scan_untraced", {"--json", "scan", "--first", "10", "--last", "20"}, "", {}},
        {"watch_long", {"run", "-"}, "tune --channel 14 --mode atsc\nwatch 600\n", {}},
        {"watch_seldom",
         {"--json", "run", "-"},
         "tune --channel 14 --mode atsc\nwatch 600 --every 100\n",
         {}},
        {"shell",
         {"shell"},
         "mode atsc\ntune --channel 45\ntrace off\nwatch 1\ntrace on\nwatch 1\ntrace\n"
         "trace save @/shell.txt\ntrace save @/shell.jsonl\n",
         {"shell.txt", "shell.jsonl"}},
    };
    return table;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// FNV-1a: enough to tell two outputs apart, and short enough to keep.
std::string digest(const std::string& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%016llx %zu", static_cast<unsigned long long>(hash),
                  bytes.size());
    return text;
}

// "name/file digest size" a line.
std::map<std::string, std::string> expected_digests() {
    std::ifstream in(TVCARD_OUTPUT_DIGESTS);
    std::map<std::string, std::string> digests;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, hash, size;
        if (line.starts_with("#") || !(fields >> key >> hash >> size))
            continue;
        digests[key] = hash + " " + size;
    }
    return digests;
}

TEST(TvcardOutputs, AreTheSameByteForByte) {
    const std::map<std::string, std::string> expected = expected_digests();
    ASSERT_FALSE(expected.empty()) << "no digests in " << TVCARD_OUTPUT_DIGESTS;
    std::ostringstream now;
    for (const OutputRun& run : runs()) {
        const std::string dir = test_directory().string();
        std::vector<std::string> arguments;
        for (const std::string& argument : run.arguments)
            arguments.push_back(replaced(argument, "@", dir));
        const TvcardRun result = run_tvcard(arguments, replaced(run.input, "@", dir));
        ASSERT_EQ(result.exit_code, 0) << run.name << ": " << result.err;
        std::vector<std::pair<std::string, std::string>> outputs = {
            {"stdout", replaced(result.out, dir, "@")}};
        for (const std::string& file : run.files)
            outputs.push_back({file, read_file(dir + "/" + file)});
        for (const auto& [what, bytes] : outputs) {
            const std::string key = std::string(run.name) + "/" + what;
            const std::string got = digest(bytes);
            now << key << " " << got << "\n";
            auto found = expected.find(key);
            EXPECT_TRUE(found != expected.end() && found->second == got)
                << key << " differs: " << got << ", expected "
                << (found == expected.end() ? "(none)" : found->second);
        }
    }
    if (HasFailure())
        std::printf("digests of this build's outputs:\n%s", now.str().c_str());
}

} // namespace
