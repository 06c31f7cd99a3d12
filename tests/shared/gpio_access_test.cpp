// GPIO writes and reads as the capture driver sees them: one claim, the pin
// commands with the mask and value they point at, one release; and every
// failure path with its messages.
#include "tests/shared/bus_test_fixture.h"

#include "shared/btgpio.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gpio_lines() {
    std::vector<std::string> lines;
    for (const fake::GpioCall& call : fake::gpio_calls()) {
        char text[80];
        const GPIOAccessBlock& b = call.block;
        switch (call.kind) {
        case fake::CallKind::Open:
            std::snprintf(text, sizeof text, "open");
            break;
        case fake::CallKind::Close:
            std::snprintf(text, sizeof text, "close:%X", b.Cookie);
            break;
        case fake::CallKind::Access:
            if (b.Command == GPIO_COMMAND_OPEN_PINS)
                std::snprintf(text, sizeof text, "cmd %X cookie %X mask %X", b.Command, b.Cookie,
                              call.mask);
            else
                std::snprintf(text, sizeof text, "cmd %X cookie %X mask %X value %X", b.Command,
                              b.Cookie, call.mask, call.value);
            break;
        }
        lines.emplace_back(text);
    }
    return lines;
}

} // namespace

TEST_F(BusTest, GpioWriteOpensThePinsThenWritesThemUnderOneCookie) {
    EXPECT_EQ(GPIOWrite(&gpio_, fake::device(), 0xFF, 0x08), 1u);
    EXPECT_EQ(gpio_lines(),
              (std::vector<std::string>{"open", "cmd 2 cookie 77 mask 8",
                                        "cmd 10 cookie 77 mask 8 value FF", "close:77"}));
    // The open-pins block points at no value; the unused words stay zero.
    const GPIOAccessBlock& open_pins = fake::gpio_calls()[1].block;
    EXPECT_EQ(open_pins.pValue, nullptr);
    for (const fake::GpioCall& call : fake::gpio_calls()) {
        EXPECT_EQ(call.block.Reserved1, 0u);
        EXPECT_EQ(call.block.Status, 0u);
        for (ULONG word : call.block.Reserved4)
            EXPECT_EQ(word, 0u);
        for (ULONG word : call.block.Reserved9)
            EXPECT_EQ(word, 0u);
    }
    EXPECT_EQ(hk::debug_text(), "");
}

TEST_F(BusTest, GpioReadReadsWithoutOpeningThePins) {
    fake::gpio_script().read_value = 0x2C;
    ULONG value = 0, mask = 0x0C;
    EXPECT_EQ(GPIORead(&gpio_, fake::device(), &value, &mask), 1u);
    EXPECT_EQ(value, 0x2Cu);
    EXPECT_EQ(gpio_lines(),
              (std::vector<std::string>{"open", "cmd 8 cookie 77 mask C value 0", "close:77"}));
    // The caller's own words are handed to the capture driver.
    EXPECT_EQ(fake::gpio_calls()[1].block.pPinMask, &mask);
    EXPECT_EQ(fake::gpio_calls()[1].block.pValue, &value);
}

namespace {

struct GpioFailureCase {
    const char* name;
    std::function<void(fake::GpioScript&)> script;
    bool read; // GPIORead, else GPIOWrite
    ULONG result;
    std::vector<std::string> calls;
    const char* messages;
};

void PrintTo(const GpioFailureCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<GpioFailureCase> gpio_failure_cases() {
    return {
        {"WriteOpenRefused",
         [](fake::GpioScript& s) { s.open_result = 1; },
         false,
         0,
         {"open"},
         "gpioOpen() failed\nGPIOWrite() failed to lock gpio"},
        {"WriteOpenStatus",
         [](fake::GpioScript& s) { s.open_status = 0x1D; },
         false,
         0,
         {"open"},
         "GPIOLock() Status = 1dGPIOWrite() failed to lock gpio"},
        {"WriteZeroCookie",
         [](fake::GpioScript& s) { s.cookie = 0; },
         false,
         0,
         {"open", "close:0"},
         "GPIOLock() failed Cookie = 0\nGPIOWrite() failed to lock gpio"},
        {"WriteOpenPinsFails",
         [](fake::GpioScript& s) { s.open_pins_result = 4; },
         false,
         0,
         {"open", "cmd 2 cookie 77 mask 8", "close:77"},
         "GPIOWrite() failed to open pins\n"},
        {"WriteDataFails",
         [](fake::GpioScript& s) { s.write_result = [](int) -> ULONG { return 4; }; },
         false,
         0,
         {"open", "cmd 2 cookie 77 mask 8", "cmd 10 cookie 77 mask 8 value 0", "close:77"},
         "GPIOWrite() failed to write data\n"},
        {"WriteCloseFails",
         [](fake::GpioScript& s) { s.close_result = 1; },
         false,
         1,
         {"open", "cmd 2 cookie 77 mask 8", "cmd 10 cookie 77 mask 8 value 0", "close:77"},
         "gpioOpen() failed\nGPIOUnLock failed"},
        {"WriteCloseStatus",
         [](fake::GpioScript& s) { s.close_status = 0xB; },
         false,
         1,
         {"open", "cmd 2 cookie 77 mask 8", "cmd 10 cookie 77 mask 8 value 0", "close:77"},
         "GPIOUnLock() Status = bGPIOUnLock failed"},
        {"ReadOpenRefused",
         [](fake::GpioScript& s) { s.open_result = 1; },
         true,
         0,
         {"open"},
         "gpioOpen() failed\nGPIORead() failed to lock gpio"},
        {"ReadOpenStatus",
         [](fake::GpioScript& s) { s.open_status = 2; },
         true,
         0,
         {"open"},
         "GPIOLock() Status = 2GPIORead() failed to lock gpio"},
        {"ReadZeroCookie",
         [](fake::GpioScript& s) { s.cookie = 0; },
         true,
         0,
         {"open", "close:0"},
         "GPIOLock() failed Cookie = 0\nGPIORead() failed to lock gpio"},
        {"ReadFails",
         [](fake::GpioScript& s) { s.read_result = 6; },
         true,
         0,
         {"open", "cmd 8 cookie 77 mask 8 value 0", "close:77"},
         "GPIORead() bResult = 0"},
        {"ReadCloseFails",
         [](fake::GpioScript& s) { s.close_result = 1; },
         true,
         1,
         {"open", "cmd 8 cookie 77 mask 8 value 0", "close:77"},
         "gpioOpen() failed\nGPIOUnLock failed"},
    };
}

} // namespace

class GpioFailureTest : public BusTest, public ::testing::WithParamInterface<GpioFailureCase> {};

TEST_P(GpioFailureTest, FailsAtOnceClosesWhatItOpenedAndSaysWhy) {
    const GpioFailureCase& c = GetParam();
    c.script(fake::gpio_script());
    ULONG result;
    if (c.read) {
        ULONG value = 0, mask = 0x08;
        result = GPIORead(&gpio_, fake::device(), &value, &mask);
    } else {
        result = GPIOWrite(&gpio_, fake::device(), 0x00, 0x08);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(gpio_lines(), c.calls);
    EXPECT_EQ(hk::debug_text(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Paths, GpioFailureTest, ::testing::ValuesIn(gpio_failure_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BusTest, GpioWithAnEmptyRecordFailsWithoutCallingThrough) {
    GPIOInterfaceRecord empty{};
    ULONG value = 0, mask = 8;
    EXPECT_EQ(GPIOWrite(&empty, fake::device(), 8, 8), 0u);
    EXPECT_EQ(GPIORead(&empty, fake::device(), &value, &mask), 0u);
    EXPECT_TRUE(fake::gpio_calls().empty());
}

TEST_F(BusTest, WaitMillisecondsSleepsInVirtualTime) {
    hk::VirtualTime before = hk::now();
    WaitMilliseconds(5);
    EXPECT_EQ(hk::now() - before, 5 * hk::kMillisecond);
    WaitMilliseconds(0);
    EXPECT_EQ(hk::now() - before, 5 * hk::kMillisecond);
    EXPECT_EQ(hk::debug_text(), "");
}
