// The scan table read by a person: quality in labelled columns (the chip's
// word in 0x form, SNR in dB, the score), the ATSC channel's centre frequency
// beside the tuned one, and a station on the air that did not lock told from
// one that did.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

struct RowCase {
    const char* name;
    std::vector<std::string> scan;
    std::vector<std::string> lines;
};

class TvcardScanColumns : public ::testing::TestWithParam<RowCase> {};

TEST_P(TvcardScanColumns, AreLabelledAndTellWhatLocked) {
    std::vector<std::string> arguments = {"scan"};
    arguments.insert(arguments.end(), GetParam().scan.begin(), GetParam().scan.end());
    TvcardRun run = run_tvcard(arguments);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const std::string& line : GetParam().lines)
        EXPECT_THAT(run.out, HasSubstr(line)) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TvcardScanColumns,
    ::testing::Values(
        RowCase{"AtscLocked",
                {"--first", "14", "--last", "15"},
                {"  Ch  Frequency (centre)     Modulation Lock  Quality SNR dB Score Acquisition "
                 "Station\n",
                 "  14  471.25 (473.00) MHz    8VSB       yes   0x0010  45.1   100   ",
                 "s   KCCC-DT\n",
                 "  15  477.25 (479.00) MHz    -          no    -       -      -     -           "
                 "-\n"}},
        RowCase{"OnTheAirButNotLocked",
                {"--mode", "tv", "--first", "14", "--last", "14"},
                {"  14  471.25 MHz  -          no    -       -      -     -           KCCC-DT "
                 "(on the air, no lock)\n"}},
        RowCase{"AnalogLocked",
                {"--mode", "tv", "--input", "inside", "--first", "4", "--last", "4"},
                {"  4   67.25 MHz   analog     yes   -       53.0   -     -           CABLE-4\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
