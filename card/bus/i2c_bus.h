// The card's I2C bus: frames the capture driver's byte accesses into
// transactions and delivers them to the devices by address.
//
// Framing of a byte access (Flags: 0x01 start before the byte, 0x02 stop after
// it, 0x10 acknowledge cycle):
// - A write begins a transaction (its byte is the address byte, bit 0 the
//   direction) when it carries the start flag, when the bus is idle, or when
//   the open transaction is a read one: the client can only mean a (repeated)
//   start then, since a read transaction takes no bytes from the master.
//   Otherwise it is a data byte of the open write transaction. So the register
//   accesses, which send their address byte with flags 0x10 and no start flag,
//   still open their transactions with a start.
// - Every written byte has its acknowledge clock, and the device's answer is
//   always checked: a byte that is not acknowledged fails the access, whether
//   or not its flags asked for the acknowledge cycle. I2C has no written byte
//   without one, and the read at an absent address must not pass for a byte.
// - A read takes the next byte of the open read transaction; the master
//   acknowledges it when the flags carry 0x10 and leaves it unacknowledged
//   (the last byte) otherwise. A read with the start flag, or with no read
//   transaction open, is refused: the address must go first.
// - The stop flag ends the transaction after the byte. A transaction without a
//   stop stays open until the next start (a repeated start) or until the
//   client releases the bus, when the capture driver sends the stop itself.
// Bytes of a transaction whose address nobody acknowledged reach no device:
// writes go unacknowledged and reads come back 0xFF (nobody pulls the line
// low), and both fail the access.
#pragma once

#include "card/capture/capture_status.h"
#include "card/bus/i2c_device.h"
#include "card/trace/trace_recorder.h"

#include <cstdint>
#include <array>
#include <string>
#include <string_view>

namespace card {

class FaultInjector;
enum class I2cByte : int;

struct BusByte {
    ULONG result = 0;                  // kCaptureOk, kCaptureNoAcknowledge or kCaptureProtocolError
    std::uint8_t byte = 0;             // the byte read
    unsigned clocks = 0;               // bus clock periods the byte took, conditions included
    std::uint64_t transaction_seq = 0; // the transaction it went into, 0 for none
};

class I2cBus {
  public:
    explicit I2cBus(TraceRecorder& trace);

    // Puts a device at an address byte in write form (bit 0 clear), replacing
    // whatever was there. The bus does not own the device. Its name is asked
    // here, once: the traces name it so from then on.
    void attach(std::uint8_t address, I2cDevice& device);
    void detach(std::uint8_t address);
    I2cDevice* device_at(std::uint8_t address) const;

    BusByte write(TraceName client, std::uint8_t byte, ULONG flags, ULONG clock_rate,
                  hk::VirtualTime time);
    BusByte read(TraceName client, ULONG flags, ULONG clock_rate, hk::VirtualTime time);
    // The client gave the bus up. Ends an open transaction with a stop and
    // returns the clock periods that took (0 when the bus was idle) at the rate
    // of the transaction's last byte, `clock_rate`.
    unsigned release(hk::VirtualTime time, ULONG* clock_rate);

    bool transaction_open() const { return open_; }

    // Asked at every written byte whether an armed fault plan withholds its
    // acknowledge (fault_plan_injector.h); null for none. Not owned.
    void set_fault_injector(FaultInjector* faults) { faults_ = faults; }

  private:
    struct OpenTransaction {
        std::uint64_t seq = 0;
        std::uint8_t address = 0; // as sent
        unsigned written = 0;     // data bytes written after the address
        bool read = false;
        I2cDevice* device = nullptr; // null when the address was not acknowledged
        ULONG clock_rate = 0;
    };

    // The private helpers are in line: a bus byte goes through several.
    bool answers(const I2cDevice* device) const { return device != nullptr && !device->in_reset(); }
    // A device at an address, by the address byte's upper seven bits.
    struct Attached {
        I2cDevice* device = nullptr;
        TraceName name;
    };

    const Attached& attached_at(std::uint8_t address) const { return devices_[address >> 1]; }
    inline void begin(TraceName client, std::uint8_t address, bool repeated, hk::VirtualTime time,
                      hk::VirtualTime address_end, ULONG clock_rate);
    inline void end(TransactionEnd how, hk::VirtualTime time);
    // The open transaction's byte went on the wire and, with `stop_end`
    // given, its stop after it: one call to the trace for both.
    inline void note_byte(std::uint8_t byte, bool ack, ULONG clock_rate, hk::VirtualTime byte_end,
                          bool stops, hk::VirtualTime stop_end);
    // True when an armed fault withholds the acknowledge of this byte.
    bool fault_refuses(I2cByte role, std::uint8_t address, std::string_view client,
                       std::uint8_t byte) {
        return faults_ != nullptr && armed_fault_refuses(role, address, client, byte);
    }
    bool armed_fault_refuses(I2cByte role, std::uint8_t address, std::string_view client,
                             std::uint8_t byte);

    TraceRecorder& trace_;
    std::array<Attached, 128> devices_{};
    // The open transaction, when open_: a plain member rather than an
    // optional, since every bus byte reads it.
    bool open_ = false;
    OpenTransaction transaction_;
    FaultInjector* faults_ = nullptr;
};

} // namespace card
