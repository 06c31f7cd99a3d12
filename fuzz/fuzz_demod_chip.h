// A demodulator at bus address 0x14 whose answers come from a fuzz input: a
// plain register file, so the start programs land where they are written,
// except that the registers the control library reads to judge the signal
// (mode bits, acquisition control, tap layout, tap position and value,
// quality, lock bits, error count) answer from byte lists of their own, one
// byte per read, from the start again at the end of a list. An empty list
// leaves the register answering what was written to it.
#pragma once

#include "card/chips/register_file_device.h"

#include <array>
#include <cstdint>
#include <vector>

namespace fuzzrig {

class AnswerDemodChip : public card::RegisterFileDevice {
  public:
    // The registers that answer from a list, in the order of the lists.
    static constexpr std::array<std::uint8_t, 11> kAnswering = {0x01, 0x40, 0x44, 0x54, 0x55, 0x56,
                                                                0x5A, 0x5B, 0x5E, 0xB1, 0xD4};
    using Answers = std::array<std::vector<std::uint8_t>, kAnswering.size()>;

    explicit AnswerDemodChip(Answers answers);

    std::uint8_t on_read(bool master_acks) override;

    // Reads of each answering register so far.
    std::size_t reads_of(std::size_t list) const { return next_[list]; }

  private:
    Answers answers_;
    std::array<std::size_t, kAnswering.size()> next_{};
};

} // namespace fuzzrig
