// Every test starts from a freshly reset kernel, on a registered test thread.
#pragma once

#include "platform/kernel/hk_core.h"

#include <gtest/gtest.h>

class KernelTest : public ::testing::Test {
  protected:
    KernelTest() { hk::reset(); }
    ~KernelTest() override { hk::reset(); }

    hk::ThreadScope scope_{"test"};
};

// Bug checks stop the run; the scheduler has threads, so fork and re-run safely.
class KernelDeathTest : public KernelTest {
  protected:
    KernelDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};
