#include "card/bus/i2c_bus.h"

#include "card/bus/bus_timing.h"
#include "card/faults/fault_plan.h"
#include "shared/bus_interfaces.h"

#include <stdexcept>

namespace card {

I2cBus::I2cBus(TraceRecorder& trace) : trace_(trace) {}

void I2cBus::attach(std::uint8_t address, I2cDevice& device) {
    if (address & 0x01)
        throw std::invalid_argument("I2C devices are attached at their write address (bit 0 "
                                    "clear)");
    devices_[address >> 1] = Attached{&device, TraceName(device.name())};
}

void I2cBus::detach(std::uint8_t address) {
    Attached& found = devices_[address >> 1];
    if (found.device == nullptr)
        return;
    // A transaction addressed to it goes on with nobody answering.
    if (open_ && transaction_.device == found.device)
        transaction_.device = nullptr;
    found = Attached{};
}

I2cDevice* I2cBus::device_at(std::uint8_t address) const {
    return attached_at(address).device;
}

inline void I2cBus::begin(TraceName client, std::uint8_t address, bool repeated,
                          hk::VirtualTime time, hk::VirtualTime address_end, ULONG clock_rate) {
    const Attached& attached = attached_at(address);
    I2cDevice* device = attached.device;
    const bool read = (address & 0x01) != 0;
    // An address refused by a fault reaches no device, as if nobody were there.
    const bool refused = fault_refuses(I2cByte::Address, address, client, address);
    const bool acked = !refused && answers(device) && device->on_start(read);

    TransactionStart start;
    start.time = time;
    start.end_time = address_end;
    start.client = client;
    start.repeated_start = repeated;
    start.address = address;
    start.read = read;
    start.address_acked = acked;
    start.device = acked ? attached.name : TraceName();

    transaction_.seq = trace_.begin_transaction(start);
    transaction_.address = address;
    transaction_.written = 0;
    transaction_.read = read;
    transaction_.device = acked ? device : nullptr;
    transaction_.clock_rate = clock_rate;
    open_ = true;
}

inline void I2cBus::end(TransactionEnd how, hk::VirtualTime time) {
    if (!open_)
        return;
    if (answers(transaction_.device))
        transaction_.device->on_stop();
    trace_.end_transaction(transaction_.seq, how, time);
    open_ = false;
}

inline void I2cBus::note_byte(std::uint8_t byte, bool ack, ULONG clock_rate,
                              hk::VirtualTime byte_end, bool stops, hk::VirtualTime stop_end) {
    if (!stops) {
        transaction_.clock_rate = clock_rate;
        trace_.append_byte(transaction_.seq, byte, ack, byte_end);
        return;
    }
    // The device sees its stop before the trace has the byte: neither looks
    // at the other.
    if (answers(transaction_.device))
        transaction_.device->on_stop();
    trace_.append_last_byte(transaction_.seq, byte, ack, TransactionEnd::Stop, stop_end);
    open_ = false;
}

BusByte I2cBus::write(TraceName client, std::uint8_t byte, ULONG flags, ULONG clock_rate,
                      hk::VirtualTime time) {
    BusByte out;
    const bool starts = (flags & I2C_FLAGS_START) || !open_ || transaction_.read;
    const bool stops = (flags & I2C_FLAGS_STOP) != 0;
    out.clocks =
        kClocksPerByte + (starts ? kClocksPerCondition : 0) + (stops ? kClocksPerCondition : 0);
    const hk::VirtualTime byte_end =
        time + bus_time(kClocksPerByte + (starts ? kClocksPerCondition : 0), clock_rate);
    const hk::VirtualTime stop_end = time + bus_time(out.clocks, clock_rate);

    bool acked = false;
    if (starts) {
        const bool repeated = open_;
        end(TransactionEnd::RepeatedStart, time);
        begin(client, byte, repeated, time, byte_end, clock_rate);
        acked = transaction_.device != nullptr;
        out.transaction_seq = transaction_.seq;
        if (stops)
            end(TransactionEnd::Stop, stop_end);
    } else {
        // The first byte after the address is a register-addressed chip's register number.
        const I2cByte role = transaction_.written++ == 0 ? I2cByte::Register : I2cByte::Data;
        const bool refused = fault_refuses(role, transaction_.address, client, byte);
        acked = !refused && answers(transaction_.device) && transaction_.device->on_write(byte);
        out.transaction_seq = transaction_.seq;
        note_byte(byte, acked, clock_rate, byte_end, stops, stop_end);
    }
    out.result = acked ? kCaptureOk : kCaptureNoAcknowledge;
    return out;
}

BusByte I2cBus::read(TraceName client, ULONG flags, ULONG clock_rate, hk::VirtualTime time) {
    BusByte out;
    if ((flags & I2C_FLAGS_START) || !open_ || !transaction_.read) {
        out.result = kCaptureProtocolError;
        return out;
    }
    const bool master_acks = (flags & I2C_FLAGS_ACK) != 0;
    const bool stops = (flags & I2C_FLAGS_STOP) != 0;
    out.clocks = kClocksPerByte + (stops ? kClocksPerCondition : 0);

    // An unanswered transaction reads as the idle line: all ones.
    const bool addressed = transaction_.device != nullptr;
    out.byte = answers(transaction_.device) ? transaction_.device->on_read(master_acks) : 0xFF;
    out.transaction_seq = transaction_.seq;
    out.result = addressed ? kCaptureOk : kCaptureNoAcknowledge;
    note_byte(out.byte, master_acks, clock_rate, time + bus_time(kClocksPerByte, clock_rate), stops,
              time + bus_time(out.clocks, clock_rate));
    return out;
}

unsigned I2cBus::release(hk::VirtualTime time, ULONG* clock_rate) {
    if (!open_)
        return 0;
    *clock_rate = transaction_.clock_rate;
    end(TransactionEnd::Released, time + bus_time(kClocksPerCondition, transaction_.clock_rate));
    return kClocksPerCondition;
}

} // namespace card
