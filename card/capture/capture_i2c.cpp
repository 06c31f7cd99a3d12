// The I2C interface of the capture driver: one claim of the bus at a time, and
// byte accesses that the bus frames into transactions. Each access takes its
// bus time on the caller's thread, after the card's lock is let go. The entry
// points the drivers call live here, beside the operations, which are built
// into them in line: a driver makes two or three calls for every byte.
#include "card/capture/capture_driver.h"

#include "card/bus/bus_timing.h"
#include "card/capture/capture_status.h"
#include "card/capture/child_lookup.h"

#include <array>
#include <optional>

namespace card {

[[gnu::always_inline]] inline ULONG
CaptureDriver::i2c_open_locked(ClientFunction client, ULONG open, PI2CAccessBlock block,
                               hk::VirtualTime now, hk::VirtualTime* stop_time, bool* waiting,
                               bool may_wait) {
    ClaimRecord record;
    record.time = now;
    record.client = client_trace_name(client);
    record.bus = ClaimBus::I2c;
    record.open = open;
    record.clock_rate = block->ClockRate;

    ULONG result = kCaptureOk;
    // Without a fault plan (the usual run) the hooks are not called at all.
    if (faults_ == nullptr || !injected_open_failure(ClaimBus::I2c, client, open, &block->Cookie,
                                                     &block->Status, &result)) {
        if (open == 1 && may_wait && i2c_claim_.holder() && *i2c_claim_.holder() != client) {
            *waiting = true;
            return kCaptureOk;
        }
        result = grant_or_release(i2c_claim_, client, open, &block->Cookie, &block->Status);
    }
    if (open == 0 && result == kCaptureOk) {
        // A transaction the client left open gets its stop now.
        ULONG rate = 0;
        unsigned clocks = bus_.release(record.time, &rate);
        *stop_time = bus_time(clocks, rate);
        // Setting the event again while it is still set, with nobody waiting,
        // would change nothing; most releases find it so.
        if (i2c_waiters_ != 0 || !i2c_release_signalled_) {
            KeSetEvent(&i2c_released_, 0, FALSE);
            i2c_release_signalled_ = true;
        }
    }
    if (faults_ != nullptr)
        injected_release_failure(ClaimBus::I2c, client, open, &block->Status, &result);
    record.cookie = block->Cookie;
    record.result = result;
    record.status = block->Status;
    trace_.add_claim(std::move(record));
    // A release that a fault answers as failed still took its stop's bus time.
    return result;
}

[[gnu::always_inline]] inline ULONG CaptureDriver::claim_i2c(ClientFunction client, ULONG open,
                                                             PI2CAccessBlock block) {
    // The wait is counted from the call; the setting is read under the lock
    // the claim takes anyway.
    std::optional<hk::VirtualTime> deadline;
    for (;;) {
        hk::VirtualTime stop_time = 0;
        bool waiting = false;
        ULONG result = 0;
        {
            std::lock_guard lock(mutex_);
            const hk::VirtualTime now = hk::now();
            if (!deadline)
                deadline = now + settings_.i2c_claim_wait;
            result =
                i2c_open_locked(client, open, block, now, &stop_time, &waiting, now < *deadline);
            if (waiting)
                ++i2c_waiters_;
        }
        if (!waiting) {
            // Most claims and releases take no bus time; the kernel is asked
            // then only when the level forbids taking any, so that such a
            // call still stops the run as one that took some would.
            if (stop_time != 0 || KeGetCurrentIrql() > APC_LEVEL)
                hk::spend_time(stop_time);
            return result;
        }
        // The other client's release sets the event; a wake-up that finds the
        // bus taken again waits on, up to the same deadline.
        LARGE_INTEGER until;
        until.QuadPart = *deadline;
        KeWaitForSingleObject(&i2c_released_, Executive, KernelMode, FALSE, &until);
        std::lock_guard lock(mutex_);
        --i2c_waiters_;
        // The wait may have taken the signal: the next release gives it again.
        i2c_release_signalled_ = false;
    }
}

[[gnu::always_inline]] inline ULONG CaptureDriver::access_i2c(ClientFunction client,
                                                              PI2CAccessBlock block) {
    hk::VirtualTime duration = 0;
    ULONG result = kCaptureOk;
    {
        std::lock_guard lock(mutex_);
        I2cAccessRecord record;
        record.time = hk::now();
        record.end_time = record.time;
        record.client = client_trace_name(client);
        record.command = block->Command;
        record.cookie = block->Cookie;
        record.data_in = block->Data;
        record.flags = block->Flags;
        record.clock_rate = block->ClockRate;

        if (!i2c_claim_.holds(client, block->Cookie)) {
            result = kCaptureBadCookie;
        } else if (block->Command != I2C_COMMAND_READ && block->Command != I2C_COMMAND_WRITE) {
            result = kCaptureBadCommand;
        } else if (!valid_clock_rate(block->ClockRate)) {
            result = kCaptureBadClockRate;
        } else {
            BusByte byte;
            if (block->Command == I2C_COMMAND_WRITE) {
                byte = bus_.write(record.client, static_cast<std::uint8_t>(block->Data & 0xFF),
                                  block->Flags, block->ClockRate, record.time);
            } else {
                byte = bus_.read(record.client, block->Flags, block->ClockRate, record.time);
                if (byte.clocks != 0)
                    block->Data = byte.byte;
            }
            result = byte.result;
            duration = bus_time(byte.clocks, block->ClockRate);
            record.transaction_seq = byte.transaction_seq;
        }
        record.end_time = record.time + duration;
        record.data_out = block->Data;
        record.result = result;
        trace_.add_access(std::move(record));
    }
    if (duration > 0)
        hk::spend_time(duration);
    return result;
}

ULONG CaptureDriver::i2c_open(ClientFunction client, ULONG open, PI2CAccessBlock block) {
    return claim_i2c(client, open, block);
}

ULONG CaptureDriver::i2c_access(ClientFunction client, PI2CAccessBlock block) {
    return access_i2c(client, block);
}

ULONG STREAMAPI CaptureI2cOpen(PDEVICE_OBJECT device, ULONG open, PI2CAccessBlock block) {
    ClientFunction client{};
    CaptureDriver* driver = child_of(device, &client);
    if (driver == nullptr || block == nullptr)
        return kCaptureBadParameter;
    return driver->claim_i2c(client, open, block);
}

ULONG STREAMAPI CaptureI2cAccess(PDEVICE_OBJECT device, PI2CAccessBlock block) {
    ClientFunction client{};
    CaptureDriver* driver = child_of(device, &client);
    if (driver == nullptr || block == nullptr)
        return kCaptureBadParameter;
    return driver->access_i2c(client, block);
}

} // namespace card
