// Several simulated threads on one driver key at once (the parallel mode runs
// them truly at once): every write lands, every read sees a whole value.
#include "tests/kernel_registry/registry_calls_fixture.h"

#include <atomic>
#include <memory>

namespace {

using regtest::RegistryCallsTest;

class RegistryCallsThreads : public RegistryCallsTest {
  protected:
    RegistryCallsThreads() { hk::set_scheduling_mode(hk::SchedulingMode::Parallel); }
    ~RegistryCallsThreads() override { hk::set_scheduling_mode(hk::SchedulingMode::Deterministic); }
};

TEST_F(RegistryCallsThreads, WritersAndReadersShareOneKey) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 200;
    driver_data_->set_dword("Shared", 0);
    std::atomic<int> torn{0};
    std::atomic<int> failed{0};
    {
        std::vector<std::unique_ptr<hk::SimThread>> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.push_back(std::make_unique<hk::SimThread>("worker" + std::to_string(t), [&, t] {
                HANDLE data = open_driver_data();
                const std::u16string own = u"Value" + std::u16string(1, char16_t(u'A' + t));
                for (int i = 0; i < kRounds; ++i) {
                    const std::uint8_t b = static_cast<std::uint8_t>(i);
                    if (set(data, u"Shared", REG_BINARY, {b, b, b, b}) != STATUS_SUCCESS ||
                        set(data, own, REG_DWORD, {b, 0, 0, 0}) != STATUS_SUCCESS)
                        ++failed;
                    const auto answer = query(data, u"Shared", KeyValuePartialInformation, 32);
                    if (answer.status != STATUS_SUCCESS)
                        ++failed;
                    const auto& d = answer.buffer;
                    if (d[12] != d[13] || d[12] != d[14] || d[12] != d[15])
                        ++torn;
                }
                ZwClose(data);
            }));
        }
        for (auto& thread : threads)
            thread->join();
    }
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(driver_data_->get_dword(std::string("Value") + char('A' + t)),
                  static_cast<std::uint32_t>(kRounds - 1));
    // Each thread: two calls to open DriverData, then two writes and a read a round.
    EXPECT_EQ(hk::registry_calls().size(), static_cast<std::size_t>(kThreads * (2 + 3 * kRounds)));
}

} // namespace
