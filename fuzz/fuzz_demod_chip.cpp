#include "fuzz/fuzz_demod_chip.h"

namespace fuzzrig {

AnswerDemodChip::AnswerDemodChip(Answers answers)
    : RegisterFileDevice("demodulator", 256), answers_(std::move(answers)) {}

std::uint8_t AnswerDemodChip::on_read(bool master_acks) {
    const std::size_t reg = pointer();
    const std::uint8_t stored = RegisterFileDevice::on_read(master_acks);
    for (std::size_t list = 0; list < kAnswering.size(); ++list) {
        if (kAnswering[list] != reg)
            continue;
        const std::vector<std::uint8_t>& answers = answers_[list];
        const std::size_t n = next_[list]++;
        return answers.empty() ? stored : answers[n % answers.size()];
    }
    return stored;
}

} // namespace fuzzrig
