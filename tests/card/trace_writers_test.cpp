// The trace as people and programs read it: one transaction a line in I2C
// notation, and JSON lines of every record in order.
#include "card/trace/trace_writers.h"

#include "card_fixture.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

// A namespace of its own: the short names of its constants are also its
// siblings', and the files of the program are compiled together.
namespace trace_writer_cases {
namespace {

using cardtest::Access;
using cardtest::CardTest;

constexpr ULONG W = I2C_COMMAND_WRITE;
constexpr ULONG R = I2C_COMMAND_READ;

class TraceWriterTest : public CardTest {
  protected:
    // A PLL write at 100 kHz, a status read, a write to nobody, and a reset pulse.
    TraceWriterTest() {
        // The write leaves the register pointer at 9, where the read then reads.
        auto& pll = card_->add_device<card::RegisterFileDevice>(0xC2, "pll", 256);
        pll.set_reg(9, 0x46);
        I2CInterfaceRecord i2c = i2c_interface();
        ULONG cookie = claim_i2c(i2c);
        for (Access a : {Access{W, 0xC2, 0x11}, Access{W, 0x06, 0x10}, Access{W, 0xB0, 0x10},
                         Access{W, 0xCE, 0x10}, Access{W, 0xA3, 0x12}, Access{W, 0xC3, 0x01},
                         Access{R, 0, 0x02}, Access{W, 0xC0, 0x11}})
            access(i2c, cookie, a, 100000);
        release_i2c(i2c, cookie);

        GPIOInterfaceRecord gpio = gpio_interface(card::ClientFunction::Crossbar);
        GPIOAccessBlock block{};
        gpio.gpioOpen(card_->crossbar_device(), 1, &block);
        ULONG mask = 0x08;
        ULONG value = 0;
        block.pPinMask = &mask;
        block.pValue = &value;
        block.Command = GPIO_COMMAND_OPEN_PINS;
        gpio.gpioAccess(card_->crossbar_device(), &block);
        block.Command = GPIO_COMMAND_WRITE;
        gpio.gpioAccess(card_->crossbar_device(), &block);
    }
};

TEST_F(TraceWriterTest, TextHasOneTransactionALineInI2cNotation) {
    std::ostringstream out;
    card::write_text_trace(out, card_->trace());
    EXPECT_EQ(out.str(),
              "0.0000000 tuner S W C2 A 06 A B0 A CE A A3 A P\n"
              "0.0004700 tuner S R C3 A 46 N P\n"
              "0.0006700 tuner S W C0 N P*\n"
              "0.0007800 crossbar GPIO write mask 00000008 value 00000000 levels 00000008 -> "
              "00000000\n");
}

TEST_F(TraceWriterTest, JsonLinesCarryEveryRecordInOrder) {
    std::ostringstream out;
    card::write_jsonl_trace(out, card_->trace());
    std::istringstream in(out.str());
    std::string line;
    std::vector<nlohmann::json> records;
    while (std::getline(in, line))
        records.push_back(nlohmann::json::parse(line));

    // Two queries; the bus claimed and released and the GPIO claimed; 8 accesses; 3
    // transactions; the GPIO open and write.
    std::map<std::string, int> counts;
    for (const auto& r : records)
        ++counts[r.at("type").get<std::string>()];
    EXPECT_EQ(counts["query"], 2);
    EXPECT_EQ(counts["claim"], 3);
    EXPECT_EQ(counts["access"], 8);
    EXPECT_EQ(counts["transaction"], 3);
    EXPECT_EQ(counts["gpio"], 2);
    for (std::size_t i = 1; i < records.size(); ++i)
        EXPECT_LT(records[i - 1].at("seq").get<std::uint64_t>(),
                  records[i].at("seq").get<std::uint64_t>());

    auto pll = std::find_if(records.begin(), records.end(), [](const auto& r) {
        return r.at("type") == "transaction" && r.at("address") == 0xC2;
    });
    ASSERT_NE(pll, records.end());
    EXPECT_EQ(pll->at("bytes"), nlohmann::json({0x06, 0xB0, 0xCE, 0xA3}));
    EXPECT_EQ(pll->at("end"), "stop");
    EXPECT_EQ(pll->at("end_time"), 4700);
    EXPECT_EQ(pll->at("device"), "pll");
}

// A model's name is whatever bytes it was given: the JSON lines stay JSON,
// bytes that are not UTF-8 replaced, quotes and line breaks escaped.
TEST_F(TraceWriterTest, JsonLinesHoldAHostileDeviceNameAsJson) {
    card_->add_device<card::RegisterFileDevice>(0x50, "\xff\xfe chip\"\n", 16);
    I2CInterfaceRecord i2c = i2c_interface();
    ULONG cookie = claim_i2c(i2c);
    access(i2c, cookie, Access{W, 0x50, 0x11}, 100000);
    release_i2c(i2c, cookie);
    std::ostringstream out;
    card::write_jsonl_trace(out, card_->trace());
    std::istringstream lines(out.str());
    bool seen = false;
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(record.is_object()) << line;
        if (record.value("device", "") == "\xEF\xBF\xBD\xEF\xBF\xBD chip\"\n")
            seen = true;
    }
    EXPECT_TRUE(seen) << out.str();
}

TEST(TraceTimeTest, SecondsWithSevenDecimals) {
    EXPECT_EQ(card::format_trace_time(0), "0.0000000");
    EXPECT_EQ(card::format_trace_time(1), "0.0000001");
    EXPECT_EQ(card::format_trace_time(12 * hk::kSecond + 345), "12.0000345");
}

} // namespace
} // namespace trace_writer_cases
