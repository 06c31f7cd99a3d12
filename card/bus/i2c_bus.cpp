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
    if (open_ && open_->device == found.device)
        open_->device = nullptr;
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

    OpenTransaction open;
    open.seq = trace_.begin_transaction(start);
    open.address = address;
    open.read = read;
    open.device = acked ? device : nullptr;
    open.clock_rate = clock_rate;
    open_ = open;
}

inline void I2cBus::end(TransactionEnd how, hk::VirtualTime time) {
    if (!open_)
        return;
    if (answers(open_->device))
        open_->device->on_stop();
    trace_.end_transaction(open_->seq, how, time);
    open_.reset();
}

inline void I2cBus::note_byte(std::uint8_t byte, bool ack, ULONG clock_rate,
                              hk::VirtualTime end_time) {
    open_->clock_rate = clock_rate;
    trace_.append_byte(open_->seq, byte, ack, end_time);
}

BusByte I2cBus::write(TraceName client, std::uint8_t byte, ULONG flags, ULONG clock_rate,
                      hk::VirtualTime time) {
    BusByte out;
    const bool starts = (flags & I2C_FLAGS_START) || !open_ || open_->read;
    const bool stops = (flags & I2C_FLAGS_STOP) != 0;
    out.clocks = kClocksPerByte + (starts ? kClocksPerCondition : 0);
    const hk::VirtualTime byte_end = time + bus_time(out.clocks, clock_rate);

    bool acked = false;
    if (starts) {
        const bool repeated = open_.has_value();
        end(TransactionEnd::RepeatedStart, time);
        begin(client, byte, repeated, time, byte_end, clock_rate);
        acked = open_->device != nullptr;
    } else {
        // The first byte after the address is a register-addressed chip's register number.
        const I2cByte role = open_->written++ == 0 ? I2cByte::Register : I2cByte::Data;
        const bool refused = fault_refuses(role, open_->address, client, byte);
        acked = !refused && answers(open_->device) && open_->device->on_write(byte);
        note_byte(byte, acked, clock_rate, byte_end);
    }
    out.transaction_seq = open_->seq;
    out.result = acked ? kCaptureOk : kCaptureNoAcknowledge;

    if (stops) {
        out.clocks += kClocksPerCondition;
        end(TransactionEnd::Stop, time + bus_time(out.clocks, clock_rate));
    }
    return out;
}

BusByte I2cBus::read(TraceName client, ULONG flags, ULONG clock_rate, hk::VirtualTime time) {
    BusByte out;
    if ((flags & I2C_FLAGS_START) || !open_ || !open_->read) {
        out.result = kCaptureProtocolError;
        return out;
    }
    const bool master_acks = (flags & I2C_FLAGS_ACK) != 0;
    const bool stops = (flags & I2C_FLAGS_STOP) != 0;
    out.clocks = kClocksPerByte;

    // An unanswered transaction reads as the idle line: all ones.
    const bool addressed = open_->device != nullptr;
    out.byte = answers(open_->device) ? open_->device->on_read(master_acks) : 0xFF;
    note_byte(out.byte, master_acks, clock_rate, time + bus_time(out.clocks, clock_rate));
    out.transaction_seq = open_->seq;
    out.result = addressed ? kCaptureOk : kCaptureNoAcknowledge;

    if (stops) {
        out.clocks += kClocksPerCondition;
        end(TransactionEnd::Stop, time + bus_time(out.clocks, clock_rate));
    }
    return out;
}

unsigned I2cBus::release(hk::VirtualTime time, ULONG* clock_rate) {
    if (!open_)
        return 0;
    *clock_rate = open_->clock_rate;
    end(TransactionEnd::Released, time + bus_time(kClocksPerCondition, open_->clock_rate));
    return kClocksPerCondition;
}

} // namespace card
