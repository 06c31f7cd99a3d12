#include "platform/loader/driver_object_keepers.h"

#include "platform/kernel/hk_core.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace ldr {
namespace {

struct Keepers {
    std::mutex mutex;
    std::vector<DriverObjectKeeper> list;
};

Keepers& keepers() {
    static Keepers k;
    return k;
}

std::vector<DriverObjectKeeper> snapshot() {
    Keepers& k = keepers();
    std::lock_guard lock(k.mutex);
    return k.list;
}

std::atomic<std::uint64_t>& generation() {
    static std::atomic<std::uint64_t> g{1};
    static std::once_flag hook;
    std::call_once(hook, [] { hk::on_reset([] { ++g; }); });
    return g;
}

} // namespace

void register_driver_object_keeper(const DriverObjectKeeper& keeper) {
    Keepers& k = keepers();
    std::lock_guard lock(k.mutex);
    const bool known = std::any_of(k.list.begin(), k.list.end(), [&](const DriverObjectKeeper& e) {
        return e.devices_of == keeper.devices_of && e.forget == keeper.forget;
    });
    if (!known)
        k.list.push_back(keeper);
}

std::size_t devices_kept_for(PDRIVER_OBJECT driver) {
    std::size_t devices = 0;
    for (const DriverObjectKeeper& keeper : snapshot())
        if (keeper.devices_of != nullptr)
            devices += keeper.devices_of(driver);
    return devices;
}

void forget_driver_object(PDRIVER_OBJECT driver) {
    for (const DriverObjectKeeper& keeper : snapshot())
        if (keeper.forget != nullptr)
            keeper.forget(driver);
}

std::uint64_t kernel_generation() {
    return generation().load();
}

} // namespace ldr
