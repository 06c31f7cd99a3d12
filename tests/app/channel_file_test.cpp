// Channel files read back whichever tool wrote them: dvbv5 sections with or
// without tvcard's comments, zap lines; centre frequencies map to the plan's
// channels, and a bad entry names its line.
#include "app/tvcard/cli_error.h"
#include "app/tvcard/commands/channel_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using tvcard::ChannelFileEntry;
using tvcard::ChannelFileFormat;

struct ReadCase {
    const char* name;
    std::string text;
    std::string station;
    unsigned channel;
    card::Modulation modulation;
    card::Connector connector;
};

class ChannelFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ChannelFileRead, FindsTheStationsChannelModulationAndInput) {
    const ReadCase& c = GetParam();
    auto entries = tvcard::parse_channel_file(c.text, "test.conf");
    const ChannelFileEntry& e = tvcard::find_channel_entry(entries, c.station, "test.conf");
    EXPECT_EQ(e.channel, c.channel);
    EXPECT_EQ(e.modulation, c.modulation);
    EXPECT_EQ(e.connector, c.connector);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChannelFileRead,
    ::testing::Values(
        ReadCase{"Dvbv5AsOtherToolsWriteIt",
                 "[PBS HD]\n\tDELIVERY_SYSTEM = DVBC/ANNEX_B\n\tFREQUENCY = 479000000\n"
                 "\tMODULATION = QAM/256\n\tINVERSION = AUTO\n\n[Other]\n\tFREQUENCY = 57000000\n",
                 "pbs hd", 15, card::Modulation::Qam256, card::Connector::Outside},
        ReadCase{"Dvbv5WithoutModulationIsVsb", "[Other]\n\tFREQUENCY = 57000000\n", "Other", 2,
                 card::Modulation::Vsb8, card::Connector::Outside},
        ReadCase{"Dvbv5WithTvcardsInput",
                 "[CABLE-4]\n\t# tvcard input inside\n\tDELIVERY_SYSTEM = ANALOG\n"
                 "\tFREQUENCY = 67250000\n",
                 "CABLE-4", 4, card::Modulation::Analog, card::Connector::Inside},
        ReadCase{"ZapLine", "# made by hand\nKDDD-DT:551000000:8VSB:0:0:0\n", "KDDD-DT", 27,
                 card::Modulation::Vsb8, card::Connector::Outside},
        ReadCase{"ZapQam", "Cable:635000000:QAM_64:49:52:3\n", "Cable", 41, card::Modulation::Qam64,
                 card::Connector::Outside}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChannelFileWrite, ReadsBackWhatItWroteInBothForms) {
    std::vector<ChannelFileEntry> entries = {
        {"KCCC-DT", 14, 471250000, card::Modulation::Vsb8, card::Connector::Outside},
        {"CABLE-33", 33, 585250000, card::Modulation::Qam256, card::Connector::Inside}};
    for (ChannelFileFormat format : {ChannelFileFormat::Dvbv5, ChannelFileFormat::Zap}) {
        auto back = tvcard::parse_channel_file(tvcard::channel_file_text(entries, format), "f");
        ASSERT_EQ(back.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(back[i].name, entries[i].name);
            EXPECT_EQ(back[i].channel, entries[i].channel);
            EXPECT_EQ(back[i].frequency, entries[i].frequency);
            EXPECT_EQ(back[i].modulation, entries[i].modulation);
        }
    }
    EXPECT_EQ(tvcard::channel_file_text(entries, ChannelFileFormat::Zap),
              "KCCC-DT:473000000:8VSB:0:0:0\nCABLE-33:587000000:QAM_256:0:0:0\n");
}

struct BadCase {
    const char* name;
    std::string text;
    std::string message;
};

class ChannelFileBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(ChannelFileBad, NamesTheLine) {
    try {
        tvcard::parse_channel_file(GetParam().text, "bad.conf");
        ADD_FAILURE() << "read without complaint";
    } catch (const tvcard::UsageError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChannelFileBad,
    ::testing::Values(
        BadCase{"NoFrequency", "[A]\n\tMODULATION = VSB/8\n", "line 1: [A] has no FREQUENCY"},
        BadCase{"OffThePlan", "[A]\n\tFREQUENCY = 20000000\n", "is on no channel of the plan"},
        BadCase{"UnknownModulation", "[A]\n\tFREQUENCY = 57000000\n\tMODULATION = PSK/8\n",
                "MODULATION tvcard does not know: PSK/8"},
        BadCase{"KeyOutsideASection", "FREQUENCY = 57000000\n[A]\n", "line 1: expected [NAME]"},
        BadCase{"ZapWithTooFewFields", "A:57000000\n", "line 1: expected NAME:FREQUENCY"},
        BadCase{"ZapNotANumber", "A:many:8VSB\n", "'many' is not a frequency"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
