// The shell's line editing without a terminal: the bytes a terminal sends for
// each key, through the key decoder into the editor, and the line and cursor
// that result; recall of earlier lines; what is drawn.
#include "app/tvcard/shell/line_editor.h"
#include "app/tvcard/shell/line_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvcard {
namespace {

struct Typed {
    std::string line;
    std::size_t cursor = 0;
    std::vector<EditEvent> events; // the events other than None and Changed
};

Typed type(LineEditor& editor, const std::string& bytes) {
    KeyDecoder keys;
    Typed typed;
    for (unsigned char byte : bytes) {
        auto key = keys.feed(byte);
        if (!key)
            continue;
        EditEvent event = editor.press(*key);
        if (event != EditEvent::None && event != EditEvent::Changed)
            typed.events.push_back(event);
    }
    typed.line = editor.line();
    typed.cursor = editor.cursor();
    return typed;
}

struct EditCase {
    const char* name;
    std::string bytes;
    std::string line;
    std::size_t cursor;
};

class EditingKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditingKeys, GiveTheLineAndCursor) {
    LineEditor editor(nullptr, nullptr);
    Typed typed = type(editor, GetParam().bytes);
    EXPECT_EQ(typed.line, GetParam().line);
    EXPECT_EQ(typed.cursor, GetParam().cursor);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditingKeys,
    ::testing::Values(
        EditCase{"Plain", "status", "status", 6},
        EditCase{"LeftArrowsThenInsert", "tne\x1b[D\x1b[Du", "tune", 2},
        EditCase{"SS3ArrowsAsSomeTerminalsSendThem", "ab\x1bOD\x1bODX", "Xab", 1},
        EditCase{"CtrlBAndCtrlF", "abc\x02\x02\x06Z", "abZc", 3},
        EditCase{"HomeKeyAndCtrlA", "une\x1b[Ht\x1b[F!\x01>", ">tune!", 1},
        EditCase{"HomeAndEndAsTildeSequences", "b\x1b[1~a\x1b[4~c", "abc", 3},
        EditCase{"BackspaceBothCodes", "statuss\x7f\x08s", "status", 6},
        EditCase{"BackspaceAtStartDoesNothing", "ab\x01\x7f", "ab", 0},
        EditCase{"DeleteUnderCursor", "xstatus\x01\x1b[3~", "status", 0},
        EditCase{"CtrlDDeletesOnANonEmptyLine", "xcaps\x01\x04", "caps", 0},
        EditCase{"CtrlKCutsToTheEnd", "tune --channel 7\x01\x1b[C\x1b[C\x1b[C\x1b[C\x0b", "tune",
                 4},
        EditCase{"CtrlUCutsToTheStart", "garbage status\x1b[D\x1b[D\x15", "us", 0},
        EditCase{"CtrlWCutsTheWordBefore", "tune --mode atsc\x17\x17tv", "tune tv", 7},
        EditCase{"CtrlWTakesTheBlanksBeforeTheWordToo", "mode   \x17", "", 0},
        EditCase{"CtrlArrowsMoveByWords", "tune --channel 7\x1b[1;5D\x1b[1;5DX",
                 "tune X--channel 7", 6},
        EditCase{"AltBAndAltF",
                 "one two\x1b"
                 "b\x1b"
                 "b\x1b"
                 "f!",
                 "one! two", 4},
        EditCase{"UnknownSequencesAreSwallowed", "a\x1b[15~\x1b[200~b", "ab", 2},
        EditCase{"Utf8CharacterMovesAsOne", "\xc3\xa9t\x1b[D\x1b[D\x7f", "\xc3\xa9t", 0},
        EditCase{"CtrlCDropsTheLine", "bogus\x03tune", "tune", 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineEditorEnds, EnterAcceptsAndCtrlDEndsOnlyAnEmptyLine) {
    LineEditor editor(nullptr, nullptr);
    Typed typed = type(editor, "caps\r");
    EXPECT_EQ(typed.line, "caps");
    EXPECT_EQ(typed.events, std::vector<EditEvent>{EditEvent::Accepted});

    editor.reset();
    typed = type(editor, "x\x03\x04");
    EXPECT_EQ(typed.events,
              (std::vector<EditEvent>{EditEvent::Interrupted, EditEvent::EndOfInput}));
}

TEST(KeyDecoderSplitReads, ASequenceSplitOverBytesGivesOneKey) {
    KeyDecoder keys;
    EXPECT_FALSE(keys.feed(0x1b));
    EXPECT_FALSE(keys.feed('['));
    EXPECT_FALSE(keys.feed('3'));
    EXPECT_EQ(keys.feed('~'), (Key{KeyKind::Delete, 0}));
    EXPECT_EQ(keys.feed('q'), (Key{KeyKind::Char, 'q'}));
}

History history_of(std::initializer_list<const char*> lines) {
    History history;
    for (const char* line : lines)
        history.add(line);
    return history;
}

TEST(Recall, UpWalksBackDownComesForwardToTheLineBeingTyped) {
    History history = history_of({"status", "tune --channel 7", "regs"});
    LineEditor editor(&history, nullptr);
    EXPECT_EQ(type(editor, "wa").line, "wa");
    EXPECT_EQ(type(editor, "\x1b[A").line, "regs");
    EXPECT_EQ(type(editor, "\x1b[A\x1b[A").line, "status");
    Typed oldest = type(editor, "\x1b[A");
    EXPECT_EQ(oldest.line, "status");
    EXPECT_EQ(oldest.events, std::vector<EditEvent>{EditEvent::Bell});
    EXPECT_EQ(type(editor, "\x1b[B").line, "tune --channel 7");
    EXPECT_EQ(type(editor, "\x10\x0e\x0e\x0e").line,
              "wa"); // Ctrl-P, then Ctrl-N down past the newest
    EXPECT_EQ(editor.cursor(), 2u);
    EXPECT_EQ(type(editor, "\x1b[B").events, std::vector<EditEvent>{EditEvent::Bell});
}

TEST(Recall, ARecalledLineCanBeEditedAndAFreshLineStartsAtTheNewest) {
    History history = history_of({"tune --channel 7"});
    LineEditor editor(&history, nullptr);
    EXPECT_EQ(type(editor, "\x1b[A\x7f"
                           "9\r")
                  .line,
              "tune --channel 9");
    history.add(editor.line());
    editor.reset();
    EXPECT_EQ(type(editor, "\x1b[A").line, "tune --channel 9");
    EXPECT_EQ(type(editor, "\x1b[A").line, "tune --channel 7");
}

TEST(HistoryList, KeepsNoBlankOrRepeatedLineAndDropsTheOldestPastItsBound) {
    History history(3);
    EXPECT_TRUE(history.add("a"));
    EXPECT_FALSE(history.add("   "));
    EXPECT_FALSE(history.add("a "));
    EXPECT_TRUE(history.add("b"));
    EXPECT_TRUE(history.add("a"));
    EXPECT_TRUE(history.add("c"));
    EXPECT_EQ(history.entries(), (std::vector<std::string>{"b", "a", "c"}));
}

// A completer that offers fixed words for whatever is typed after the last blank.
Completer offering(std::vector<std::string> words) {
    return [words](const std::string& line, std::size_t cursor) {
        std::size_t start = line.rfind(' ', cursor == 0 ? 0 : cursor - 1);
        start = start == std::string::npos ? 0 : start + 1;
        Completion c{start, {}};
        for (const std::string& w : words)
            if (w.compare(0, cursor - start, line, start, cursor - start) == 0)
                c.candidates.push_back(w);
        return c;
    };
}

struct TabCase {
    const char* name;
    std::vector<std::string> words;
    std::string bytes;
    std::string line;
    std::vector<EditEvent> events;
    std::vector<std::string> shown;
};

class TabCompletion : public ::testing::TestWithParam<TabCase> {};

TEST_P(TabCompletion, FillsInOrShowsTheCandidates) {
    const TabCase& c = GetParam();
    LineEditor editor(nullptr, offering(c.words));
    Typed typed = type(editor, c.bytes);
    EXPECT_EQ(typed.line, c.line);
    EXPECT_EQ(typed.cursor, typed.line.size());
    EXPECT_EQ(typed.events, c.events);
    if (!c.shown.empty()) {
        EXPECT_EQ(editor.completions(), c.shown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tab, TabCompletion,
    ::testing::Values(
        TabCase{"OneCandidateAndASpace", {"status", "scan"}, "st\t", "status ", {}, {}},
        TabCase{
            "SharedPartFirst", {"tuner", "tunes", "trace"}, "mode tu\tr\t", "mode tuner ", {}, {}},
        TabCase{"NothingSharedShowsThem",
                {"scan", "status"},
                "s\t",
                "s",
                {EditEvent::ShowCompletions},
                {"scan", "status"}},
        TabCase{"AFolderTakesNoSpace", {"logs/"}, "l\t", "logs/", {}, {}},
        TabCase{"NoCandidateRings", {"status"}, "x\t", "x", {EditEvent::Bell}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderLine, DrawsPromptAndLineAndPutsTheCursorInPlace) {
    EXPECT_EQ(render_line("> ", "tune", 2, 80), "\r> tune\x1b[0K\r\x1b[4C");
    EXPECT_EQ(render_line("", "", 0, 80), "\r\x1b[0K\r");
}

TEST(RenderLine, ALineWiderThanTheTerminalScrollsToKeepTheCursorInSight) {
    // 10 columns: 2 for the prompt, 1 kept free, 7 for the line.
    const std::string line = "abcdefghijklmnop";
    EXPECT_EQ(render_line("> ", line, line.size(), 10), "\r> klmnop\x1b[0K\r\x1b[8C");
    EXPECT_EQ(render_line("> ", line, 0, 10), "\r> abcdefg\x1b[0K\r\x1b[2C");
}

TEST(RenderCompletions, ColumnsDownThenAcross) {
    EXPECT_EQ(render_completions({"aa", "bb", "cc"}, 8), "\r\naa  cc\r\nbb\r\n");
}

} // namespace
} // namespace tvcard
