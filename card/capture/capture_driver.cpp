#include "card/capture/capture_driver.h"

#include "card/capture/capture_entry_points.h"
#include "card/capture/capture_status.h"

#include "platform/kernel/io/io_manager.h"
#include "platform/kernel/io/io_manager_objects.h"

#include <algorithm>
#include <string>

namespace card {

namespace {

// Only the two client functions have device objects.
std::size_t index_of(ClientFunction client) {
    return client == ClientFunction::Tuner ? 0 : 1;
}

} // namespace

std::string_view client_name(ClientFunction client) {
    switch (client) {
    case ClientFunction::Tuner:
        return "tuner";
    case ClientFunction::Crossbar:
        return "crossbar";
    case ClientFunction::Tvcard:
        return "tvcard";
    }
    return "unknown";
}

std::string_view answer_mode_name(AnswerMode mode) {
    switch (mode) {
    case AnswerMode::Synchronous:
        return "synchronous";
    case AnswerMode::Pending:
        return "pending";
    case AnswerMode::NotAnswered:
        return "not answered";
    case AnswerMode::NeverCompleted:
        return "never completed";
    case AnswerMode::EmptyRecord:
        return "empty record";
    }
    return "unknown";
}

CaptureDriver::CaptureDriver(const CardSettings& settings, I2cBus& bus, GpioLines& gpio,
                             TraceRecorder& trace)
    : client_names_{TraceName(client_name(ClientFunction::Tuner)),
                    TraceName(client_name(ClientFunction::Crossbar)),
                    TraceName(client_name(ClientFunction::Tvcard))},
      settings_(settings), bus_(bus), gpio_(gpio), trace_(trace) {
    KeInitializeEvent(&i2c_released_, SynchronizationEvent, FALSE);
    driver_ = hk::create_driver_object("sedrin");
    driver_->MajorFunction[IRP_MJ_PNP] = CaptureDispatchPnp;
    create_children(std::max<CCHAR>(settings.child_stack_size, 1));
}

CaptureDriver::~CaptureDriver() {
    wait_for_answers();
    delete_objects();
}

void CaptureDriver::create_children(CCHAR stack_size) {
    for (ClientFunction client : {ClientFunction::Tuner, ClientFunction::Crossbar}) {
        PDEVICE_OBJECT device = hk::create_device_object(driver_, sizeof(ChildExtension),
                                                         stack_size, client_name(client));
        auto* extension = static_cast<ChildExtension*>(device->DeviceExtension);
        extension->magic = kChildExtensionMagic;
        extension->driver = this;
        extension->client = client;
        children_[index_of(client)] = device;
    }
}

// A request still held by the never-completed mode keeps its device (deleting
// it would pull the device from under the request), and with it the driver.
// hk::reset() may also have dropped every object already.
void CaptureDriver::delete_objects() {
    bool all_deleted = true;
    for (PDEVICE_OBJECT& device : children_) {
        if (device == nullptr || !hk::io_device_is_live(device)) {
            device = nullptr;
            continue;
        }
        if (!held_.empty()) {
            all_deleted = false;
            continue;
        }
        static_cast<ChildExtension*>(device->DeviceExtension)->magic = 0;
        hk::delete_device_object(device);
        device = nullptr;
    }
    bool driver_live = false;
    for (PDEVICE_OBJECT device : children_)
        driver_live = driver_live || device != nullptr;
    if (all_deleted && !driver_live && driver_ != nullptr && hk::driver_name(driver_) == "sedrin")
        hk::delete_driver_object(driver_);
    driver_ = nullptr;
}

PDEVICE_OBJECT CaptureDriver::device(ClientFunction client) const {
    if (client == ClientFunction::Tvcard)
        return nullptr;
    return children_[index_of(client)];
}

void CaptureDriver::set_settings(const CardSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

CardSettings CaptureDriver::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

ULONG CaptureDriver::video_source() const {
    std::lock_guard lock(mutex_);
    return video_source_;
}

ULONG CaptureDriver::opened_pins() const {
    std::lock_guard lock(mutex_);
    return opened_pins_;
}

bool CaptureDriver::i2c_claimed() const {
    std::lock_guard lock(mutex_);
    return i2c_claim_.held();
}

bool CaptureDriver::gpio_claimed() const {
    std::lock_guard lock(mutex_);
    return gpio_claim_.held();
}

std::size_t CaptureDriver::held_query_count() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

std::size_t CaptureDriver::complete_held_queries(NTSTATUS status) {
    std::vector<PIRP> held;
    {
        std::lock_guard lock(mutex_);
        held.swap(held_);
    }
    for (PIRP irp : held) {
        irp->IoStatus.Status = status;
        irp->IoStatus.Information = 0;
        IofCompleteRequest(irp, IO_NO_INCREMENT);
    }
    return held.size();
}

void CaptureDriver::wait_for_answers() {
    for (;;) {
        std::vector<std::unique_ptr<hk::SimThread>> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(answer_threads_);
        }
        if (threads.empty())
            return;
        for (auto& thread : threads)
            thread->join();
    }
}

} // namespace card
