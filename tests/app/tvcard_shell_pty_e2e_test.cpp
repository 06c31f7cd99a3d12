// tvcard shell as a person and a program use it: on a pseudo-terminal with
// the line editor (prompts, completion, history, editing keys, Ctrl-D), and
// with standard input a pipe (plain lines, errors that do not end the run).
// The session's own commands (trace, log, faults) are also checked in scripts.
// Every read from the terminal is bounded, so a hang fails instead of blocking.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Only a guard against a hang: a shell that stops answering fails the test
// after this long instead of blocking the run.
constexpr auto kHangGuard = std::chrono::seconds(30);

// tvcard shell on the slave side of a pseudo-terminal, 80 columns wide.
class ShellOnPty {
  public:
    explicit ShellOnPty(const std::filesystem::path& history,
                        const std::vector<std::string>& arguments = {"shell"},
                        const std::vector<std::string>& more_env = {}) {
        std::vector<std::string> env{
            "TERM=xterm", "LC_ALL=C.UTF-8", "TVCARD_HISTORY=" + history.string(),
            "TVCARD_DEVICE_STORE=" + (test_directory() / "no-device-store").string()};
        env.insert(env.end(), more_env.begin(), more_env.end());
        std::vector<std::string> argv_text{TVCARD_EXE};
        argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : argv_text)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 24;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            for (std::string& setting : env)
                ::putenv(setting.data());
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (pid_ < 0)
            ADD_FAILURE() << "forkpty failed";
    }

    ~ShellOnPty() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            ::close(master_);
    }

    void type(const std::string& keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Reads until `text` appears after what earlier expectations consumed,
    // and consumes up to its end.
    bool expect(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        for (;;) {
            std::size_t at = screen_.find(text, consumed_);
            if (at != std::string::npos) {
                consumed_ = at + text.size();
                return true;
            }
            if (!read_some(deadline)) {
                ADD_FAILURE() << "no \"" << text << "\" on the terminal; after the last match:\n"
                              << screen_.substr(consumed_);
                return false;
            }
        }
    }

    // The exit status once the shell ends (it must within the guard).
    int exit_status() {
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (!read_some(deadline) && std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "the shell did not end";
                return -1;
            }
        }
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Waits until the terminal hands the shell each key as it comes instead
    // of a line at a time (the line editor's own mode); false if it never did.
    bool wait_for_keys_one_by_one() {
        const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
        while (std::chrono::steady_clock::now() < deadline) {
            termios mode{};
            if (::tcgetattr(master_, &mode) != 0)
                return false;
            if ((mode.c_lflag & ICANON) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    const std::string& screen() const { return screen_; }

  private:
    // False at the deadline or when the terminal closed.
    bool read_some(std::chrono::steady_clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 200))) <= 0)
            return std::chrono::steady_clock::now() < deadline;
        char buffer[4096];
        ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        screen_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    bool exited_ = false;
    std::string screen_;
    std::size_t consumed_ = 0;
};

// The line editor is loaded when the shell starts on a terminal; one that
// cannot be loaded (here a broken file found first under its name) is said,
// and the shell reads plain lines with a prompt.
TEST(ShellOnATerminal, WithoutItsLineEditorSaysWhyAndReadsPlainLines) {
    const auto folder = test_directory() / "broken-editor";
    std::filesystem::create_directories(folder);
    write_file("broken-editor/libedit.so.2", "not a shared object\n");
    ShellOnPty shell(test_directory() / "history", {"shell"},
                     {"LD_LIBRARY_PATH=" + folder.string()});
    ASSERT_TRUE(shell.expect("tvcard: no line editing, the line editor cannot be loaded: "));
    ASSERT_TRUE(shell.expect("libedit.so.2"));
    ASSERT_TRUE(shell.expect("tvcard [tv 0.0s]> "));
    shell.type("status\r");
    ASSERT_TRUE(shell.expect("KSPROPERTY_TUNER_STATUS at"));
    ASSERT_TRUE(shell.expect("tvcard [tv "));
    shell.type("\x04");
    EXPECT_EQ(shell.exit_status(), 0);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const char* kUp = "\x1b[A";

TEST(ShellOnATerminal, CompletesRecallsEditsAndEndsOnCtrlD) {
    const auto history = test_directory() / "state" / "history";
    std::filesystem::remove_all(history.parent_path());
    ShellOnPty shell(history);
    ASSERT_TRUE(shell.expect("tvcard [tv 0.0s]> "));

    // Tab completes the command and the option; the line run is the whole one.
    shell.type("tu\t--ch\t7\r");
    // libedit draws only what Tab added, after the part typed.
    ASSERT_TRUE(shell.expect("tu"));
    ASSERT_TRUE(shell.expect("ne --ch"));
    ASSERT_TRUE(shell.expect("annel 7"));
    ASSERT_TRUE(shell.expect("channel 7, in TV mode on the outside connector."));

    // A value is completed; the prompt shows the mode the driver now reports.
    shell.type("mode at\t\r");
    ASSERT_TRUE(shell.expect("Tuner mode is ATSC (KSPROPERTY_TUNER_MODE 16)."));
    ASSERT_TRUE(shell.expect("tvcard [atsc "));

    // Up twice recalls the tune, which now runs in ATSC mode on the same session.
    shell.type(std::string(kUp) + kUp + "\r");
    ASSERT_TRUE(shell.expect("channel 7, in ATSC mode"));

    // A failing line says why and the shell goes on.
    shell.type("tune --channel 99\r");
    ASSERT_TRUE(shell.expect("channel '99' is not in the US broadcast channel plan"));
    ASSERT_TRUE(shell.expect("tvcard [atsc "));

    // Ctrl-C drops a line, Ctrl-U cuts one: neither runs.
    shell.type("bogus\x03status\r");
    ASSERT_TRUE(shell.expect("^C"));
    ASSERT_TRUE(shell.expect("KSPROPERTY_TUNER_STATUS at"));
    // Several candidates with nothing more in common are listed under the line.
    shell.type("route --video \t");
    ASSERT_TRUE(shell.expect("composite  svideo     tuner"));
    shell.type("\x15nonsense\x17\x01\x0b");

    shell.type("\x04");
    EXPECT_EQ(shell.exit_status(), 0);
    EXPECT_THAT(shell.screen(), Not(HasSubstr("unknown command")));
    EXPECT_EQ(lines_of(read_file(history)),
              (std::vector<std::string>{"tune --channel 7", "mode atsc", "tune --channel 7",
                                        "tune --channel 99", "status"}));
}

TEST(ShellOnATerminal, HistoryFromAnEarlierSessionIsRecalledAndExitEnds) {
    const auto history = write_file("history", "status\nwait 2\n");
    ShellOnPty shell(history);
    ASSERT_TRUE(shell.expect("tvcard [tv 0.0s]> "));
    shell.type(std::string(kUp) + "\r");
    ASSERT_TRUE(shell.expect("Waited 2.000 s of virtual time"));
    ASSERT_TRUE(shell.expect("tvcard [tv 2."));
    shell.type("exit\r");
    EXPECT_EQ(shell.exit_status(), 0);
    EXPECT_EQ(lines_of(read_file(history)), (std::vector<std::string>{"status", "wait 2", "exit"}));
}

// A terminal may be slow to take what the shell writes, or hold it (Ctrl-S):
// the shell is then stopped in drawing its prompt. Keys typed the moment the
// prompt comes out (Ctrl-Q lets it go) must reach the line editor as keys,
// not be taken by the terminal's plain line mode, where Ctrl-U would erase
// the whole line and the arrows would be text.
TEST(ShellOnATerminal, KeysTypedAsAHeldPromptComesOutAreEdited) {
    const auto history = test_directory() / "held-prompt-history";
    std::filesystem::remove(history);
    ShellOnPty shell(history);
    // Ctrl-S before the shell has written anything: its first prompt is held.
    shell.type("\x13");
    EXPECT_TRUE(shell.wait_for_keys_one_by_one())
        << "the terminal still took keys a line at a time while the prompt waited to be shown";
    // Ctrl-Q and the keys at once, as a person typing on does.
    shell.type("\x11garbage status\x1b[D\x1b[D\x15|\r");
    ASSERT_TRUE(shell.expect("tvcard [tv 0.0s]> "));
    ASSERT_TRUE(shell.expect("tvcard [tv "));
    shell.type("exit\r");
    EXPECT_EQ(shell.exit_status(), 0);
    EXPECT_EQ(lines_of(read_file(history)), (std::vector<std::string>{"|us", "exit"}));
}

// The keys of the line editor as a terminal sends them, and the line they
// make as the shell runs it and keeps it in the history file. A "|" typed
// last marks where the cursor was.
struct KeysCase {
    const char* name;
    std::string keys;
    std::string line;
    std::string history = ""; // the file's lines before the session
};

class EditingKeysOnATerminal : public ::testing::TestWithParam<KeysCase> {};

TEST_P(EditingKeysOnATerminal, MakeTheLineTheShellRuns) {
    const KeysCase& c = GetParam();
    const auto history = write_file(std::string("history-") + c.name, c.history);
    std::vector<std::string> expected = lines_of(c.history);
    {
        ShellOnPty shell(history);
        ASSERT_TRUE(shell.expect("tvcard [tv 0.0s]> "));
        shell.type(c.keys + "|\r");
        ASSERT_TRUE(shell.expect("tvcard [tv "));
        shell.type("exit\r");
        EXPECT_EQ(shell.exit_status(), 0);
    }
    expected.push_back(c.line);
    expected.push_back("exit");
    EXPECT_EQ(lines_of(read_file(history)), expected);
}

const char* kEarlier = "status\ntune --channel 7\nregs\n";

INSTANTIATE_TEST_SUITE_P(
    Keys, EditingKeysOnATerminal,
    ::testing::Values(
        KeysCase{"Plain", "status", "status|"},
        KeysCase{"LeftArrowsThenInsert", "tne\x1b[D\x1b[Du", "tu|ne"},
        KeysCase{"SS3ArrowsAsSomeTerminalsSendThem", "ab\x1bOD\x1bODX", "X|ab"},
        KeysCase{"CtrlBAndCtrlF", "abc\x02\x02\x06Z", "abZ|c"},
        KeysCase{"HomeKeyAndCtrlA", "une\x1b[Ht\x1b[F!\x01>", ">|tune!"},
        KeysCase{"HomeAndEndAsTildeSequences", "b\x1b[1~a\x1b[4~c", "abc|"},
        KeysCase{"BackspaceBothCodes", "statuss\x7f\x08s", "status|"},
        KeysCase{"BackspaceAtStartDoesNothing", "ab\x01\x7f", "|ab"},
        KeysCase{"DeleteUnderCursor", "xstatus\x01\x1b[3~", "|status"},
        KeysCase{"CtrlDDeletesOnANonEmptyLine", "xcaps\x01\x04", "|caps"},
        KeysCase{"CtrlKCutsToTheEnd", "tune --channel 7\x01\x1b[C\x1b[C\x1b[C\x1b[C\x0b", "tune|"},
        KeysCase{"CtrlUCutsToTheStart", "garbage status\x1b[D\x1b[D\x15", "|us"},
        KeysCase{"CtrlWCutsTheWordBefore", "tune --mode atsc\x17\x17tv", "tune tv|"},
        KeysCase{"CtrlArrowsMoveByWords", "tune --channel 7\x1b[1;5D\x1b[1;5DX",
                 "tune X|--channel 7"},
        KeysCase{"AltBAndAltF",
                 "one two\x1b"
                 "b\x1b"
                 "b\x1b"
                 "f!",
                 "one!| two"},
        KeysCase{"UnknownSequencesAreSwallowed", "a\x1b[15~\x1b[200~b", "ab|"},
        KeysCase{"Utf8CharacterMovesAsOne", "\xc3\xa9t\x1b[D\x1b[D\x7f", "|\xc3\xa9t"},
        KeysCase{"WideCharacterMovesAsOne", "\xe6\x97\xa5t\x1b[D\x1b[D", "|\xe6\x97\xa5t"},
        KeysCase{"CtrlCDropsTheLine", "bogus\x03tune", "tune|"},
        KeysCase{"UpRecallsTheNewest", "wa\x1b[A", "regs|", kEarlier},
        KeysCase{"UpStopsAtTheOldestAndDownComesBack", "\x1b[A\x1b[A\x1b[A\x1b[A\x1b[B",
                 "tune --channel 7|", kEarlier},
        KeysCase{"CtrlNPastTheNewestIsTheLineBeingTyped", "wa\x10\x0e\x0e\x0e", "wa|", kEarlier},
        KeysCase{"ARecalledLineCanBeEdited",
                 "\x1b[A\x7f"
                 "9",
                 "tune --channel 9|", "tune --channel 7\n"},
        KeysCase{"CtrlRSearchesBack",
                 "\x12"
                 "chan\x05",
                 "tune --channel 7|", kEarlier}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShellOnATerminal, ALineLongerThanTheTerminalIsRunWhole) {
    const auto history = test_directory() / "long-history";
    std::filesystem::remove(history);
    const std::string line =
        "tune --channel 7 --mode tv --mode tv --input outside --input outside --wait 250ms";
    ShellOnPty shell(history);
    ASSERT_TRUE(shell.expect("tvcard [tv 0.0s]> "));
    shell.type(line + "\r");
    ASSERT_TRUE(shell.expect("KSPROPERTY_TUNER_STATUS 0.250 s later"));
    // Ctrl-D means the end only to the editor: the prompt must be back first.
    ASSERT_TRUE(shell.expect("tvcard [tv "));
    shell.type("\x04");
    EXPECT_EQ(shell.exit_status(), 0);
    EXPECT_EQ(lines_of(read_file(history)), std::vector<std::string>{line});
}

TEST(ShellFromAPipe, PlainLinesNoPromptAndErrorsDoNotEndIt) {
    TvcardRun run = run_tvcard({"shell"}, "status\nbogus\n\n# a comment\nwait 1\nexit\nwait 5\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("KSPROPERTY_TUNER_STATUS at"));
    EXPECT_THAT(run.out, HasSubstr("Waited 1.000 s of virtual time"));
    EXPECT_THAT(run.out, Not(HasSubstr("Waited 5")));
    EXPECT_THAT(run.out, Not(HasSubstr("tvcard [")));
    EXPECT_THAT(run.out, Not(HasSubstr("\x1b")));
    EXPECT_THAT(run.err, HasSubstr("tvcard: unknown command 'bogus'"));
}

TEST(ShellFromAPipe, HelpListsTheShellsCommandsOrGivesACommandsPage) {
    TvcardRun run = run_tvcard({"shell"}, "help\nhelp scan\nhelp sacn\nstatus\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("trace save FILE"));
    EXPECT_THAT(run.out, HasSubstr("Usage: tvcard [global options] scan"));
    EXPECT_THAT(run.err, HasSubstr("tvcard: no help for 'sacn'"));
    EXPECT_THAT(run.out, HasSubstr("KSPROPERTY_TUNER_STATUS at"));
}

TEST(ShellFromAPipe, JsonGivesOneDocumentALineErrorsIncluded) {
    TvcardRun run = run_tvcard({"--json", "shell"}, "status\ntune --channel 99\nwait 1\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> lines = lines_of(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(nlohmann::json::parse(lines[0])["command"], "status");
    nlohmann::json failure = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(failure["line"], "tune --channel 99");
    EXPECT_THAT(failure["error"].get<std::string>(), HasSubstr("not in the US broadcast"));
    EXPECT_EQ(nlohmann::json::parse(lines[2])["waited_100ns"], 10'000'000);
}

// The PLL bytes of each tune from the script's JSON results.
std::vector<nlohmann::json> pll_bytes(const nlohmann::json& doc) {
    std::vector<nlohmann::json> writes;
    for (const nlohmann::json& result : doc["results"])
        if (result["output"]["command"] == "tune")
            writes.push_back(result["output"]["pll_writes"][0]["bytes"]);
    return writes;
}

TEST(SessionCommandsInScripts, TraceSavesOnlyWhatWasRecordedWhileOn) {
    const auto saved = test_directory() / "bus.jsonl";
    const auto script = write_file("trace.tvc", "trace off\n"
                                                "tune --channel 7\n"
                                                "trace on\n"
                                                "tune --channel 9\n"
                                                "trace save " +
                                                    saved.string() + "\n");
    TvcardRun run = run_tvcard({"--json", "run", script.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<nlohmann::json> tuned = pll_bytes(nlohmann::json::parse(run.out));
    ASSERT_EQ(tuned.size(), 2u);

    std::vector<nlohmann::json> to_tuner;
    std::set<std::uint64_t> transactions;
    std::vector<std::uint64_t> referenced;
    for (const std::string& line : lines_of(read_file(saved))) {
        nlohmann::json record = nlohmann::json::parse(line);
        if (record["type"] == "transaction") {
            transactions.insert(record["seq"].get<std::uint64_t>());
            if (record["address"] == 0xC2)
                to_tuner.push_back(record["bytes"]);
        }
        if (record["type"] == "access" && record["transaction"] != 0)
            referenced.push_back(record["transaction"]);
    }
    EXPECT_THAT(to_tuner, ::testing::Contains(tuned[1]));
    EXPECT_THAT(to_tuner, Not(::testing::Contains(tuned[0])));
    // No transaction before "trace on": the boot traffic is not in the file either.
    EXPECT_EQ(to_tuner.size(), 2u);
    ASSERT_FALSE(referenced.empty());
    for (std::uint64_t seq : referenced)
        EXPECT_TRUE(transactions.count(seq)) << "an access names transaction " << seq;
}

TEST(SessionCommandsInScripts, LogOffSilencesTheDriversUntilLogOn) {
    const auto script =
        write_file("log.tvc", "log off\ntune --channel 7\nlog on\ntune --channel 9\n");
    TvcardRun run = run_tvcard({"--debug-level", "0", "run", script.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("TunerSetFrequency(175250000)")));
    EXPECT_THAT(run.err, HasSubstr("TunerSetFrequency(187250000)"));
}

TEST(ShellFromAPipe, AFaultPlanLoadedMidSessionFiresIsListedAndCleared) {
    const auto plan = write_file(
        "nack.json", R"({ "faults": [ { "kind": "i2c_nack", "device": "0xC2", "count": 0 } ] })");
    TvcardRun run = run_tvcard({"shell"}, "tune --channel 7\n"
                                          "faults load " +
                                              plan.string() +
                                              "\n"
                                              "tune --channel 9\n"
                                              "faults\n"
                                              "faults clear\n"
                                              "tune --channel 9\n");
    EXPECT_EQ(run.exit_code, 0) << run.err; // a failed line does not fail the shell
    EXPECT_THAT(run.out, HasSubstr("Armed the fault plan"));
    EXPECT_THAT(run.out, HasSubstr("i2c_nack address of 0xC2"));
    EXPECT_THAT(run.err, HasSubstr("the tuner driver could not tune 187250000 Hz"));
    EXPECT_THAT(run.out, ::testing::ContainsRegex("faults? fired:\n  \\[0\\] i2c_nack"));
    EXPECT_THAT(run.out, HasSubstr("Disarmed the fault plan"));
    // Once cleared, the same tune goes through.
    EXPECT_THAT(run.out, HasSubstr("Tuned 187250000 Hz (187.25 MHz), channel 9"));
    EXPECT_THAT(run.out, HasSubstr("Tuned 175250000 Hz (175.25 MHz), channel 7"));
}

TEST(SessionCommandsOnTheCommandLine, AreRefusedWithTheGlobalOptionToUse) {
    TvcardRun run = run_tvcard({"trace", "on"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr("tvcard: trace is a command of the shell and of scripts"));
    EXPECT_THAT(run.err, HasSubstr("--trace"));

    const auto script = write_file("nested.tvc", "status\nshell\n");
    TvcardRun nested = run_tvcard({"run", script.string()});
    EXPECT_EQ(nested.exit_code, 2);
    EXPECT_THAT(nested.err, HasSubstr(":2: a script cannot start a shell"));
}

} // namespace
