// A capture driver stand-in for tests: a driver object and the device below a
// minidriver, answering IRP_MN_QUERY_INTERFACE with the fake I2C and GPIO
// records of fake_capture_interface.h, at once, later from another simulated
// thread, or not at all.
#pragma once

#include "platform/kernel/hk_core.h"
#include "tests/shared/fake_capture_interface.h"

#include <memory>

namespace fake {

enum class QueryAnswer {
    Sync,        // records filled, completed in the dispatch routine
    Pending,     // STATUS_PENDING; filled and completed later by another thread
    NotAnswered, // completed without a word: the status stays STATUS_NOT_SUPPORTED
};

class CaptureDriver {
  public:
    CaptureDriver();
    ~CaptureDriver();
    CaptureDriver(const CaptureDriver&) = delete;
    CaptureDriver& operator=(const CaptureDriver&) = delete;

    // The device object below the minidriver.
    PDEVICE_OBJECT device() const { return device_; }

    QueryAnswer i2c_answer = QueryAnswer::Sync;
    QueryAnswer gpio_answer = QueryAnswer::Sync;
    hk::VirtualTime pending_delay = 2 * hk::kMillisecond;

    int i2c_queries = 0;
    int gpio_queries = 0;

    // Joins the threads that completed pending answers.
    void join_completers();

  private:
    static NTSTATUS NTAPI dispatch_pnp(PDEVICE_OBJECT device, PIRP irp);
    NTSTATUS answer(PIRP irp);

    PDRIVER_OBJECT driver_ = nullptr;
    PDEVICE_OBJECT device_ = nullptr;
    std::vector<std::unique_ptr<hk::SimThread>> completers_;
};

} // namespace fake
