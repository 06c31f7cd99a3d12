// The start and restart programs, each compared write by write, pause by pause
// and priority change by priority change with its table.
#include "tests/demod/demod_fixture.h"

#include <functional>

namespace demodtest {
namespace {

using Lines = std::vector<std::string>;

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Lines kCoefTable = {"08: 02 F3 00 F2 02 4D 02 79 00 1B 03 E7 01 FE 01 CB"};
const Lines kCochannelSet = {"08: 02 B9", "0A: 01 05", "0C: 01 8A", "0E: 01 3B", "10: 03 9B",
                             "12: 00 5B", "14: 02 0A", "16: 02 3C", "18: 0C"};
const Lines kSetup = {"47: F0", "48: 01", "49: 04", "4A: 00 1E"};
const Lines kFirstStep = {"19: 61 A8", "1B: 00 64", "1D: 61 A8", "1F: 00 64"};
const Lines kSecondStep = {"19: 09 C4", "1B: 00 0A", "1D: 09 C4", "1F: 00 0A"};

// Steps 1 to 18 of the 8VSB programs.
Lines vsb_beginning(bool cochannel, bool setup, bool table) {
    Lines lines = {"86: 01", "86: 00", "00: 01",
                   "01: 13", "02: 45", cochannel ? "03: 18 00" : "03: 20 58",
                   "07: C0"};
    if (cochannel)
        lines = lines + kCochannelSet;
    else if (table)
        lines = lines + kCoefTable;
    lines = lines + Lines{"21: 00 4A C0 10 9C", "41: 00", "45: 00 80"};
    if (setup)
        lines = lines + kSetup;
    return lines +
           Lines{"84: 01", "5C: 0B", "D1: FF", "E0: 7E 00 00 03 A5 00 0A", "5D: 06", "5D: 00"};
}

Lines equal_restart(std::string high_low, std::string final, bool moving, bool setup, bool table) {
    Lines lines =
        vsb_beginning(false, setup, table) + Lines{"priority 16"} + kFirstStep + Lines{"pause 5"} +
        kSecondStep +
        Lines{"pause 5",   "19: 04 00", "1B: 00 01", "1D: 01 00",       "1F: 00 00", "priority 8",
              "pause 5",   "44: 10",    "51: 2B",    "52: 06 00",       "50: 93",    "4C: 00 80",
              "4E: 00 00", "40: EC",    "pause 5",   "42: " + high_low, "40: EC",    "pause 5"};
    if (moving)
        lines = lines + Lines{"4C: 00 80", "4E: 00 01"};
    lines = lines + Lines{"40: E9", "pause 5", "40: " + final};
    if (moving)
        lines = lines + Lines{"1D: 00 00", "1F: 00 00"};
    return lines;
}

Lines cochannel_restart(std::string high_low, bool setup) {
    return vsb_beginning(true, setup, false) + Lines{"priority 16"} + kFirstStep +
           Lines{"pause 3"} + kSecondStep +
           Lines{"priority 8", "pause 1",   "44: 10",          "51: 28",    "52: 06 00",
                 "50: 93",     "4C: 00 80", "4E: 00 00",       "40: EC",    "pause 1",
                 "42: 26 C0",  "40: EC",    "pause 5",         "19: 04 00", "1B: 00 01",
                 "pause 5",    "4C: 00 20", "42: " + high_low, "40: EB"};
}

Lines static_restart(std::string high_low, std::string final, bool table) {
    return vsb_beginning(false, false, table) + Lines{"priority 16"} + kFirstStep +
           Lines{"priority 8", "pause 3",   "44: 00",    "51: 28",     "52: 06 00",
                 "50: 93",     "4C: 00 80", "4E: 00 00", "40: EC",     "pause 1",
                 "42: 26 C0",  "40: EC",    "pause 3",   "priority 16"} +
           kSecondStep +
           Lines{"priority 8", "pause 10", "4C: 00 20", "42: " + high_low, "40: " + final};
}

Lines dynamic_restart(std::string high_low, std::string final, bool table) {
    return vsb_beginning(false, false, table) + Lines{"priority 16"} + kFirstStep +
           Lines{"pause 3"} + kSecondStep +
           Lines{"priority 8",   "pause 3",  "44: 00",  "51: 2B",          "52: 06 00",
                 "50: 93",       "40: EC",   "pause 5", "42: " + high_low, "40: EC",
                 "pause 5",      "40: EB",   "pause 5", "4C: 00 80",       "4E: 00 00",
                 "40: " + final, "1F: 00 00"};
}

// The two QAM programs share one list; q256 picks the 256-QAM values.
Lines qam_program(bool q256) {
    Lines lines = {"86: 01",
                   "86: 00",
                   "00: 01",
                   q256 ? "01: 01" : "01: 00",
                   "02: 45",
                   q256 ? "03: 1B 00" : "03: 22 00",
                   "07: 00",
                   "18: 80",
                   "19: 00 00",
                   "1B: 00 00",
                   "1D: 00 00",
                   "1F: 00 00",
                   q256 ? "21: 00 4F 8A CA DD" : "21: 00 4B 09 89 C4",
                   "40: 04",
                   "41: 07",
                   "44: 08",
                   "45: 04 00",
                   "4C: 00 80",
                   "4E: 00 01",
                   "5D: 06",
                   "5D: 01",
                   q256 ? "51: 18" : "51: 1C",
                   "52: 06 00",
                   "50: 8F",
                   "84: 01",
                   "5C: 0B",
                   q256 ? "90: 02" : "90: 03",
                   "A0: 00",
                   "A1: 0A",
                   "A2: 35",
                   "A4: 00 12",
                   "B0: 00",
                   "B1: 32",
                   "B2: 84",
                   q256 ? "C0: 00" : "C0: 04",
                   "D0: 06",
                   "D1: FF",
                   "E0: 71",
                   "E1: 00",
                   "E3: 03",
                   "E4: A5",
                   "E5: 00 0A",
                   "pause 1"};
    if (q256)
        lines = lines + Lines{"priority 16", "19: 61 A8", "1B: 00 64", "priority 8"};
    else
        lines = lines + Lines{"19: 61 A8", "1B: 00 64"};
    lines = lines + Lines{"pause 3",   "40: C4",  "pause 1",     q256 ? "42: 46 00" : "42: 36 00",
                          "40: C4",    "pause 3", "priority 16", "19: 09 C4",
                          "1B: 00 0A", "pause 7", "19: 04 C4",   "1B: 00 04",
                          "priority 8"};
    if (q256)
        return lines + Lines{"pause 7", "40: E0",    "pause 1", "40: E1",
                             "pause 5", "42: 36 00", "40: E3",  "57: 38"};
    return lines + Lines{"pause 1", "40: C0", "pause 5", "40: D3"};
}

struct ProgramCase {
    const char* name;
    std::function<void(TunerDeviceExtension*)> run;
    Lines expected;
    int pauseTotalMs;
    const char* message; // what the program prints, "" for nothing
};

class StartProgramTest : public DemodTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(StartProgramTest, WritesItsTableInOrder) {
    const ProgramCase& c = GetParam();
    SetUpLibrary();
    hk::VirtualTime start = hk::now();

    c.run(ext);

    EXPECT_EQ(program_trace(), c.expected);
    EXPECT_EQ(hk::now() - start, c.pauseTotalMs * hk::kMillisecond);
    EXPECT_EQ(hk::debug_text(), c.message);
    EXPECT_EQ(hk::current_thread_priority(), 8);
    // The programs never read the chip.
    EXPECT_TRUE(events_of(EventKind::Read).empty());
    for (const Event& e : events_of(EventKind::Write))
        EXPECT_EQ(e.address, 0x14);
}

NxtChannel unusedChannel;

INSTANTIATE_TEST_SUITE_P(
    Programs, StartProgramTest,
    ::testing::Values(
        ProgramCase{"EqualSearch", [](auto* e) { EqualReStart(e, 0x24, 0xDB, 0xE9, 0, 1, 0); },
                    equal_restart("24 DB", "E9", false, true, false), 30,
                    "plimtor: EqualReStart()\n"},
        ProgramCase{
            "EqualMovingWithTable", [](auto* e) { EqualReStart(e, 0x39, 0x24, 0xE9, 1, 0, 1); },
            equal_restart("39 24", "E9", true, false, true), 30, "plimtor: EqualReStart()\n"},
        ProgramCase{"EqualBare", [](auto* e) { EqualReStart(e, 0x22, 0x5B, 0xE9, 0, 0, 0); },
                    equal_restart("22 5B", "E9", false, false, false), 30,
                    "plimtor: EqualReStart()\n"},
        ProgramCase{"CochannelSearch", [](auto* e) { cochannelReStart(e, 0x12, 0x40, 1); },
                    cochannel_restart("12 40", true), 15, "plimtor: cochannelReStart()\n"},
        ProgramCase{"CochannelDirect", [](auto* e) { cochannelReStart(e, 0x22, 0x49, 0); },
                    cochannel_restart("22 49", false), 15, "plimtor: cochannelReStart()\n"},
        ProgramCase{"Static", [](auto* e) { staticReStart(e, 0x24, 0x89, 0xEB, 0); },
                    static_restart("24 89", "EB", false), 17, ""},
        ProgramCase{"StaticWithTable", [](auto* e) { staticReStart(e, 0x24, 0x89, 0xEB, 1); },
                    static_restart("24 89", "EB", true), 17, ""},
        ProgramCase{"Dynamic", [](auto* e) { dynamicReStart(e, 0x3B, 0x49, 0xEB, 0); },
                    dynamic_restart("3B 49", "EB", false), 21, ""},
        ProgramCase{"DynamicWithTable", [](auto* e) { dynamicReStart(e, 0x3B, 0x49, 0xEB, 1); },
                    dynamic_restart("3B 49", "EB", true), 21, ""},
        ProgramCase{"Qam256", [](auto* e) { go_QAM256(e, &unusedChannel); }, qam_program(true), 28,
                    ""},
        ProgramCase{"Qam64", [](auto* e) { go_QAM64(e, &unusedChannel); }, qam_program(false), 21,
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace demodtest
