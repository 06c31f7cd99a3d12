#include "tests/tuner/scripted_demod_chip.h"

namespace tunertest {
namespace {

constexpr std::uint8_t kRegVsbLock = 0x5E;
constexpr std::uint8_t kRegQamLock = 0xB1;
constexpr std::uint8_t kRegErrorCount = 0xD4;

constexpr std::uint8_t kVsbLocked = 0x08;
constexpr std::uint8_t kQamLocked = 0x02;
// Every segment in error: enough for one poll to count as a loss.
constexpr std::uint8_t kErrorsUnlocked = 0xFF;

} // namespace

ScriptedDemodChip::ScriptedDemodChip() : RegisterFileDevice("demodulator", 256) {}

void ScriptedDemodChip::set_lock_script(LockScript script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

void ScriptedDemodChip::set_locked(bool locked) {
    set_lock_script([locked](hk::VirtualTime) { return locked; });
}

unsigned ScriptedDemodChip::lock_reads() const {
    std::lock_guard lock(mutex_);
    return lock_reads_;
}

bool ScriptedDemodChip::locked_now() const {
    return script_ && script_(hk::now());
}

std::uint8_t ScriptedDemodChip::on_read(bool master_acks) {
    std::size_t reg = pointer();
    std::uint8_t stored = RegisterFileDevice::on_read(master_acks);
    std::lock_guard lock(mutex_);
    switch (reg) {
    case kRegVsbLock:
        ++lock_reads_;
        return locked_now() ? kVsbLocked : 0x00;
    case kRegQamLock:
        ++lock_reads_;
        return locked_now() ? kQamLocked : 0x00;
    case kRegErrorCount:
        return locked_now() ? 0x00 : kErrorsUnlocked;
    default:
        return stored;
    }
}

} // namespace tunertest
