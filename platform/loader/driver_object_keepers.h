// Layers above the loader that keep records per driver object (the class
// driver keeps each minidriver's registration and counts its devices). They
// register here, so that unloading an image asks them and tells them without
// the loader calling up into any of them.
#pragma once

#include "platform/include/nt_kernel.h"

#include <cstddef>
#include <cstdint>

namespace ldr {

struct DriverObjectKeeper {
    // Devices the layer still holds for the driver object; an image is not
    // unloaded while any remain.
    std::size_t (*devices_of)(PDRIVER_OBJECT driver) = nullptr;
    // The driver object goes away: drop what is kept for it.
    void (*forget)(PDRIVER_OBJECT driver) = nullptr;
};

// Registering the same keeper again changes nothing.
void register_driver_object_keeper(const DriverObjectKeeper& keeper);

// The devices every keeper still holds for the driver object.
std::size_t devices_kept_for(PDRIVER_OBJECT driver);
void forget_driver_object(PDRIVER_OBJECT driver);

// Counts kernel resets: an image loaded before the last reset must not touch
// the kernel's (already discarded) records when it goes away.
std::uint64_t kernel_generation();

} // namespace ldr
