// The VCD waveform of the bus and the GPIO lines: the variables viewers find,
// bus timing at each access's clock rate, GPIO changes at their times, and
// the decoded waveform read back by an independent I2C decoder (sigrok-cli)
// matching the card's own transactions.
#include "card/trace/trace_writers_vcd.h"

#include "bus_scenario.h"
#include "vcd_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using modeltest::Vcd;

class VcdTest : public modeltest::ModelTest {
  protected:
    void SetUp() override { modeltest::run_bus_scenario(*card_); }

    std::string vcd_text(const card::VcdOptions& options = {}) const {
        std::ostringstream out;
        card::write_vcd_trace(out, card_->trace(), options);
        return out.str();
    }

    std::vector<card::I2cTransactionRecord> transactions() const {
        return card_->trace().transactions();
    }

    // SCL rising edges within [from, to].
    static std::vector<std::int64_t> clock_rises(const Vcd& vcd, std::int64_t from,
                                                 std::int64_t to) {
        std::vector<std::int64_t> rises;
        for (std::int64_t t : vcd.edges("scl", '1')) {
            if (t >= from && t <= to)
                rises.push_back(t);
        }
        return rises;
    }
};

TEST_F(VcdTest, DeclaresSclSdaAndTheGpioLinesIn100NanosecondUnits) {
    const Vcd vcd = modeltest::read_vcd(vcd_text());
    EXPECT_EQ(vcd.timescale, "100 ns");
    ASSERT_EQ(vcd.names.size(), 34u);
    EXPECT_EQ(vcd.names[0], "scl");
    EXPECT_EQ(vcd.names[1], "sda");
    for (int pin = 0; pin < 32; ++pin)
        EXPECT_EQ(vcd.names[2 + pin], "gpio" + std::to_string(pin));
    // An idle bus, and the lines as the first GPIO operation found them.
    EXPECT_EQ(vcd.initial.at("scl"), '1');
    EXPECT_EQ(vcd.initial.at("sda"), '1');
    EXPECT_EQ(vcd.initial.at("gpio3"), '1');
    EXPECT_EQ(vcd.initial.at("gpio0"), '0');
    for (std::size_t i = 1; i < vcd.timestamps.size(); ++i)
        EXPECT_LT(vcd.timestamps[i - 1], vcd.timestamps[i]);
}

TEST_F(VcdTest, ThePllWriteIsClockedAt100Kilohertz) {
    const card::I2cTransactionRecord pll = transactions().at(0);
    ASSERT_EQ(pll.address, 0xC2);
    const Vcd vcd = modeltest::read_vcd(vcd_text());
    const std::int64_t t0 = pll.time;

    // The start: SDA falls while SCL is high, three quarters into its period.
    const auto sda_falls = vcd.edges("sda", '0');
    EXPECT_NE(std::find(sda_falls.begin(), sda_falls.end(), t0 + 75), sda_falls.end());
    // Five bytes of nine bits, a clock pulse every 10 us, then the stop's.
    const auto rises = clock_rises(vcd, t0, pll.end_time);
    ASSERT_EQ(rises.size(), 46u);
    for (std::size_t k = 0; k < 45; ++k)
        EXPECT_EQ(rises[k], t0 + 150 + 100 * static_cast<std::int64_t>(k)) << k;
    EXPECT_EQ(rises[45], t0 + 100 * 46 + 50);
    // The stop: SDA rises while SCL is high, at the end of the bus time.
    const auto sda_rises = vcd.edges("sda", '1');
    EXPECT_NE(std::find(sda_rises.begin(), sda_rises.end(), t0 + 100 * 46 + 75), sda_rises.end());
    EXPECT_EQ(pll.end_time, t0 + 100 * 47);
}

TEST_F(VcdTest, RegisterAccessesAreClockedAt400Kilohertz) {
    const auto all = transactions();
    auto reg = std::find_if(all.begin(), all.end(),
                            [](const auto& t) { return t.address == 0x14 && t.bytes.size() == 6; });
    ASSERT_NE(reg, all.end());
    const Vcd vcd = modeltest::read_vcd(vcd_text());
    const auto rises = clock_rises(vcd, reg->time, reg->end_time);
    ASSERT_EQ(rises.size(), 7u * 9 + 1);
    for (std::size_t k = 1; k < 63; ++k)
        EXPECT_EQ(rises[k] - rises[k - 1], 25) << k;
}

TEST_F(VcdTest, GpioLinesChangeAtTheTimesOfTheirWrites) {
    std::vector<hk::VirtualTime> writes;
    for (const card::GpioRecord& r : card_->trace().gpio()) {
        if (r.operation == card::GpioOperation::Write)
            writes.push_back(r.time);
    }
    ASSERT_EQ(writes.size(), 2u);
    const Vcd vcd = modeltest::read_vcd(vcd_text());
    EXPECT_EQ(vcd.edges("gpio3", '0'), std::vector<std::int64_t>{writes[0]});
    EXPECT_EQ(vcd.edges("gpio3", '1'), std::vector<std::int64_t>{writes[1]});
    EXPECT_EQ(writes[1] - writes[0], 100 * hk::kMillisecond);
    EXPECT_TRUE(vcd.edges("gpio2", '1').empty());
}

TEST(VcdWithoutGpio, LinesAreUnknownUnlessThePowerUpLevelsAreGiven) {
    card::TraceRecorder empty;
    std::ostringstream unknown;
    card::write_vcd_trace(unknown, empty);
    EXPECT_EQ(modeltest::read_vcd(unknown.str()).initial.at("gpio3"), 'x');

    std::ostringstream given;
    card::write_vcd_trace(given, empty, card::VcdOptions{0x00000009});
    const Vcd vcd = modeltest::read_vcd(given.str());
    EXPECT_EQ(vcd.initial.at("gpio0"), '1');
    EXPECT_EQ(vcd.initial.at("gpio3"), '1');
    EXPECT_EQ(vcd.initial.at("gpio1"), '0');
    EXPECT_TRUE(vcd.changes.empty());
}

// ------------------------------------------------------------ read back by sigrok-cli

std::string sigrok_cli() {
    const std::string configured = SIGROK_CLI;
    if (!configured.empty() && ::access(configured.c_str(), X_OK) == 0)
        return configured;
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string candidate = std::string(dir) + "/sigrok-cli";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

std::string run(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    *status = ::pclose(pipe);
    return output;
}

std::string hex(std::uint8_t byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

// What an I2C decoder should see of the recorder's transactions.
std::vector<std::string> expected_events(const std::vector<card::I2cTransactionRecord>& all) {
    std::vector<std::string> events;
    for (const auto& t : all) {
        events.push_back(t.repeated_start ? "Start repeat" : "Start");
        events.push_back(std::string(t.read ? "Address read: " : "Address write: ") +
                         hex(t.address));
        events.push_back(t.address_acked ? "ACK" : "NACK");
        for (std::size_t i = 0; i < t.bytes.size(); ++i) {
            events.push_back(std::string(t.read ? "Data read: " : "Data write: ") +
                             hex(t.bytes[i]));
            events.push_back(t.acks[i] ? "ACK" : "NACK");
        }
        if (t.end == card::TransactionEnd::Stop || t.end == card::TransactionEnd::Released)
            events.push_back("Stop");
    }
    return events;
}

// sigrok's annotations, less the direction bit's own ("Read", "Write").
std::vector<std::string> decoded_events(const std::string& output) {
    std::vector<std::string> events;
    std::istringstream lines(output);
    std::string line;
    const std::string tag = "i2c-1: ";
    while (std::getline(lines, line)) {
        if (line.rfind(tag, 0) != 0)
            continue;
        const std::string event = line.substr(tag.size());
        if (event == "Read" || event == "Write")
            continue;
        events.push_back(event);
    }
    return events;
}

TEST_F(VcdTest, SigrokDecodesTheRecordersTransactions) {
    const std::string sigrok = sigrok_cli();
    if (sigrok.empty())
        GTEST_SKIP() << "sigrok-cli is not installed";

    const auto path = std::filesystem::temp_directory_path() /
                      ("card_models_" + std::to_string(::getpid()) + ".vcd");
    {
        std::ofstream out(path);
        card::write_vcd_trace(out, card_->trace());
    }
    int status = 0;
    const std::string output =
        run("'" + sigrok + "' -I vcd -i '" + path.string() +
                "' -P i2c:scl=scl:sda=sda:address_format=unshifted"
                " -A i2c=start:repeat-start:stop:ack:nack:address-read:address-write:data-read:"
                "data-write 2>&1",
            &status);
    std::filesystem::remove(path);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    const auto all = transactions();
    ASSERT_GE(all.size(), 9u);
    // One event a line, so that a mismatch shows as a readable difference.
    auto lines = [](const std::vector<std::string>& events) {
        std::string text;
        for (const std::string& e : events)
            text += e + "\n";
        return text;
    };
    EXPECT_EQ(lines(decoded_events(output)), lines(expected_events(all)));
}

} // namespace
