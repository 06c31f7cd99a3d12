// A start-up fault tried at its first, second, ... occurrence until it no
// longer fires, as the start-up matrices do. Every outcome must be sound; one
// in which the fault fired must show it fired exactly once, at that
// occurrence, and is then judged as the case means; the first outcome in which
// it did not fire goes to `unfired` and ends the loop. A fault still firing at
// `max` fails the test. `firings` counts the occurrences that fired.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace faulttest {

template <typename Run, typename Sound, typename Fired, typename Unfired>
void for_each_occurrence(std::uint64_t max, std::uint64_t& firings, Run run, Sound sound,
                         Fired fired, Unfired unfired) {
    for (std::uint64_t n = 1; n <= max; ++n) {
        SCOPED_TRACE("occurrence " + std::to_string(n));
        const auto outcome = run(n);
        sound(outcome);
        if (outcome.fired.empty()) {
            unfired(outcome);
            return;
        }
        ASSERT_EQ(outcome.fired.size(), 1u) << outcome.fired[1].detail;
        EXPECT_EQ(outcome.fired[0].occurrence, n);
        fired(outcome);
        ++firings;
        ASSERT_LT(n, max) << "the fault still fires";
    }
}

} // namespace faulttest
