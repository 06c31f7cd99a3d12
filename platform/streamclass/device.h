// What the class driver keeps for one device: the minidriver's registration
// record, the class device object with the minidriver's extension, the port
// configuration, the published stream header, and the requests it delivered.
#pragma once

#include "platform/include/stream_class.h"
#include "platform/kernel/hk_core.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace sc {
class Adapter;
}

namespace sc::detail {

struct RequestRecord;

struct Device {
    Adapter* owner = nullptr;
    std::string name;
    PDRIVER_OBJECT driver = nullptr;
    HW_INITIALIZATION_DATA hw{};
    PDEVICE_OBJECT fdo = nullptr;
    void* extension = nullptr; // the minidriver's HwDeviceExtension
    PDEVICE_OBJECT lower = nullptr;
    PDEVICE_OBJECT real_pdo = nullptr;
    std::vector<ACCESS_RANGE> access_ranges;
    PORT_CONFIGURATION_INFORMATION config{};
    bool has_stream_header = false;
    HW_STREAM_HEADER stream_header{};
    // With the class driver's synchronization on, one request at a time: the
    // gate is a synchronization event taken at delivery and given back at
    // completion.
    bool serialized = false;
    KEVENT gate{};
    // Finished requests are kept a while, so that finishing one of them again
    // is still recognised as finishing twice; older ones wait as spares for
    // the next requests. Both are guarded by the state lock and owned by its
    // table of requests.
    std::deque<RequestRecord*> retired;
    std::vector<RequestRecord*> spares;
    std::uint64_t generation = 0;
};

} // namespace sc::detail
