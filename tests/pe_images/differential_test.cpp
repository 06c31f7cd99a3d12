// The Windows images against the host build: every command below runs once on
// the shared objects and once on the x64 PE images (TVCARD_IMAGES), each in a
// folder of its own, and everything a user or a program sees must be the same
// byte for byte: standard output and error (with --debug-level 1 the
// drivers' own lines), the exit status, the bus traces (.txt and .jsonl), the
// --json answers and the registry files written. The one thing allowed to
// differ is what info says each image is and where it was loaded.
#include "tests/app/tvcard_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;

struct Case {
    const char* name;
    const char* command;            // a shell command line; tvcard is on PATH
    std::vector<const char*> files; // written into the folder, compared too
};

// A station that fades and one whose echo moves, for a minute of watching.
constexpr const char* kAir = R"({ "stations": [
    { "name": "KMOV-DT", "channel": 22, "kind": "8vsb", "level_dbmv": -8,
      "echoes": [ { "delay_us": 2.5, "amplitude": 0.25, "moving": true } ] },
    { "name": "KFAD-DT", "channel": 31, "kind": "8vsb", "level_dbmv": -15,
      "fade": { "at": 20, "over": 10, "loss_db": 30 } },
    { "name": "WTST", "channel": 4, "kind": "analog", "level_dbmv": 3 }
] })";

// Settings files the drivers read and write back: the tuner in ATSC mode, the
// crossbar with the GPIO audio switch (the built-in card has the BTSC chip).
constexpr const char* kTunerRegistry = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}\0000]
"DevLoader"="*ntkern"
"NTMPDriver"="plimtor.sys"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}\0000\DriverData]
"TunerMode"=dword:00000010
"TunerInput"=dword:00000000
)";

constexpr const char* kCrossbarRegistry = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}\0001]
"DevLoader"="*ntkern"
"NTMPDriver"="vandik.sys"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Class\{4d36e96c-e325-11ce-bfc1-08002be10318}\0001\DriverData]
"LastVideoSource"=dword:00000002
"AudioType"=dword:00000000
)";

// The start-up fault matrix: a plan per way the drivers' start can fail.
const std::vector<std::pair<const char*, const char*>> kFaultPlans = {
    {"fault-nack.json", R"({ "kind": "i2c_nack", "byte": "data", "device": "0xC2", "at": 1 })"},
    {"fault-tuner-open.json", R"({ "kind": "i2c_open", "client": "tuner", "count": 0 })"},
    {"fault-xbar-open.json", R"({ "kind": "gpio_open", "client": "crossbar", "at": 1 })"},
    {"fault-query.json",
     R"({ "kind": "query", "interface": "gpio", "answer": "empty_record", "client": "tuner" })"},
    {"fault-video.json",
     R"({ "kind": "query", "interface": "video_command", "answer": "not_answered" })"},
    {"fault-pool.json", R"({ "kind": "allocation", "what": "pool", "image": "plimtor" })"},
    {"fault-xbar-pool.json", R"({ "kind": "allocation", "image": "vandik", "at": 2 })"},
    {"fault-thread.json", R"({ "kind": "thread_creation", "at": 1 })"},
    {"fault-registry.json",
     R"({ "kind": "registry", "value": "TunerType", "effect": "missing", "client": "tuner" })"},
    {"fault-gpio-write.json", R"({ "kind": "gpio_write", "client": "tuner", "at": 1 })"},
};

// The README tour's card commands, as one script: each "$ " line with its
// "> " continuation lines, its exit status echoed after it. Viewers, the
// manual and the help pages are not the card's.
std::string readme_tour() {
    std::ifstream in(fs::path(TVCARD_SOURCE_DIR) / "README.md");
    std::string line, script;
    bool in_tour = false, in_block = false, taking = false;
    while (std::getline(in, line)) {
        if (line.rfind("<!-- tour:", 0) == 0) {
            in_tour = true;
            continue;
        }
        if (!in_tour)
            continue;
        if (line.rfind("```", 0) == 0) {
            if (in_block)
                break;
            in_block = true;
            continue;
        }
        if (line.rfind("> ", 0) == 0 && taking) {
            script += line.substr(2) + "\n";
            continue;
        }
        if (taking)
            script += "echo \"status $?\"\n";
        taking = false;
        if (line.rfind("$ ", 0) != 0)
            continue;
        const std::string command = line.substr(2);
        static const std::regex skipped(R"(^(xdg-open|gtkwave|sigrok-cli|man|tvcard help|export))");
        if (std::regex_search(command, skipped))
            continue;
        script += "echo \"$ " + std::regex_replace(command, std::regex(R"([\\"$`])"), "\\$&") +
                  "\"\n" + command + "\n";
        taking = true;
    }
    if (taking)
        script += "echo \"status $?\"\n";
    return script;
}

const std::vector<Case>& cases() {
    static const std::string tour = readme_tour();
    static const std::vector<Case> list = {
        {"ReadmeTour", tour.c_str(), {"scan.svg", "scan.csv", "watch.svg", "bus.vcd", "bus.txt"}},
        {"Info", "tvcard --debug-level 1 info && tvcard --json info", {}},
        {"Caps", "tvcard --debug-level 1 caps && tvcard --json caps", {}},
        {"Status", "tvcard --debug-level 1 status && tvcard --json status", {}},
        {"TuneTv",
         "tvcard --debug-level 1 --trace tv3.txt tune --channel 3 && "
         "tvcard --debug-level 1 --trace tv5.jsonl tune --channel 5 && "
         "tvcard --json tune --channel 13",
         {"tv3.txt", "tv5.jsonl"}},
        {"TuneAtsc",
         "tvcard --debug-level 1 --trace a14.txt tune --channel 14 --mode atsc && "
         "tvcard --debug-level 1 --trace a27.jsonl tune --channel 27 --mode atsc && "
         "tvcard --debug-level 1 tune --channel 45 --mode atsc && "
         "tvcard --json tune --channel 51 --mode atsc",
         {"a14.txt", "a27.jsonl"}},
        {"ScanAtsc",
         "tvcard --debug-level 1 --trace scan.jsonl scan && tvcard --json scan",
         {"scan.jsonl"}},
        {"ScanTv", "tvcard --debug-level 1 --trace scan.txt scan --mode tv", {"scan.txt"}},
        {"WatchAMinute",
         "printf 'tune --channel 22 --mode atsc\\nwatch 60\\ntune --channel 31 --mode "
         "atsc\\nwatch 60 --every 1\\n' | tvcard --air air.json --debug-level 1 --trace "
         "watch.jsonl run -",
         {"watch.jsonl"}},
        {"Xbar", "tvcard --debug-level 1 xbar && tvcard --json xbar", {}},
        {"EveryRoute",
         "for v in svideo tuner composite; do for a in tuner line mute; do "
         "tvcard --debug-level 1 --xbar-registry xbar.reg --trace route-$v-$a.txt route --video $v "
         "--audio $a || exit 1; done; done",
         {"xbar.reg", "route-svideo-tuner.txt", "route-composite-mute.txt",
          "route-tuner-line.txt"}},
        {"Graph",
         "tvcard --debug-level 1 graph --dot graph.dot && tvcard --json graph --dot g.dot",
         {"graph.dot"}},
        {"RegistrySaved",
         "tvcard --registry tuner.reg --debug-level 1 tune --channel 33 && "
         "tvcard --registry tuner.reg --debug-level 1 input outside && "
         "tvcard --registry tuner.reg --json status",
         {"tuner.reg"}},
        {"StartUpFaults",
         "for f in fault-*.json; do echo \"== $f\"; tvcard --faults $f --debug-level 1 "
         "--trace $f.txt tune --channel 14 --mode atsc; echo \"status $?\"; done 2>&1",
         {"fault-tuner-open.json.txt", "fault-query.json.txt", "fault-pool.json.txt"}},
        {"RetryAfterNack",
         "tvcard --faults fault-nack.json --debug-level 1 --trace retry.txt tune --channel 3",
         {"retry.txt"}},
    };
    return list;
}

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What says which kind ran: the image lines of info, the image record of
// --json info.
std::string without_image_identity(std::string text) {
    static const std::regex lines(
        R"(\n  (tuner|crossbar) \(driver (plimtor|vandik)\): (shared object|PE32\+ \(x64\)), [^\n]*)");
    static const std::regex json(R"("image": ?\{[^}]*\})");
    text = std::regex_replace(text, lines, "\n  $1 (driver $2): <image>");
    return std::regex_replace(text, json, "\"image\":<image>");
}

// The first line where the two differ, with both versions.
std::string first_difference(const std::string& what, const std::string& so,
                             const std::string& windows) {
    std::istringstream a(so), b(windows);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(a, la));
        const bool more_b = static_cast<bool>(std::getline(b, lb));
        if (!more_a && !more_b)
            return {};
        if (!more_a || !more_b || la != lb)
            return what + " differs first at line " + std::to_string(line) +
                   ":\n  so:      " + (more_a ? la : "<end>") +
                   "\n  windows: " + (more_b ? lb : "<end>");
    }
}

fs::path windows_images() {
    const char* chosen = std::getenv("TVCARD_WINDOWS_IMAGES");
    if (chosen != nullptr && *chosen != '\0')
        return chosen;
    return fs::path(TVCARD_SOURCE_DIR) / "build-windows" / "x64" / "images";
}

std::string file_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

struct KindRun {
    TvcardRun run;
    fs::path folder;
};

KindRun run_kind(const Case& c, const std::string& images, const fs::path& folder) {
    fs::create_directories(folder);
    write(folder / "air.json", kAir);
    write(folder / "tuner.reg", kTunerRegistry);
    write(folder / "xbar.reg", kCrossbarRegistry);
    for (const auto& [file, plan] : kFaultPlans)
        write(folder / file, std::string(R"({ "faults": [ )") + plan + " ] }");
    const std::string path = fs::path(TVCARD_EXE).parent_path().string() + ":" +
                             (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    KindRun result;
    result.folder = folder;
    result.run = run_program("/bin/sh", {"-c", c.command}, folder,
                             {"PATH=" + path, "TVCARD_IMAGES=" + images});
    return result;
}

class Differential : public testing::TestWithParam<Case> {};

TEST_P(Differential, BothKindsAgreeByteForByte) {
    const fs::path images = windows_images();
    if (!fs::exists(images / "plimtor.sys") || !fs::exists(images / "vandik.sys")) {
        if (std::getenv("TVCARD_WINDOWS_IMAGES") != nullptr)
            FAIL() << "no Windows images in " << images;
        GTEST_SKIP() << "no Windows images in " << images << " (make windows builds them)";
    }
    const Case& c = GetParam();
    const fs::path root = test_directory();
    const KindRun so = run_kind(c, "so", root / "so");
    const KindRun windows = run_kind(c, "windows=" + images.string(), root / "windows");

    EXPECT_EQ(so.run.exit_code, windows.run.exit_code) << c.command;
    std::vector<std::string> differences;
    auto compare = [&](const std::string& what, const std::string& a, const std::string& b) {
        std::string first =
            first_difference(what, without_image_identity(a), without_image_identity(b));
        if (!first.empty())
            differences.push_back(first);
    };
    compare("standard output", so.run.out, windows.run.out);
    compare("standard error", so.run.err, windows.run.err);
    for (const char* file : c.files)
        ASSERT_TRUE(fs::exists(so.folder / file)) << file << " was not written\n" << so.run.err;
    // Every file either run left behind: the same names, the same bytes.
    compare("files written", file_names(so.folder), file_names(windows.folder));
    for (const fs::directory_entry& entry : fs::directory_iterator(so.folder)) {
        const std::string file = entry.path().filename().string();
        if (entry.is_regular_file() && fs::exists(windows.folder / file))
            compare(file, slurp(entry.path()), slurp(windows.folder / file));
    }
    for (const std::string& difference : differences)
        ADD_FAILURE() << c.name << ": " << difference;
    // The set means something only when the commands did their work.
    EXPECT_FALSE(so.run.out.empty()) << so.run.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, Differential, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
