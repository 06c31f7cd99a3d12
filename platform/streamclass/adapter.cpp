#include "platform/streamclass/adapter.h"

#include "platform/kernel/io/io_manager.h"
#include "platform/streamclass/class_driver_state.h"
#include "platform/streamclass/guarded_buffer.h"
#include "platform/streamclass/property_checks.h"
#include "platform/streamclass/request_delivery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sc {
namespace {

HW_INITIALIZATION_DATA registered_record(ldr::Image& image) {
    if (!image.loaded())
        throw ldr::LoadError("sc::Adapter::start: image '" + image.name() + "' is not loaded");
    std::optional<HW_INITIALIZATION_DATA> record = registration_of(image.driver_object());
    if (!record)
        throw ldr::LoadError("sc::Adapter::start: driver '" + image.name() +
                             "' did not register with the class driver (DriverEntry returned " +
                             detail::hex_status(image.entry_status()) + ")");
    return *record;
}

// A request the class driver answers without the minidriver.
Reply answered_here(NTSTATUS status) {
    Reply reply;
    reply.status = status;
    return reply;
}

CCHAR stack_size_above(PDEVICE_OBJECT lower) {
    return static_cast<CCHAR>(lower != nullptr ? lower->StackSize + 1 : 1);
}

[[noreturn]] void overrun(const std::string& device, const char* what, std::size_t size) {
    char reason[192];
    std::snprintf(reason, sizeof reason, "'%s' wrote past the end of the %s (%zu bytes)",
                  device.c_str(), what, size);
    hk::bug_check("HwReceivePacket", reason);
}

} // namespace

// ------------------------------------------------------------------ start-up

std::unique_ptr<Adapter> Adapter::start(std::shared_ptr<ldr::Image> image, DeviceOptions options) {
    HW_INITIALIZATION_DATA record = registered_record(*image);
    std::unique_ptr<Adapter> adapter(new Adapter());
    adapter->image_ = std::move(image);
    adapter->name_ = options.name.empty() ? adapter->image_->name() : options.name;
    adapter->device_ = std::make_unique<detail::Device>();
    adapter->device_->hw = record;
    adapter->create_device(options);
    // Each step waits for the one before: the stream information is asked for
    // once initialization has completed, and the minidriver hears that start-up
    // is over only once its stream information has been taken in.
    adapter->initialize();
    if (NT_SUCCESS(adapter->initialize_status_) && adapter->get_stream_info())
        adapter->complete_initialization();
    return adapter;
}

void Adapter::create_device(const DeviceOptions& options) {
    detail::Device& device = *device_;
    device.owner = this;
    device.name = name_;
    device.driver = image_->driver_object();
    device.lower = options.lower_device;
    device.real_pdo = options.real_pdo != nullptr ? options.real_pdo : options.lower_device;
    device.access_ranges = options.access_ranges;
    device.serialized = !device.hw.TurnOffSynchronization;
    KeInitializeEvent(&device.gate, SynchronizationEvent, TRUE);
    device.fdo = hk::create_device_object(device.driver, device.hw.DeviceExtensionSize,
                                          stack_size_above(device.lower), name_);
    // The minidriver's extension is the class device object's extension; the
    // platform hands it out zero-filled.
    device.extension = device.hw.DeviceExtensionSize != 0 ? device.fdo->DeviceExtension : nullptr;
    if (device.extension != nullptr)
        std::memset(device.extension, 0, device.hw.DeviceExtensionSize);
    detail::ClassDriverState& s = detail::state();
    std::lock_guard lock(s.mutex);
    device.generation = s.generation;
    s.devices.push_back(&device);
    ++s.drivers[device.driver].devices;
}

void Adapter::initialize() {
    detail::Device& device = *device_;
    PORT_CONFIGURATION_INFORMATION& config = device.config;
    std::memset(&config, 0, sizeof config);
    config.SizeOfThisPacket = sizeof(PORT_CONFIGURATION_INFORMATION);
    config.HwDeviceExtension = device.extension;
    config.ClassDeviceObject = device.fdo;
    config.PhysicalDeviceObject = device.lower;
    config.RealPhysicalDeviceObject = device.real_pdo;
    config.AdapterInterfaceType = PCIBus;
    config.NumberOfAccessRanges = static_cast<ULONG>(device.access_ranges.size());
    config.AccessRanges = device.access_ranges.empty() ? nullptr : device.access_ranges.data();
    initialized_ = true;
    initialize_status_ = send(SRB_INITIALIZE_DEVICE, &config).status;
    status_ = initialize_status_;
}

// Its status is kept and not acted on: the device runs whatever the minidriver
// made of the notice.
void Adapter::complete_initialization() {
    complete_status_ = send(SRB_INITIALIZATION_COMPLETE).status;
    running_ = true;
}

bool Adapter::get_stream_info() {
    detail::Device& device = *device_;
    const ULONG size = device.config.StreamDescriptorSize;
    detail::GuardedBuffer buffer(nullptr, size);
    Reply reply = send(SRB_GET_STREAM_INFO, buffer.data(), size);
    if (!buffer.guard_intact())
        overrun(name_, "stream descriptor buffer", size);
    stream_info_status_ = reply.status;
    if (!NT_SUCCESS(reply.status)) {
        status_ = reply.status;
        return false;
    }
    if (size < sizeof(HW_STREAM_HEADER)) {
        // Nothing to read a property table from: the device cannot serve.
        status_ = STATUS_BUFFER_TOO_SMALL;
        return false;
    }
    std::memcpy(&device.stream_header, buffer.data(), sizeof(HW_STREAM_HEADER));
    detail::check_published_tables(device.stream_header, name_.c_str());
    device.has_stream_header = true;
    status_ = STATUS_SUCCESS;
    return true;
}

// ------------------------------------------------------------------ accessors

const HW_INITIALIZATION_DATA& Adapter::registration() const {
    return device_->hw;
}
const PORT_CONFIGURATION_INFORMATION& Adapter::port_configuration() const {
    return device_->config;
}
const HW_STREAM_HEADER* Adapter::stream_header() const {
    return device_->has_stream_header ? &device_->stream_header : nullptr;
}
PDEVICE_OBJECT Adapter::class_device_object() const {
    return device_->fdo;
}
void* Adapter::device_extension() const {
    return device_->extension;
}
std::size_t Adapter::outstanding_requests() const {
    return detail::outstanding(*device_);
}

// ------------------------------------------------------------------ delivery

Reply Adapter::send(SRB_COMMAND command, void* command_data, ULONG bytes) {
    return send(command, [command_data, bytes](HW_STREAM_REQUEST_BLOCK& srb) {
        srb.CommandData.MethodInfo = command_data;
        srb.NumberOfBytesToTransfer = bytes;
    });
}

Reply Adapter::send(SRB_COMMAND command, const Prepare& prepare) {
    return detail::wait_for(detail::deliver(*device_, command, prepare));
}

Ticket Adapter::submit(SRB_COMMAND command, const Prepare& prepare) {
    return Ticket(detail::deliver(*device_, command, prepare));
}

bool Ticket::done() const {
    return record_ != nullptr && detail::is_finished(*record_);
}

Reply Ticket::wait() {
    if (record_ == nullptr)
        return answered_here(STATUS_INVALID_PARAMETER);
    return detail::wait_for(record_);
}

SRB_COMMAND Ticket::command() const {
    return record_ != nullptr ? record_->srb.Command : SRB_UNKNOWN_DEVICE_COMMAND;
}

// ------------------------------------------------------------------ properties

Reply Adapter::get_property(const GUID& set, ULONG id, void* property, ULONG property_size,
                            void* data, ULONG data_size) {
    return this->property(Verb::Get, set, id, property, property_size, data, data_size);
}

Reply Adapter::set_property(const GUID& set, ULONG id, void* property, ULONG property_size,
                            void* data, ULONG data_size) {
    return this->property(Verb::Set, set, id, property, property_size, data, data_size);
}

Reply Adapter::property(Verb verb, const GUID& set, ULONG id, void* property, ULONG property_size,
                        void* data, ULONG data_size) {
    if (!running_ || stopped_)
        return answered_here(STATUS_INVALID_DEVICE_STATE);
    detail::PropertyCheck check = detail::check_property(device_->stream_header, verb, set, id,
                                                         property, property_size, data, data_size);
    if (!NT_SUCCESS(check.status))
        return answered_here(check.status);
    auto* header = static_cast<KSPROPERTY*>(property);
    header->Set = set;
    header->Id = id;
    header->Flags = verb == Verb::Get ? KSPROPERTY_TYPE_GET : KSPROPERTY_TYPE_SET;

    detail::GuardedBuffer property_copy(property, property_size);
    detail::GuardedBuffer data_copy(data, data_size);
    Reply reply = property_unchecked(verb, check.set_index, property_copy.data(), property_size,
                                     data_copy.data(), data_size);
    if (!property_copy.guard_intact())
        overrun(name_, "property buffer", property_size);
    if (!data_copy.guard_intact())
        overrun(name_, "property data buffer", data_size);
    if (reply.bytes > data_size) {
        char reason[192];
        std::snprintf(
            reason, sizeof reason, "'%s' returned %u bytes for a property data buffer of %u bytes",
            name_.c_str(), static_cast<unsigned>(reply.bytes), static_cast<unsigned>(data_size));
        hk::bug_check("HwReceivePacket", reason);
    }
    property_copy.copy_out(property);
    data_copy.copy_out(data);
    return reply;
}

Reply Adapter::property_unchecked(Verb verb, ULONG set_index, void* property, ULONG property_size,
                                  void* data, ULONG data_size) {
    STREAM_PROPERTY_DESCRIPTOR descriptor{};
    descriptor.Property = static_cast<PKSPROPERTY>(property);
    descriptor.PropertySetID = set_index;
    descriptor.PropertyInfo = data;
    descriptor.PropertyInputSize = property_size;
    descriptor.PropertyOutputSize = data_size;
    SRB_COMMAND command = verb == Verb::Get ? SRB_GET_DEVICE_PROPERTY : SRB_SET_DEVICE_PROPERTY;
    return send(command, [&descriptor](HW_STREAM_REQUEST_BLOCK& srb) {
        srb.CommandData.PropertyInfo = &descriptor;
    });
}

// ------------------------------------------------------------------ stop and removal

NTSTATUS Adapter::stop() {
    if (stopped_ || !initialized_)
        return STATUS_SUCCESS;
    if (detail::outstanding(*device_) != 0)
        hk::bug_check("SRB_UNINITIALIZE_DEVICE", "'" + name_ +
                                                     "' stopped with requests still unfinished:" +
                                                     detail::describe_outstanding(*device_));
    stopped_ = true;
    running_ = false;
    return send(SRB_UNINITIALIZE_DEVICE).status;
}

Adapter::~Adapter() {
    if (device_ == nullptr)
        return;
    detail::Device& device = *device_;
    if (device.generation != detail::current_generation())
        return; // the kernel was reset under this device: its records are gone
    stop();
    detail::forget_filters(device.real_pdo);
    detail::forget_requests(device);
    {
        detail::ClassDriverState& s = detail::state();
        std::lock_guard lock(s.mutex);
        std::erase(s.devices, &device);
        auto found = s.drivers.find(device.driver);
        if (found != s.drivers.end() && found->second.devices != 0)
            --found->second.devices;
    }
    hk::delete_device_object(device.fdo);
}

} // namespace sc
