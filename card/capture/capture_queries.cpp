// Query-interface requests to the capture driver's child devices: the I2C and
// GPIO interface records and the crossbar's video-source command, answered in
// the mode the card's settings give for that kind of request.
#include "card/capture/capture_driver.h"

#include "card/capture/capture_entry_points.h"
#include "card/capture/video_command.h"

#include <cstring>
#include <string>

namespace card {

namespace {

bool same_guid(const GUID* a, const GUID& b) {
    return a != nullptr && std::memcmp(a, &b, sizeof(GUID)) == 0;
}

QueryKind kind_of(const GUID* type) {
    if (same_guid(type, GUID_I2C_INTERFACE))
        return QueryKind::I2cInterface;
    if (same_guid(type, GUID_GPIO_INTERFACE))
        return QueryKind::GpioInterface;
    if (same_guid(type, XBarCommandInterfaceGuid))
        return QueryKind::VideoCommand;
    return QueryKind::Unknown;
}

// Completes a request, returning the status it carries (read first: once
// completed, the request belongs to its sender again).
NTSTATUS complete(PIRP irp) {
    NTSTATUS status = irp->IoStatus.Status;
    IofCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

} // namespace

NTSTATUS CaptureDriver::dispatch_pnp(ClientFunction client, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    // Other PnP requests are not this model's business; like a bus driver's
    // child it leaves their status as it came.
    if (stack->MinorFunction != IRP_MN_QUERY_INTERFACE)
        return complete(irp);

    const auto& query = stack->Parameters.QueryInterface;
    const QueryKind kind = kind_of(query.InterfaceType);
    QueryAnswer answer;
    {
        std::lock_guard lock(mutex_);
        if (kind == QueryKind::I2cInterface)
            answer = settings_.i2c_interface;
        else if (kind == QueryKind::GpioInterface)
            answer = settings_.gpio_interface;
        else if (kind == QueryKind::VideoCommand)
            answer = settings_.video_command;
        else
            answer.mode = AnswerMode::NotAnswered; // an interface this driver does not have
        if (kind != QueryKind::Unknown)
            if (auto injected = injected_answer(kind, client))
                answer = *injected;
    }

    QueryRecord record;
    record.time = hk::now();
    record.client = TraceName(client_name(client));
    record.kind = kind;
    record.size = query.Size;
    record.version = query.Version;
    record.mode = std::string(answer_mode_name(answer.mode));
    const std::uint64_t seq = trace_.add_query(std::move(record));

    switch (answer.mode) {
    case AnswerMode::Synchronous:
    case AnswerMode::EmptyRecord:
    case AnswerMode::NotAnswered:
        return answer_query(client, irp, kind, answer.mode, seq);
    case AnswerMode::Pending:
        IoMarkIrpPending(irp);
        answer_later(client, irp, kind, answer.pending_delay, seq);
        return STATUS_PENDING;
    case AnswerMode::NeverCompleted: {
        IoMarkIrpPending(irp);
        std::lock_guard lock(mutex_);
        held_.push_back(irp);
        return STATUS_PENDING;
    }
    }
    return complete(irp);
}

NTSTATUS CaptureDriver::answer_query(ClientFunction client, PIRP irp, QueryKind kind,
                                     AnswerMode mode, std::uint64_t record) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    bool filled = false;
    if (mode != AnswerMode::NotAnswered) {
        const bool empty = mode == AnswerMode::EmptyRecord;
        NTSTATUS status = STATUS_SUCCESS;
        if (kind != QueryKind::VideoCommand)
            status = fill_interface(client, stack, kind, empty);
        else if (!empty) // an empty answer to a command: success, and nothing done
            status = carry_out_video_command(stack, record);
        // What the record holds: an empty answer leaves the operations null.
        filled = NT_SUCCESS(status) && !empty && kind != QueryKind::VideoCommand;
        irp->IoStatus.Status = status;
        irp->IoStatus.Information = 0;
    }
    const NTSTATUS final_status = irp->IoStatus.Status;
    trace_.update_query(record, [&](QueryRecord& r) {
        r.filled = filled;
        r.answered = true;
        r.status = final_status;
    });
    return complete(irp);
}

// The request names a record of the size and version it expects; a record
// smaller than this driver's would be written past its end, a version it
// does not know would be misread, so neither is filled.
NTSTATUS CaptureDriver::fill_interface(ClientFunction client, PIO_STACK_LOCATION stack,
                                       QueryKind kind, bool empty) {
    const auto& query = stack->Parameters.QueryInterface;
    const USHORT size =
        kind == QueryKind::I2cInterface ? sizeof(I2CInterfaceRecord) : sizeof(GPIOInterfaceRecord);
    if (query.Interface == nullptr || query.Size < size || query.Version != BUS_INTERFACE_VERSION)
        return STATUS_INVALID_PARAMETER;

    PINTERFACE header = query.Interface;
    header->Size = size;
    header->Version = BUS_INTERFACE_VERSION;
    header->Context = device(client);
    header->InterfaceReference = CaptureInterfaceReference;
    header->InterfaceDereference = CaptureInterfaceDereference;
    if (kind == QueryKind::I2cInterface) {
        auto* i2c = reinterpret_cast<PI2CInterfaceRecord>(header);
        i2c->i2cOpen = empty ? nullptr : CaptureI2cOpen;
        i2c->i2cAccess = empty ? nullptr : CaptureI2cAccess;
    } else {
        auto* gpio = reinterpret_cast<PGPIOInterfaceRecord>(header);
        gpio->gpioOpen = empty ? nullptr : CaptureGpioOpen;
        gpio->gpioAccess = empty ? nullptr : CaptureGpioAccess;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CaptureDriver::carry_out_video_command(PIO_STACK_LOCATION stack, std::uint64_t record) {
    const auto& query = stack->Parameters.QueryInterface;
    if (query.Interface == nullptr || query.Size < sizeof(XBarVideoCommand) ||
        query.Version != kVideoCommandVersion)
        return STATUS_INVALID_PARAMETER;

    const auto* command = reinterpret_cast<const XBarVideoCommand*>(query.Interface);
    trace_.update_query(record, [&](QueryRecord& r) {
        r.command = command->ulCommand;
        r.value = command->ulValue;
    });
    if (command->ulCommand != kSelectVideoSource)
        return STATUS_NOT_SUPPORTED;
    if (command->ulValue < kFirstVideoInput || command->ulValue > kLastVideoInput)
        return STATUS_INVALID_PARAMETER;
    std::lock_guard lock(mutex_);
    video_source_ = command->ulValue;
    return STATUS_SUCCESS;
}

// The answer comes from a thread of the capture driver's own, after the delay,
// as a driver that has to wait for its hardware would give it.
void CaptureDriver::answer_later(ClientFunction client, PIRP irp, QueryKind kind,
                                 hk::VirtualTime delay, std::uint64_t record) {
    auto body = [this, client, irp, kind, delay, record] {
        if (delay > 0) {
            LARGE_INTEGER interval;
            interval.QuadPart = -delay;
            KeDelayExecutionThread(KernelMode, FALSE, &interval);
        }
        answer_query(client, irp, kind, AnswerMode::Synchronous, record);
    };
    auto thread = std::make_unique<hk::SimThread>("sedrin answer", std::move(body));
    std::lock_guard lock(mutex_);
    answer_threads_.push_back(std::move(thread));
}

} // namespace card
