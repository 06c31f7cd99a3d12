// tvcard's option conventions, as its parser reads what people type: every
// option of every help page as --option=value too, "--" ending the options,
// value words in any case, "did you mean" for a misspelt command or option,
// and the limits named in the messages.
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/commands.h"
#include "app/tvcard/help/help_model.h"
#include "app/tvcard/help/help_syntax.h"
#include "app/tvcard/help/help_text.h"
#include "app/tvcard/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using tvcard::UsageError;

// What a command line makes of the words, or the message it refuses them with.
std::string outcome(const std::vector<std::string>& words) {
    try {
        tvcard::parse_command(words);
        return "ok";
    } catch (const UsageError& error) {
        return error.what();
    }
}

// A value each placeholder of the pages takes.
std::string sample(const tvcard::help::ValueSpec& value) {
    using tvcard::help::ValueKind;
    switch (value.kind) {
    case ValueKind::Words:
        return value.words.back();
    case ValueKind::Channel:
        return "14";
    case ValueKind::File:
        return "out" + (value.extension.empty() ? std::string(".svg") : value.extension);
    case ValueKind::Command:
        return "tune";
    case ValueKind::Topic:
        return "air";
    case ValueKind::Free:
        break;
    }
    if (value.placeholder == "SECONDS")
        return "2";
    if (value.placeholder == "COUNT")
        return "3";
    return "61.25MHz";
}

// The smallest line the command takes, that the option is added to.
std::vector<std::string> base_line(const std::string& command) {
    if (command == "tune")
        return {"tune", "--channel", "3"};
    if (command == "watch")
        return {"watch", "1", "--channel", "3"};
    return {command};
}

// The parser works out only the named command's syntax; it must be the one
// completion reads off the pages.
TEST(OptionConventions, TheParserFindsEachCommandsSyntaxAsThePagesGiveIt) {
    for (const tvcard::help::CommandSyntax& syntax : tvcard::help::command_syntaxes()) {
        SCOPED_TRACE(syntax.name);
        const tvcard::help::CommandSyntax* found = tvcard::help::find_command_syntax(syntax.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(*found, syntax);
        EXPECT_EQ(tvcard::help::find_command_syntax(syntax.name), found) << "not kept";
    }
    EXPECT_EQ(tvcard::help::find_command_syntax("tunes"), nullptr);
    EXPECT_EQ(tvcard::help::find_command_syntax(""), nullptr);
}

TEST(OptionConventions, EveryOptionOfEveryPageTakesItsValueAfterAnEqualsSign) {
    std::size_t checked = 0;
    for (const tvcard::help::CommandSyntax& command : tvcard::help::command_syntaxes()) {
        for (const tvcard::help::OptionSyntax& option : command.options) {
            if (!option.value)
                continue;
            const std::string name = option.names.front();
            if ((command.name == "tune" || command.name == "watch") && name == "--channel")
                continue; // the base line has it
            std::vector<std::string> apart = base_line(command.name);
            std::vector<std::string> joined = apart;
            apart.push_back(name);
            apart.push_back(sample(*option.value));
            joined.push_back(name + "=" + sample(*option.value));
            EXPECT_EQ(outcome(joined), outcome(apart)) << tvcard::command_text(joined);
            EXPECT_EQ(outcome(apart), "ok") << tvcard::command_text(apart);
            ++checked;
        }
    }
    EXPECT_GT(checked, 10u); // the pages were read at all
}

TEST(OptionConventions, ValuesAreTheSameWithTheEqualsSignAndInAnyCase) {
    auto tune = std::get<tvcard::TuneCommand>(tvcard::parse_command(
        {"tune", "--channel=27", "--mode=ATSC", "--input", "Inside", "--wait=1"}));
    EXPECT_EQ(tune.channel, 27u);
    EXPECT_EQ(tune.mode, tvcard::TunerModeChoice::Atsc);
    EXPECT_EQ(tune.input, tvcard::InputChoice::Inside);
    auto mode = std::get<tvcard::ModeCommand>(tvcard::parse_command({"mode", "ATSC"}));
    EXPECT_EQ(mode.mode, tvcard::TunerModeChoice::Atsc);
    auto input = std::get<tvcard::InputCommand>(tvcard::parse_command({"input", "INSIDE"}));
    EXPECT_EQ(input.input, tvcard::InputChoice::Inside);
    auto route = std::get<tvcard::RouteCommand>(
        tvcard::parse_command({"route", "--video=SVideo", "--audio", "MUTE"}));
    EXPECT_EQ(route.video, tvcard::VideoChoice::SVideo);
    EXPECT_EQ(route.audio, tvcard::AudioChoice::Mute);
    auto scan = std::get<tvcard::ScanCommand>(
        tvcard::parse_command({"scan", "--mode=TV", "--first=14", "--last=20", "--progress"}));
    EXPECT_EQ(scan.mode, tvcard::TunerModeChoice::Tv);
    EXPECT_EQ(scan.first, 14u);
    EXPECT_EQ(scan.last, 20u);
    EXPECT_TRUE(scan.progress);
    // A file name keeps its case; a value after an option may start with a dash.
    auto graph =
        std::get<tvcard::GraphCommand>(tvcard::parse_command({"graph", "--dot", "-G.dot"}));
    EXPECT_EQ(graph.dot_file, "-G.dot");
}

TEST(OptionConventions, WatchCountsPollsAndTunesFirst) {
    auto watch = std::get<tvcard::WatchCommand>(tvcard::parse_command(
        {"watch", "-c", "4", "--channel", "27", "--mode", "atsc", "--input", "outside"}));
    EXPECT_EQ(watch.count, 4u);
    ASSERT_TRUE(watch.tune_first);
    EXPECT_EQ(watch.tune_first->frequency, 549'250'000u);
    EXPECT_EQ(watch.tune_first->mode, tvcard::TunerModeChoice::Atsc);
    watch = std::get<tvcard::WatchCommand>(
        tvcard::parse_command({"watch", "2", "503.25MHz", "--count=8"}));
    EXPECT_EQ(watch.duration, 2 * hk::kSecond);
    EXPECT_EQ(watch.count, 8u);
    EXPECT_EQ(watch.tune_first->frequency, 503'250'000u);
    EXPECT_FALSE(std::get<tvcard::WatchCommand>(tvcard::parse_command({"watch", "1"})).tune_first);
}

TEST(OptionConventions, TwoDashesEndTheOptions) {
    auto run = std::get<tvcard::RunCommand>(tvcard::parse_command({"run", "--", "-odd.txt"}));
    EXPECT_EQ(run.script, "-odd.txt");
    // On tvcard's own line: the global options end there too.
    tvcard::CommandLine line = tvcard::parse_command_line({"--json", "--", "run", "--csv"});
    EXPECT_TRUE(line.options.json);
    EXPECT_FALSE(line.options.csv);
    run = std::get<tvcard::RunCommand>(tvcard::parse_command(line.command));
    EXPECT_EQ(run.script, "--csv");
    // After them a word is an argument, however it looks.
    EXPECT_EQ(outcome({"tune", "--", "61.25MHz"}), "ok");
    EXPECT_THAT(outcome({"tune", "--", "--channel"}), HasSubstr("'--channel' is not a frequency"));
    // Before the command, the word after them is its name as it stands.
    EXPECT_EQ(outcome({"--", "info"}), "ok");
    EXPECT_EQ(outcome({"--", "--"}), "unknown command '--'");
    EXPECT_EQ(outcome({"--", "--", "#", "a#", "a"}), "unknown command '--'");
    EXPECT_EQ(outcome({"--", "-x"}), "unknown command '-x'");
    EXPECT_TRUE(tvcard::parse_command_line({"-V"}).options.version);
    EXPECT_TRUE(tvcard::parse_command_line({"info", "--version"}).options.version);
}

TEST(OptionConventions, AMisspeltNameGetsTheNearestOneOrTwo) {
    struct Case {
        std::vector<std::string> words;
        const char* message;
        const char* hint; // "" for no suggestion at all
    };
    const Case cases[] = {
        {{"tun"}, "unknown command 'tun'", "Did you mean 'tune' or 'run'?"},
        {{"sacn"}, "unknown command 'sacn'", "Did you mean 'scan'?"},
        {{"stauts"}, "unknown command 'stauts'", "Did you mean 'status'?"},
        {{"tune", "--chanel", "3"},
         "unknown option '--chanel' for tune",
         "Did you mean '--channel'?"},
        {{"scan", "--frist=3"}, "unknown argument '--frist' for scan", "Did you mean '--first'?"},
        {{"watch", "1", "--evrey", "1"},
         "unknown option '--evrey' for watch",
         "Did you mean '--every'?"},
        {{"--jsno", "info"}, "unknown option '--jsno'", "Did you mean '--json'?"},
        {{"info", "--jsn"}, "unknown argument '--jsn' for info", "Did you mean '--json'?"},
        {{"xyzzy"}, "unknown command 'xyzzy'", ""},
    };
    for (const Case& c : cases) {
        try {
            tvcard::parse_command(c.words);
            ADD_FAILURE() << "accepted " << tvcard::command_text(c.words);
        } catch (const UsageError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
            if (*c.hint)
                EXPECT_THAT(error.hint(), HasSubstr(c.hint)) << error.hint();
            else
                EXPECT_THAT(error.hint(), ::testing::Not(HasSubstr("Did you mean")))
                    << error.hint();
        }
    }
}

TEST(OptionConventions, MessagesNameTheLimits) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> named; // in the message or its hint
    };
    const Case cases[] = {
        {{"watch", "100000"}, {"longest span allowed", "86400"}},
        {{"wait", "2000000s"}, {"longest span allowed", "86400"}},
        {{"watch", "--count", "0"}, {"from 1 to 345600"}},
        {{"tune", "--channel", "70"}, {"from 2 to 69"}},
    };
    for (const Case& c : cases) {
        try {
            tvcard::parse_command(c.words);
            ADD_FAILURE() << "accepted " << tvcard::command_text(c.words);
        } catch (const UsageError& error) {
            const std::string all = std::string(error.what()) + "\n" + error.hint();
            for (const std::string& text : c.named)
                EXPECT_THAT(all, HasSubstr(text)) << tvcard::command_text(c.words);
        }
    }
    try {
        tvcard::parse_command_line({"--debug-level", "x", "info"});
        ADD_FAILURE() << "accepted --debug-level x";
    } catch (const UsageError& error) {
        for (const char* level : {"-1 nothing", "0 trace", "1 also", "2 also"})
            EXPECT_THAT(error.hint(), HasSubstr(level));
    }
}

} // namespace

// A command told on a topic's page (registry export) has its synopsis written
// three times: for completion, in the topic's prose and in the parser's hint.
// They say the same, and what completion offers parses.
TEST(TopicCommands, TheTopicTheParserAndCompletionAgreeOnTheSyntax) {
    using namespace tvcard::help;
    ASSERT_FALSE(topic_command_pages().empty());
    for (std::size_t i = 0; i < topic_command_pages().size(); ++i) {
        const CommandPage& page = topic_command_pages()[i];
        const CommandSyntax& syntax = topic_command_syntaxes()[i];
        SCOPED_TRACE(page.synopsis);
        const TopicPage* topic = find_topic_page(page.name);
        ASSERT_NE(topic, nullptr);
        std::string prose; // the topic's text on one line
        for (char c : tvcard::topic_help_text(*topic))
            if (c != '\n' || (!prose.empty() && prose.back() != ' '))
                prose += c == '\n' ? ' ' : c;
        for (std::size_t at; (at = prose.find("  ")) != std::string::npos;)
            prose.erase(at, 1);
        EXPECT_THAT(prose, HasSubstr("tvcard " + std::string(page.synopsis)));
        try {
            tvcard::parse_command({std::string(page.name)});
            ADD_FAILURE() << "parsed without its arguments";
        } catch (const UsageError& error) {
            EXPECT_THAT(error.hint(), HasSubstr(std::string(page.synopsis)));
        }
        // Every option, then a value for every argument place.
        std::vector<std::string> line{syntax.name};
        for (const auto& place : syntax.arguments) {
            line.push_back(sample(place.front()));
            if (line.size() == 2)
                for (const OptionSyntax& option : syntax.options)
                    line.push_back(option.names.front());
        }
        EXPECT_EQ(outcome(line), "ok") << tvcard::command_text(line);
    }
}
