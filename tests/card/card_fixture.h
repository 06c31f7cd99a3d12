// A fresh kernel and a fresh card per test, on a registered test thread, with
// the requests a client minidriver sends to the device object below it: the
// query-interface round trip, and claims and byte accesses through the
// interface records it gets back.
#pragma once

#include "card/capture/capture_status.h"
#include "card/card.h"
#include "card/chips/register_file_device.h"
#include "card/capture/video_command.h"

#include "platform/kernel/io/io_manager.h"

#include <gtest/gtest.h>

#include <memory>

namespace cardtest {

struct QueryOutcome {
    NTSTATUS call_status = 0;  // what IofCallDriver returned
    NTSTATUS final_status = 0; // IoStatus.Status seen by the completion routine
    int completions = 0;
    bool completed = false;
    hk::VirtualTime completed_at = -1;
};

// The completion routine a client installs: it signals the sender's event and
// keeps the IRP for the sender to free.
struct Completion {
    KEVENT event;
    int calls = 0;
    NTSTATUS status = 0;
    hk::VirtualTime at = -1;
};

inline NTSTATUS NTAPI record_completion(PDEVICE_OBJECT, PIRP irp, PVOID context) {
    auto* completion = static_cast<Completion*>(context);
    ++completion->calls;
    completion->status = irp->IoStatus.Status;
    completion->at = hk::now();
    KeSetEvent(&completion->event, IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// An I2C access as a client fills it.
struct Access {
    ULONG command;
    ULONG data;
    ULONG flags;
};

class CardTest : public ::testing::Test {
  protected:
    CardTest() {
        hk::reset();
        card_ = std::make_unique<card::Card>();
    }
    ~CardTest() override {
        card_.reset();
        hk::reset();
    }

    // The whole round trip, waiting for a pending answer without time-out.
    QueryOutcome query(PDEVICE_OBJECT device, const GUID& type, USHORT size, USHORT version,
                       PINTERFACE record, bool wait = true, PIRP* kept = nullptr) {
        QueryOutcome outcome;
        PIRP irp = IoAllocateIrp(device->StackSize, FALSE);
        EXPECT_NE(irp, nullptr);
        PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
        next->MajorFunction = IRP_MJ_PNP;
        next->MinorFunction = IRP_MN_QUERY_INTERFACE;
        next->Parameters.QueryInterface.InterfaceType = &type;
        next->Parameters.QueryInterface.Size = size;
        next->Parameters.QueryInterface.Version = version;
        next->Parameters.QueryInterface.Interface = record;
        next->Parameters.QueryInterface.InterfaceSpecificData = nullptr;
        irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
        KeInitializeEvent(&completion_.event, NotificationEvent, FALSE);
        completion_.calls = 0;
        IoSetCompletionRoutine(irp, record_completion, &completion_, TRUE, TRUE, TRUE);

        outcome.call_status = IofCallDriver(device, irp);
        if (outcome.call_status == STATUS_PENDING && wait)
            KeWaitForSingleObject(&completion_.event, Executive, KernelMode, FALSE, nullptr);
        outcome.completions = completion_.calls;
        outcome.completed = hk::irp_completed(irp);
        outcome.final_status = completion_.status;
        outcome.completed_at = completion_.at;
        if (kept != nullptr)
            *kept = irp;
        else
            IoFreeIrp(irp);
        return outcome;
    }

    I2CInterfaceRecord i2c_interface(card::ClientFunction client = card::ClientFunction::Tuner) {
        I2CInterfaceRecord record{};
        query(card_->device_below(client), GUID_I2C_INTERFACE, sizeof(record),
              BUS_INTERFACE_VERSION, &record.Header);
        return record;
    }

    GPIOInterfaceRecord gpio_interface(card::ClientFunction client = card::ClientFunction::Tuner) {
        GPIOInterfaceRecord record{};
        query(card_->device_below(client), GUID_GPIO_INTERFACE, sizeof(record),
              BUS_INTERFACE_VERSION, &record.Header);
        return record;
    }

    // Claims the bus for the tuner; returns the cookie.
    ULONG claim_i2c(const I2CInterfaceRecord& i2c, ULONG clock_rate = 100000) {
        I2CAccessBlock block{};
        block.ClockRate = clock_rate;
        EXPECT_EQ(i2c.i2cOpen(card_->tuner_device(), 1, &block), 0u);
        EXPECT_EQ(block.Status, 0u);
        return block.Cookie;
    }

    ULONG release_i2c(const I2CInterfaceRecord& i2c, ULONG cookie) {
        I2CAccessBlock block{};
        block.Cookie = cookie;
        block.ClockRate = 100000;
        return i2c.i2cOpen(card_->tuner_device(), 0, &block);
    }

    // One access; `data` gets what the block's Data word held afterwards.
    ULONG access(const I2CInterfaceRecord& i2c, ULONG cookie, const Access& a, ULONG clock_rate,
                 ULONG* data = nullptr) {
        I2CAccessBlock block{};
        block.Command = a.command;
        block.Cookie = cookie;
        block.Data = a.data;
        block.Flags = a.flags;
        block.ClockRate = clock_rate;
        ULONG result = i2c.i2cAccess(card_->tuner_device(), &block);
        if (data != nullptr)
            *data = block.Data;
        return result;
    }

    hk::ThreadScope scope_{"test"};
    std::unique_ptr<card::Card> card_;
    Completion completion_;
};

class CardDeathTest : public CardTest {
  protected:
    CardDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

} // namespace cardtest
