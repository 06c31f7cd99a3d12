// How the entry points find the CaptureDriver and client behind a device
// object. The drivers call with the same device at every byte, and the device
// stays what it was found to be while no device object has come or gone
// since (hk::io_device_generation()), so each OS thread remembers the last
// one found and the entry points check that in line.
#pragma once

#include "card/capture/capture_entry_points.h"

#include "platform/kernel/io/io_manager.h"

#include <cstdint>

namespace card {

struct FoundChild {
    PDEVICE_OBJECT device = nullptr;
    std::uint64_t generation = 0;
    CaptureDriver* driver = nullptr;
    ClientFunction client = ClientFunction::Tuner;
};
// The card is linked into programs, never opened later: the variable is read
// from the static TLS block.
extern constinit thread_local FoundChild last_found_child [[gnu::tls_model("initial-exec")]];

// The whole look-up, out of the entry points' way: taken for a device not
// met last on this thread, or once a device object came or went. Null for a
// device that is not one of this model's children.
CaptureDriver* look_up_child(PDEVICE_OBJECT device, std::uint64_t generation,
                             ClientFunction* client);

[[gnu::always_inline]] inline CaptureDriver* child_of(PDEVICE_OBJECT device,
                                                      ClientFunction* client) {
    const std::uint64_t generation = hk::io_device_generation();
    const FoundChild& last = last_found_child;
    if (device != nullptr && device == last.device && generation == last.generation &&
        static_cast<ChildExtension*>(device->DeviceExtension)->magic == kChildExtensionMagic) {
        *client = last.client;
        return last.driver;
    }
    return look_up_child(device, generation, client);
}

} // namespace card
