// A kernel in its boot state, with the test's own thread registered as "main".
#pragma once

#include "platform/kernel/hk_core.h"

#include <gtest/gtest.h>

#include <string>

namespace kernel_test {

class KernelTest : public ::testing::Test {
  protected:
    KernelTest() : scope_("main") {}
    void SetUp() override { hk::reset(); }

    static void sleep_ms(LONGLONG ms) {
        LARGE_INTEGER interval;
        interval.QuadPart = -ms * hk::kMillisecond;
        KeDelayExecutionThread(KernelMode, FALSE, &interval);
    }
    static LONGLONG now_ms() { return hk::now() / hk::kMillisecond; }

  private:
    hk::ThreadScope scope_;
};

// Death tests re-run the test binary for each case, so the child starts with no
// other threads than the ones the case makes.
class KernelDeathTest : public KernelTest {
  protected:
    KernelDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace kernel_test
