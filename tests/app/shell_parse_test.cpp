// The session's own commands as the shell and scripts read them, and the
// shell's prompt.
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/commands.h"
#include "app/tvcard/shell/shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tvcard {
namespace {

TEST(SessionCommands, TraceLogAndFaultsTakeTheirActions) {
    auto show = std::get<TraceCommand>(parse_command({"trace"}));
    EXPECT_EQ(show.action, TraceCommand::Action::Show);
    EXPECT_EQ(std::get<TraceCommand>(parse_command({"trace", "off"})).action,
              TraceCommand::Action::Off);
    auto save = std::get<TraceCommand>(parse_command({"trace", "save", "bus.vcd"}));
    EXPECT_EQ(save.action, TraceCommand::Action::Save);
    EXPECT_EQ(save.file, "bus.vcd");

    EXPECT_EQ(std::get<LogCommand>(parse_command({"log"})).on, std::nullopt);
    EXPECT_EQ(std::get<LogCommand>(parse_command({"log", "off"})).on, false);
    EXPECT_EQ(std::get<LogCommand>(parse_command({"log", "on"})).on, true);
    for (const auto& [word, level] :
         {std::pair{"-1", -1}, std::pair{"0", 0}, std::pair{"1", 1}, std::pair{"2", 2}}) {
        LogCommand log = std::get<LogCommand>(parse_command({"log", word}));
        EXPECT_EQ(log.level, level) << word;
        EXPECT_EQ(log.on, std::nullopt) << word;
    }
    EXPECT_EQ(std::get<LogCommand>(parse_command({"log", "on"})).level, std::nullopt);

    auto load = std::get<FaultsCommand>(parse_command({"faults", "load", "plan.json"}));
    EXPECT_EQ(load.action, FaultsCommand::Action::Load);
    EXPECT_EQ(load.file, "plan.json");
    EXPECT_EQ(std::get<FaultsCommand>(parse_command({"faults", "clear"})).action,
              FaultsCommand::Action::Clear);
    EXPECT_EQ(std::get<FaultsCommand>(parse_command({"faults"})).action,
              FaultsCommand::Action::List);

    EXPECT_TRUE(std::holds_alternative<ShellCommand>(parse_command({"shell"})));
    EXPECT_TRUE(is_session_command(parse_command({"log", "on"})));
    EXPECT_FALSE(is_session_command(parse_command({"shell"})));
    EXPECT_FALSE(is_session_command(parse_command({"status"})));
}

TEST(SessionCommands, MistakesSayHowToWriteThem) {
    struct Case {
        std::vector<std::string> words;
        const char* message;
        const char* hint;
    };
    const Case cases[] = {
        {{"trace", "save"}, "trace save needs one FILE", "trace [on|off|save"},
        {{"trace", "start"}, "unknown trace action 'start'", "trace [on|off|save"},
        {{"trace", "on", "now"}, "trace on takes no more arguments", "trace [on|off|save"},
        {{"log", "loud"},
         "log takes on, off or a level -1, 0, 1 or 2, not 'loud'",
         "log [on|off|LEVEL]"},
        {{"log", "01"}, "log takes on, off or a level -1, 0, 1 or 2, not '01'", "-1 (the drivers"},
        {{"log", "on", "1"}, "log takes one value, on, off or a level", "log [on|off|LEVEL]"},
        {{"faults", "load"}, "faults load needs one FILE.json", "faults [load FILE.json|clear]"},
        {{"faults", "reset"}, "unknown faults action 'reset'", "faults [load"},
        {{"shell", "now"}, "shell takes no arguments", "tvcard [global options] shell"},
    };
    for (const Case& c : cases) {
        try {
            parse_command(c.words);
            ADD_FAILURE() << command_text(c.words) << " was taken";
        } catch (const UsageError& error) {
            EXPECT_STREQ(error.what(), c.message);
            EXPECT_THAT(error.hint(), ::testing::HasSubstr(c.hint));
        }
    }
}

TEST(ShellPrompt, ShowsTheModeAndTheVirtualTimeInTenths) {
    EXPECT_EQ(shell_prompt(KSPROPERTY_TUNER_MODE_ATSC, 123 * hk::kSecond / 10 + 99),
              "tvcard [atsc 12.3s]> ");
    EXPECT_EQ(shell_prompt(KSPROPERTY_TUNER_MODE_TV, 0), "tvcard [tv 0.0s]> ");
    EXPECT_EQ(shell_prompt(std::nullopt, 2 * hk::kSecond), "tvcard [2.0s]> ");
    EXPECT_EQ(shell_prompt(ULONG{4}, 0), "tvcard [mode 4 0.0s]> ");
}

} // namespace
} // namespace tvcard
