// A register-level stand-in for the demodulator and for the parts of the tuner
// image the library calls: the I2C register transfers, the registry access
// calls and DebugLevel. It keeps a register file, answers reads from it or
// from per-register scripts, and records every access with the virtual time,
// the thread's IRQL and priority. Kernel delays and priority changes made by
// the library are recorded too, in the same trace.
#pragma once

#include "demod/nxt_library.h"
#include "tuner/tuner_debug.h"
#include "tuner/tuner_extension.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace demodtest {

enum class EventKind { Write, Read, Delay, Priority };

struct Event {
    EventKind kind = EventKind::Write;
    std::int64_t time = 0; // virtual time, 100 ns
    std::string thread;
    KIRQL irql = PASSIVE_LEVEL;
    KPRIORITY priority = 0; // of the caller; for Priority the new one
    std::uint8_t address = 0;
    std::uint8_t reg = 0;
    std::vector<std::uint8_t> bytes; // written, or answered
    std::int64_t interval = 0;       // Delay: the kernel interval, 100 ns
};

// One tap answer: registers 0x54, 0x55, 0x56.
struct TapAnswer {
    std::uint8_t pos = 0;
    std::uint8_t hi = 0;
    std::uint8_t lo = 0;
};

class FakeChip {
  public:
    // Back to a quiet chip: zero registers, no scripts, empty trace.
    void reset();

    std::array<std::uint8_t, 256> regs{};
    // Scripted registers: their reads come from here, not from regs.
    std::map<std::uint8_t, std::function<std::uint8_t()>> readers;
    // Tap reads: called with the snapshot number (one per read of register
    // 0x44, from 0) and the tap index last written to register 0x50.
    std::function<TapAnswer(int snapshot, std::uint8_t index)> taps;
    int snapshot = -1;

    bool fail_reads = false;
    bool fail_writes = false;

    // Registry: the DriverData key and the TrackingTimeMilliSec value.
    bool key_present = true;
    std::optional<std::vector<std::uint8_t>> tracking_value;
    NTSTATUS prepare_status = STATUS_SUCCESS;
    std::vector<std::string> prepared_names;
    PDEVICE_OBJECT opened_for = nullptr;

    // The trace, oldest first.
    std::vector<Event> events() const;
    void clear_events();
    void record(Event event);

    // Only events of the thread that installed the chip (or all with "").
    std::string thread_filter;

    // Held by the fake transfers for the whole access (tests may drive the
    // library from two threads at once).
    std::recursive_mutex bus_mutex;

    std::uint8_t answer(std::uint8_t reg);
    void store(std::uint8_t reg, std::uint8_t value);

  private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

FakeChip& chip();

// Whether the kernel-call recorders (delays, priority changes) are on.
void set_kernel_recording(bool on);

// The device extension every test hands to the library, with the I2C record
// and device objects the fake expects.
TunerDeviceExtension* test_extension();
PDEVICE_OBJECT test_lower_device();
PDEVICE_OBJECT test_real_pdo();

} // namespace demodtest
