// The fixture of the library's white-box tests: a booted host kernel, the
// calling thread registered as the tracking thread, the library at its load
// state and the fake chip quiet; plus the renderings of a trace that the
// tests compare with their tables.
#pragma once

#include "demod/nxt_operations.h"
#include "tuner/tuner_debug.h"
#include "tuner/tuner_extension.h"
#include "tests/demod/fake_demod_chip.h"

#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/hk_core.h"
#include "tests/support/hex_bytes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace demodtest {

inline constexpr const char* kTrackingThread = "tracking";

class DemodTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // What the tuner driver does at setup: NxtInit, NxtSoftReset,
    // NxtConfigOutput(1, 1, 0, 1), then the thread start clears the stop
    // request. The trace and the debug log are cleared afterwards.
    void SetUpLibrary();

    // The 8VSB program is running and the lock bits say locked (or not).
    void ScriptVsbLock(bool locked);
    // A QAM program is running (register 0x01 as it writes it) and register
    // 0xB1 says locked (or not).
    void ScriptQamLock(std::uint8_t reg01, bool locked);

    TunerDeviceExtension* ext = nullptr;
    std::unique_ptr<hk::ThreadScope> scope;
};

// Writes as "RR: BB BB", pauses as "pause N" (ms) and priority changes as
// "priority P", in trace order. Reads are left out.
std::vector<std::string> program_trace(const std::vector<Event>& events);
std::vector<std::string> program_trace();

// Register accesses only, as "W RR: BB" and "R RR: BB".
std::vector<std::string> access_trace(const std::vector<Event>& events);
std::vector<std::string> access_trace();

std::vector<Event> events_of(EventKind kind);
// Writes to one register, in order.
std::vector<Event> writes_to(std::uint8_t reg);
// Reads of one register, in order.
std::vector<Event> reads_of(std::uint8_t reg);
// How many times a line occurs in the debug output ("plimtor: " prefix included).
int count_lines(const std::string& line);
// Each message body in print order, prefix checked and stripped.
std::vector<std::string> messages();

} // namespace demodtest
