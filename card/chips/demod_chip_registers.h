// The demodulator's register map as the model knows it: the registers the
// library relies on, their power-on values and names, the words the chip
// recognizes (rate words, the co-channel coefficient set), and the
// descriptions of register accesses that traces and `tvcard regs` show.
#pragma once

#include "card/chips/demod_chip_types.h"
#include "card/trace/trace_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace card {

using DemodRegisters = std::array<std::uint8_t, 256>;

namespace demod_reg {
inline constexpr std::uint8_t kMode = 0x01; // bit 1: 8VSB; else bit 0: 256-QAM, clear: 64-QAM
inline constexpr std::uint8_t kFilterSelect = 0x03;  // 0x03-0x04
inline constexpr std::uint8_t kCoefficients = 0x08;  // 0x08-0x17, 8 big-endian words
inline constexpr std::uint8_t kFilterControl = 0x18; //
inline constexpr std::uint8_t kRateWord = 0x21;      // 0x21-0x25, most significant byte first
inline constexpr std::uint8_t kControl = 0x40;       // acquisition control
inline constexpr std::uint8_t kEqualizerWord = 0x42; // 0x42-0x43, high byte first
inline constexpr std::uint8_t kTapLayout = 0x44;     // bit 4: shifted tap layout
inline constexpr std::uint8_t kTapIndex = 0x50;      //
inline constexpr std::uint8_t kTapPosition = 0x54;   // 0x54 position, 0x55 high part, 0x56 low byte
inline constexpr std::uint8_t kQualitySelect = 0x57; // 0x38 latches the quality
inline constexpr std::uint8_t kQuality = 0x5A;       // 0x5A-0x5B, high byte first
inline constexpr std::uint8_t kVsbLock = 0x5E;       // bits 1-3
inline constexpr std::uint8_t kPower = 0x85;         //
inline constexpr std::uint8_t kSoftReset = 0x86;     // bit 0 holds the core in reset
inline constexpr std::uint8_t kQamLock = 0xB1;       // bit 1
inline constexpr std::uint8_t kErrorSelect = 0xD0;   // 0x00 puts the error counter at 0xD4
inline constexpr std::uint8_t kErrorCount = 0xD4;    //
inline constexpr std::uint8_t kOutputConfig = 0xE0;  // 0xE0-0xE6
} // namespace demod_reg

// Bits of the acquisition control register.
inline constexpr std::uint8_t kControlEnable = 0x80;   // demodulator enabled
inline constexpr std::uint8_t kControlTraining = 0x04; // equalizer held in training
inline constexpr std::uint8_t kControlRun = 0x01;      // loops closed: acquisition runs

inline constexpr std::uint8_t kQualityLatchCommand = 0x38;
inline constexpr std::uint8_t kVsbLockBits = 0x0E;
inline constexpr std::uint8_t kQamLockBit = 0x02;

// The rate words that clock each modulation's symbol rate.
inline constexpr std::uint64_t kVsbRateWord = 0x004AC0109Cull;
inline constexpr std::uint64_t kQam256RateWord = 0x004F8ACADDull;
inline constexpr std::uint64_t kQam64RateWord = 0x004B0989C4ull;

// The filter that rejects an analog co-channel station: registers 0x08-0x18,
// used with the filter select word 0x18 0x00.
inline constexpr std::array<std::uint8_t, 17> kCochannelFilter = {
    0x02, 0xB9, 0x01, 0x05, 0x01, 0x8A, 0x01, 0x3B, 0x03,
    0x9B, 0x00, 0x5B, 0x02, 0x0A, 0x02, 0x3C, 0x0C};
inline constexpr std::uint8_t kCochannelFilterSelect = 0x18;

const DemodRegisters& demod_power_on_registers();

// "" for a register the model gives no name.
std::string_view demod_register_name(std::uint8_t reg);

// The named registers and register groups, in address order.
struct DemodRegisterRange {
    std::uint8_t first;
    std::uint8_t last;
    std::string_view name;
};
const std::vector<DemodRegisterRange>& demod_named_registers();

// What the value of a named group means, where the model knows more than its
// name ("8VSB" for the mode 0x13, "locked" for 0x5E = 0x0E ...); "" otherwise.
std::string demod_register_meaning(std::uint8_t first, const std::vector<std::uint8_t>& bytes,
                                   bool read);

// One register access as the library makes it: a write of bytes from a
// register on, or a read of a register's bytes.
struct DemodAccess {
    hk::VirtualTime time = 0;
    bool write = true;
    std::uint8_t reg = 0;
    std::vector<std::uint8_t> bytes;
    bool acknowledged = true; // every byte of it went through
};

// "write 21 rate word: 00 4A C0 10 9C (8VSB)", "read 5E 8VSB lock: 0E (locked)".
std::string describe_demod_access(const DemodAccess& access);

// The register accesses in a bus trace: a write transaction to the chip is a
// write of its bytes from the register its first byte names; a write of a
// register number alone followed by reads is a read of those registers (one
// access a register, as the library reads). Transactions to other addresses
// are left out.
std::vector<DemodAccess> demod_accesses(const std::vector<I2cTransactionRecord>& transactions,
                                        std::uint8_t address = kDemodAddress);

// The same, a transaction at a time, for readers that visit the trace in place
// rather than copy it: feed the transactions in their order.
class DemodAccessDecoder {
  public:
    // An access as the decoder hands it to a visitor: its bytes are the
    // transaction's own, so a reader that looks at every access of a long
    // run copies and allocates nothing.
    struct Access {
        hk::VirtualTime time = 0;
        bool write = true;
        std::uint8_t reg = 0;
        const std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
        bool acknowledged = true;
    };

    explicit DemodAccessDecoder(std::uint8_t address = kDemodAddress) : address_(address) {}
    // Appends to `out` the accesses `t` makes.
    void feed(const I2cTransactionRecord& t, std::vector<DemodAccess>& out);
    // Calls visit(const Access&) on each access `t` makes, in order; the
    // bytes last as long as `t`.
    template <typename Visit>
    void visit(const I2cTransactionRecord& t, Visit&& visit);

  private:
    std::uint8_t address_;
    // The register a read transaction reads from: the one named by the last
    // pointer-only write, moving one register per byte read.
    int pointer_ = -1;
};

template <typename Visit>
void DemodAccessDecoder::visit(const I2cTransactionRecord& t, Visit&& visit) {
    if ((t.address & 0xFE) != address_)
        return;
    bool acked = t.address_acked;
    for (bool a : t.acks)
        acked = acked && (t.read || a);
    if (!t.read) {
        if (t.bytes.empty())
            return;
        pointer_ = t.bytes[0];
        if (t.bytes.size() == 1 && acked)
            return; // the first half of a register read
        Access access;
        access.time = t.time;
        access.write = true;
        access.reg = t.bytes[0];
        access.bytes = t.bytes.data() + 1;
        access.size = t.bytes.size() - 1;
        access.acknowledged = acked;
        pointer_ = -1;
        visit(std::as_const(access));
        return;
    }
    if (pointer_ < 0)
        return;
    for (std::size_t i = 0; i < t.bytes.size(); ++i) {
        Access access;
        access.time = t.time;
        access.write = false;
        access.reg = static_cast<std::uint8_t>(pointer_);
        access.bytes = t.bytes.data() + i;
        access.size = 1;
        access.acknowledged = t.address_acked;
        pointer_ = (pointer_ + 1) & 0xFF;
        visit(std::as_const(access));
    }
}

} // namespace card
