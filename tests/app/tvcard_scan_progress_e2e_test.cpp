// A scan's progress and Ctrl-C as a user meets them: tvcard run as a process
// with virtual time paced to the wall clock, interrupted with SIGINT once the
// first channel is done; and no progress at all on a stderr that is not a
// terminal unless --progress asks for it. The interrupted scans are TV scans:
// a channel takes the tuner's settling time there, so the run stays short.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;

// tvcard started in the background with its streams in files, so that the
// test can watch its standard error while it runs.
class Background {
  public:
    explicit Background(const std::vector<std::string>& arguments) {
        dir_ = test_directory();
        std::vector<std::string> words{TVCARD_EXE};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::string store = "TVCARD_DEVICE_STORE=" + (dir_ / "no-device-store").string();
        std::string out = (dir_ / "stdout.txt").string(), err = (dir_ / "stderr.txt").string();
        // Nothing of an earlier run may be taken for this one's output.
        std::filesystem::remove(out);
        std::filesystem::remove(err);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::putenv(store.data());
            int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int i = ::open("/dev/null", O_RDONLY);
            if (o < 0 || e < 0 || i < 0 || ::dup2(i, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0)
                ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Background() {
        if (pid_ > 0 && !done_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::string err() const { return read_file(dir_ / "stderr.txt"); }
    std::string out() const { return read_file(dir_ / "stdout.txt"); }
    // Waits (at most a generous while, so a broken build fails instead of hanging)
    // until standard error holds `text`.
    bool wait_for_err(const std::string& text) const {
        for (int i = 0; i < 3000; ++i) {
            if (err().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void signal(int number) const { ::kill(pid_, number); }
    // The exit status, or minus the signal that ended it (130 and death by
    // SIGINT must not look alike here).
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        done_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    std::filesystem::path dir() const { return dir_; }

  private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    bool done_ = false;
};

struct InterruptCase {
    const char* name;
    std::vector<std::string> form; // the output option, if any
};

class TvcardScanInterrupt : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(TvcardScanInterrupt, CtrlCStopsAfterTheChannelInProgressAndKeepsTheResults) {
    std::filesystem::path trace = test_directory() / "bus.jsonl";
    std::vector<std::string> arguments = GetParam().form;
    for (const char* w : {"--realtime", "--trace"})
        arguments.push_back(w);
    arguments.push_back(trace.string());
    for (const char* w : {"scan", "--mode", "tv", "--progress"})
        arguments.push_back(w);
    Background tvcard(arguments);
    ASSERT_TRUE(tvcard.wait_for_err("scan: 1/68 ch 2 ")) << tvcard.err();
    tvcard.signal(SIGINT);
    EXPECT_EQ(tvcard.wait(), 130) << tvcard.err();

    const std::string err = tvcard.err();
    std::smatch note;
    ASSERT_TRUE(std::regex_search(err, note,
                                  std::regex("tvcard: scan interrupted after channel ([0-9]+)\n")))
        << err;
    const int last = std::stoi(note[1]);
    EXPECT_GE(last, 2);
    EXPECT_LT(last, 69);
    // The progress line of the last channel came before the note, none after.
    EXPECT_THAT(err, HasSubstr("ch " + std::to_string(last) + " "));
    EXPECT_THAT(err, ::testing::Not(HasSubstr("ch " + std::to_string(last + 1) + " ")));
    // The machine went down cleanly: the trace is there, no shutdown problems.
    EXPECT_GT(std::filesystem::file_size(trace), 0u);
    EXPECT_THAT(err, ::testing::Not(HasSubstr("leak")));

    const std::string out = tvcard.out();
    const std::string& form = GetParam().form.empty() ? "" : GetParam().form[0];
    if (form == "--json") {
        json doc = json::parse(out);
        EXPECT_EQ(doc["interrupted"], true);
        EXPECT_EQ(doc["interrupted_after"], last);
        EXPECT_EQ(doc["channels"].size(), static_cast<std::size_t>(last - 1));
        EXPECT_EQ(doc["channels"].back()["channel"], last);
    } else if (form == "--csv") {
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), last - 1 + 1); // header + rows
        EXPECT_THAT(out, HasSubstr("\r\n" + std::to_string(last) + ","));
    } else {
        EXPECT_THAT(out, HasSubstr("Scan of channels 2 to 69 in TV mode"));
        EXPECT_THAT(out, HasSubstr("\n  " + std::to_string(last) + " "));
        EXPECT_THAT(out, ::testing::Not(HasSubstr("\n  " + std::to_string(last + 1) + " ")));
        EXPECT_THAT(out, ::testing::ContainsRegex("\n(Locked on [0-9]+ channel\\(s\\): [0-9, ]+|No "
                                                  "channel locked)\\.\n$"));
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, TvcardScanInterrupt,
                         ::testing::Values(InterruptCase{"words", {}},
                                           InterruptCase{"json", {"--json"}},
                                           InterruptCase{"csv", {"--csv"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TvcardScanProgress, NothingExtraOnAStderrThatIsNoTerminalUnlessAsked) {
    TvcardRun quiet = run_tvcard({"scan", "--first", "13", "--last", "15"});
    ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
    EXPECT_THAT(quiet.out, HasSubstr("Locked on 1 channel(s): 14.\n"));

    TvcardRun asked = run_tvcard({"scan", "--first", "13", "--last", "15", "--progress"});
    ASSERT_EQ(asked.exit_code, 0) << asked.err;
    EXPECT_EQ(asked.err, "scan: 1/3 ch 13 211.25 MHz  found 0\n"
                         "scan: 2/3 ch 14 471.25 MHz  found 1\n"
                         "scan: 3/3 ch 15 477.25 MHz  found 1\n");
    EXPECT_EQ(asked.out, quiet.out);
}

} // namespace
