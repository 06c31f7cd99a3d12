// A device of the class driver stand-in: the class device object above the
// capture driver's device, the minidriver's device extension, the start-up
// sequence and the delivery of request blocks, as the real class driver does
// them for a stream-class minidriver.
#pragma once

#include "platform/include/ks_types.h"
#include "platform/include/nt_kernel.h"
#include "platform/include/stream_class.h"
#include "platform/loader/image.h"
#include "platform/streamclass/sc_status.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sc {

struct DeviceOptions {
    // The device object below the minidriver (the capture driver's device):
    // PORT_CONFIGURATION_INFORMATION.PhysicalDeviceObject.
    PDEVICE_OBJECT lower_device = nullptr;
    // The device's physical device object (registry key, filter registration):
    // RealPhysicalDeviceObject. Defaults to lower_device when null.
    PDEVICE_OBJECT real_pdo = nullptr;
    // Hardware resources handed to the minidriver (NumberOfAccessRanges,
    // AccessRanges); the card's functions have none.
    std::vector<ACCESS_RANGE> access_ranges;
    // Name used in messages; the image name when empty.
    std::string name;
};

// The outcome of one request block: its final Status and its byte count
// (ActualBytesTransferred).
struct Reply {
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    ULONG bytes = 0;
    // Who finished the request and when (virtual time): the simulated thread
    // that called StreamClassDeviceNotification, e.g. the one draining the
    // minidriver's queue. Empty when the class driver answered on its own.
    std::string completed_by;
    std::int64_t completed_at = 0;
};

enum class Verb { Get, Set };

// Edits the zeroed request block just before delivery (raw path): tests use it
// to drop an extension, put a power state in CommandData, and so on.
using Prepare = std::function<void(HW_STREAM_REQUEST_BLOCK&)>;

namespace detail {
struct Device;
struct RequestRecord;
} // namespace detail

// A request delivered without waiting for its completion (Adapter::submit).
class Ticket {
  public:
    Ticket() = default;
    bool done() const;
    // Waits (a kernel wait) until the minidriver has finished the request.
    Reply wait();
    SRB_COMMAND command() const;

  private:
    friend class Adapter;
    explicit Ticket(std::shared_ptr<detail::RequestRecord> record) : record_(std::move(record)) {}
    std::shared_ptr<detail::RequestRecord> record_;
};

class Adapter {
  public:
    // Creates the class device object and the zero-filled device extension of
    // the registered size, then sends SRB_INITIALIZE_DEVICE with the port
    // configuration; once that succeeds, SRB_GET_STREAM_INFO in a buffer of
    // the StreamDescriptorSize the minidriver set in it; once the stream
    // header has been taken in, SRB_INITIALIZATION_COMPLETE. A failing step
    // ends the start there. The adapter is returned whatever the outcome;
    // status() says whether the device runs. Throws ldr::LoadError when the
    // image is not loaded or its driver never registered.
    static std::unique_ptr<Adapter> start(std::shared_ptr<ldr::Image> image, DeviceOptions options);

    // Stops the device if it was initialized and not stopped, then removes it:
    // its filters are unregistered and the class device object is deleted.
    ~Adapter();
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    // STATUS_SUCCESS while the device runs; otherwise the failing step's status.
    NTSTATUS status() const { return status_; }
    bool running() const { return running_; }
    NTSTATUS initialize_status() const { return initialize_status_; }
    // Kept, not acted on: a device whose completion of initialization fails
    // still runs, as on the platform.
    std::optional<NTSTATUS> initialization_complete_status() const { return complete_status_; }
    std::optional<NTSTATUS> stream_info_status() const { return stream_info_status_; }

    const std::string& name() const { return name_; }
    ldr::Image& image() const { return *image_; }
    const HW_INITIALIZATION_DATA& registration() const;
    const PORT_CONFIGURATION_INFORMATION& port_configuration() const;
    // Valid once SRB_GET_STREAM_INFO succeeded.
    const HW_STREAM_HEADER* stream_header() const;
    PDEVICE_OBJECT class_device_object() const;
    void* device_extension() const;
    template <class T>
    T& extension_as() const {
        return *static_cast<T*>(device_extension());
    }

    // Raw delivery: a zeroed request block with the command, CommandData set to
    // command_data (any pointer member) and NumberOfBytesToTransfer set to
    // bytes, delivered to the minidriver; waits until it is finished.
    Reply send(SRB_COMMAND command, void* command_data = nullptr, ULONG bytes = 0);
    Reply send(SRB_COMMAND command, const Prepare& prepare);
    // Delivers and returns at once; the ticket waits for the completion.
    Ticket submit(SRB_COMMAND command, const Prepare& prepare = {});

    // Property requests. The class driver writes Set, Id and the verb's flag into
    // the KSPROPERTY header at the start of `property`, checks the request
    // against the published property tables and answers on its own, without
    // reaching the minidriver, when the set or id is unknown or the verb is not
    // supported (STATUS_NOT_FOUND), when a buffer is missing
    // (STATUS_INVALID_PARAMETER) or below MinProperty / MinData
    // (STATUS_BUFFER_TOO_SMALL), or when the device is not running
    // (STATUS_INVALID_DEVICE_STATE). Accepted requests go to the minidriver as
    // SRB_GET_DEVICE_PROPERTY / SRB_SET_DEVICE_PROPERTY with a
    // STREAM_PROPERTY_DESCRIPTOR; both buffers are copied in and out, and
    // writing past either of them or returning more bytes than the data buffer
    // holds is a bug check.
    Reply get_property(const GUID& set, ULONG id, void* property, ULONG property_size, void* data,
                       ULONG data_size);
    Reply set_property(const GUID& set, ULONG id, void* property, ULONG property_size, void* data,
                       ULONG data_size);
    // The common case of a record that serves as both the property and the data
    // buffer type (KSPROPERTY_TUNER_MODE_S ...).
    template <class S>
    Reply get_property(const GUID& set, ULONG id, S& property, S& data) {
        return get_property(set, id, &property, sizeof(S), &data, sizeof(S));
    }
    template <class S>
    Reply set_property(const GUID& set, ULONG id, S& property, S& data) {
        return set_property(set, id, &property, sizeof(S), &data, sizeof(S));
    }
    // No checks at all and nothing written into the property header: the
    // descriptor carries exactly what is given, for tests of the minidriver's
    // own checks. Buffers are passed through as they are.
    Reply property_unchecked(Verb verb, ULONG set_index, void* property, ULONG property_size,
                             void* data, ULONG data_size);

    // Sends SRB_UNINITIALIZE_DEVICE (also after a failed initialization, so the
    // minidriver gives back what it obtained) and returns its status. A request
    // still unfinished at this point is a bug check. Later calls do nothing.
    NTSTATUS stop();
    bool stopped() const { return stopped_; }
    // Requests delivered and not yet finished.
    std::size_t outstanding_requests() const;

  private:
    Adapter() = default;
    Reply property(Verb verb, const GUID& set, ULONG id, void* property, ULONG property_size,
                   void* data, ULONG data_size);
    void create_device(const DeviceOptions& options);
    void initialize();
    void complete_initialization();
    // True when the stream header was taken in.
    bool get_stream_info();

    std::shared_ptr<ldr::Image> image_;
    std::unique_ptr<detail::Device> device_;
    std::string name_;
    NTSTATUS status_ = STATUS_UNSUCCESSFUL;
    NTSTATUS initialize_status_ = STATUS_UNSUCCESSFUL;
    std::optional<NTSTATUS> complete_status_;
    std::optional<NTSTATUS> stream_info_status_;
    bool initialized_ = false; // SRB_INITIALIZE_DEVICE was delivered
    bool running_ = false;
    bool stopped_ = false;
};

// The registration record the class driver keeps for a driver object, if any.
std::optional<HW_INITIALIZATION_DATA> registration_of(PDRIVER_OBJECT driver);

} // namespace sc
