// A fresh kernel and card per test, on a registered test thread, with a client
// that reaches the card's bus the way the drivers' bus-access library does:
// through the capture driver's claim and byte accesses, in the library's own
// access sequences (a write opened with start and acknowledge, the one-byte
// read, the register write and read at 400 kHz).
#pragma once

#include "card/card.h"
#include "card/capture/capture_status.h"

#include "shared/bus_interfaces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace modeltest {

inline constexpr ULONG W = I2C_COMMAND_WRITE;
inline constexpr ULONG R = I2C_COMMAND_READ;
inline constexpr ULONG S = I2C_FLAGS_START;
inline constexpr ULONG P = I2C_FLAGS_STOP;
inline constexpr ULONG A = I2C_FLAGS_ACK;
inline constexpr ULONG kStandard = 100000;
inline constexpr ULONG kFast = 400000;

class BusClient {
  public:
    explicit BusClient(card::Card& card, card::ClientFunction client = card::ClientFunction::Tuner)
        : capture_(card.capture()), client_(client) {}

    ULONG claim(ULONG clock_rate) {
        I2CAccessBlock block{};
        block.ClockRate = clock_rate;
        EXPECT_EQ(capture_.i2c_open(client_, 1, &block), 0u);
        EXPECT_EQ(block.Status, 0u);
        return block.Cookie;
    }

    void release(ULONG cookie) {
        I2CAccessBlock block{};
        block.Cookie = cookie;
        block.ClockRate = kStandard;
        EXPECT_EQ(capture_.i2c_open(client_, 0, &block), 0u);
    }

    ULONG access(ULONG cookie, ULONG command, ULONG data, ULONG flags, ULONG clock_rate,
                 ULONG* out = nullptr) {
        I2CAccessBlock block{};
        block.Command = command;
        block.Cookie = cookie;
        block.Data = data;
        block.Flags = flags;
        block.ClockRate = clock_rate;
        const ULONG result = capture_.i2c_access(client_, &block);
        if (out != nullptr)
            *out = block.Data;
        return result;
    }

    // The address with start and acknowledge, the bytes with acknowledge, a
    // stop after the last; the attempt ends at the first byte refused.
    bool write(std::uint8_t address, const std::vector<std::uint8_t>& bytes,
               ULONG clock_rate = kStandard) {
        const ULONG cookie = claim(clock_rate);
        bool ok = access(cookie, W, address, S | A, clock_rate) == card::kCaptureOk;
        for (std::size_t i = 0; ok && i < bytes.size(); ++i) {
            const ULONG flags = i + 1 == bytes.size() ? (A | P) : A;
            ok = access(cookie, W, bytes[i], flags, clock_rate) == card::kCaptureOk;
        }
        release(cookie);
        return ok;
    }

    std::optional<std::uint8_t> read(std::uint8_t address, ULONG clock_rate = kStandard) {
        const ULONG cookie = claim(clock_rate);
        std::optional<std::uint8_t> byte;
        ULONG data = 0;
        if (access(cookie, W, address | 1u, S, clock_rate) == card::kCaptureOk &&
            access(cookie, R, 0, P, clock_rate, &data) == card::kCaptureOk)
            byte = static_cast<std::uint8_t>(data);
        release(cookie);
        return byte;
    }

    bool write_register(std::uint8_t address, std::uint8_t reg,
                        const std::vector<std::uint8_t>& bytes) {
        const ULONG cookie = claim(kFast);
        bool ok = access(cookie, W, address, A, kFast) == card::kCaptureOk &&
                  access(cookie, W, reg, bytes.empty() ? A | P : A, kFast) == card::kCaptureOk;
        for (std::size_t i = 0; ok && i < bytes.size(); ++i) {
            const ULONG flags = i + 1 == bytes.size() ? (A | P) : A;
            ok = access(cookie, W, bytes[i], flags, kFast) == card::kCaptureOk;
        }
        release(cookie);
        return ok;
    }

    // One transaction pair per register: the register number and a stop, then
    // the reading address and one byte with neither acknowledge nor stop.
    std::vector<std::uint8_t> read_registers(std::uint8_t address, std::uint8_t first, int count) {
        const ULONG cookie = claim(kFast);
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < count; ++i) {
            ULONG data = 0;
            access(cookie, W, address, A, kFast);
            access(cookie, W, static_cast<std::uint8_t>(first + i), A | P, kFast);
            access(cookie, W, address | 1u, A, kFast);
            access(cookie, R, 0, 0, kFast, &data);
            bytes.push_back(static_cast<std::uint8_t>(data));
        }
        release(cookie);
        return bytes;
    }

  private:
    card::CaptureDriver& capture_;
    card::ClientFunction client_;
};

inline void wait_for(hk::VirtualTime duration) {
    LARGE_INTEGER interval;
    interval.QuadPart = -duration;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

class ModelTest : public ::testing::Test {
  protected:
    ModelTest() {
        hk::reset();
        scope_ = std::make_unique<hk::ThreadScope>("test");
        card_ = std::make_unique<card::Card>();
    }
    ~ModelTest() override {
        card_.reset();
        hk::reset();
    }

    std::unique_ptr<hk::ThreadScope> scope_;
    std::unique_ptr<card::Card> card_;
};

} // namespace modeltest
