// card::write_trace: the writer chosen by the file's extension, and a clear
// refusal for a name of no known format or a file that cannot be written.
#include "card/trace/trace_writers_file.h"

#include "card/trace/trace_writers.h"
#include "card/trace/trace_writers_vcd.h"
#include "platform/kernel/files/replace_file.h"

#include "bus_scenario.h"
#include "vcd_reader.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class TraceFileTest : public modeltest::ModelTest {
  protected:
    void SetUp() override {
        modeltest::run_bus_scenario(*card_);
        dir_ = fs::temp_directory_path() / ("trace_file_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string refusal(const std::string& path) {
        try {
            card::write_trace(path, card_->trace());
        } catch (const card::TraceFileError& error) {
            return error.what();
        }
        return "written";
    }

    fs::path dir_;
};

TEST_F(TraceFileTest, TxtIsTheTextTrace) {
    const fs::path path = dir_ / "bus.txt";
    card::write_trace(path.string(), card_->trace());
    std::ostringstream expected;
    card::write_text_trace(expected, card_->trace());
    EXPECT_EQ(read(path), expected.str());
    EXPECT_NE(read(path).find(" tuner S W C2 A 06 A B0 A CE A A3 A P\n"), std::string::npos);
}

TEST_F(TraceFileTest, JsonlIsOneObjectALine) {
    const fs::path path = dir_ / "bus.JSONL";
    card::write_trace(path.string(), card_->trace());
    std::istringstream lines(read(path));
    std::string line;
    int transactions = 0;
    int count = 0;
    while (std::getline(lines, line)) {
        const auto record = nlohmann::json::parse(line);
        ++count;
        if (record.at("type") == "transaction")
            ++transactions;
    }
    EXPECT_EQ(transactions, static_cast<int>(card_->trace().transactions().size()));
    EXPECT_GT(count, transactions);
}

TEST_F(TraceFileTest, VcdIsTheWaveform) {
    const fs::path path = dir_ / "bus.vcd";
    card::write_trace(path.string(), card_->trace());
    std::ostringstream expected;
    card::write_vcd_trace(expected, card_->trace());
    EXPECT_EQ(read(path), expected.str());
}

TEST_F(TraceFileTest, TheCardsTraceStartsItsGpioLinesAtThePowerUpLevels) {
    card::Card quiet; // no GPIO operation recorded
    const fs::path path = dir_ / "quiet.vcd";
    card::write_trace(path.string(), quiet);
    const auto vcd = modeltest::read_vcd(read(path));
    EXPECT_EQ(vcd.initial.at("gpio3"), '1'); // the reset line's pull-up
    EXPECT_EQ(vcd.initial.at("gpio4"), '0');
}

TEST_F(TraceFileTest, AnUnknownExtensionIsRefusedAndNothingIsCreated) {
    const fs::path path = dir_ / "bus.pcap";
    EXPECT_EQ(refusal(path.string()), "trace file '" + path.string() +
                                          "': unknown extension \".pcap\" (use .txt, .jsonl or "
                                          ".vcd)");
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(TraceFileTest, ANameWithoutExtensionIsRefused) {
    const fs::path path = dir_ / "trace.d" / "bus";
    EXPECT_EQ(refusal(path.string()),
              "trace file '" + path.string() + "': no extension (use .txt, .jsonl or .vcd)");
}

TEST_F(TraceFileTest, AFileThatCannotBeWrittenIsNamed) {
    const fs::path path = dir_ / "missing" / "bus.txt";
    EXPECT_EQ(refusal(path.string()),
              "trace file '" + path.string() + "' cannot be written: No such file or directory");
}

// A full disk while a trace is written keeps the good trace that was there,
// in each format, and leaves nothing beside it.
TEST_F(TraceFileTest, AFullDiskKeepsTheTraceThatWasThere) {
    for (const char* name : {"bus.txt", "bus.jsonl", "bus.vcd"}) {
        SCOPED_TRACE(name);
        const fs::path path = dir_ / name;
        card::write_trace(path.string(), *card_);
        const std::string good = read(path);
        ASSERT_FALSE(good.empty());
        hostfiles::set_replace_step_hook(
            [](std::string_view step) { return step == "before write" ? ENOSPC : 0; });
        EXPECT_EQ(refusal(path.string()),
                  "trace file '" + path.string() + "' cannot be written: No space left on device");
        hostfiles::set_replace_step_hook({});
        EXPECT_EQ(read(path), good);
        fs::remove(path);
        EXPECT_TRUE(fs::is_empty(dir_));
    }
}

} // namespace
