// A register-level stand-in for the demodulator at bus address 0x14, for the
// tuner driver's own tests: a plain register file, so the setup and the start
// programs land where they are written and read back as written, whose lock
// registers (0x5E for the 8VSB program, 0xB1 for QAM) and error counter (0xD4)
// answer what the test scripts as a function of virtual time. The script may
// be changed while a tracking thread reads the chip (parallel mode).
#pragma once

#include "card/chips/register_file_device.h"
#include "platform/kernel/hk_core.h"

#include <functional>
#include <mutex>

namespace tunertest {

inline constexpr std::uint8_t kDemodAddress = 0x14;

class ScriptedDemodChip : public card::RegisterFileDevice {
  public:
    // Whether the chip holds the channel at a moment of virtual time.
    using LockScript = std::function<bool(hk::VirtualTime)>;

    ScriptedDemodChip();

    void set_lock_script(LockScript script);
    void set_locked(bool locked);
    // Reads of either lock register so far.
    unsigned lock_reads() const;

    std::uint8_t on_read(bool master_acks) override;

  private:
    bool locked_now() const;

    mutable std::mutex mutex_;
    LockScript script_;
    unsigned lock_reads_ = 0;
};

} // namespace tunertest
