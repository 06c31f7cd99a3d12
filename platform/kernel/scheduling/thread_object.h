// The kernel object behind a thread handle, and the waits on a thread: a
// thread object is signalled once its thread has ended, so a driver that
// references it can wait until the thread has left the driver's code for
// good, not only until it has said it is about to.
#pragma once

#include "platform/kernel/scheduling/sim_thread.h"

#include <memory>
#include <optional>

namespace hk::detail {

class ThreadObject : public KernelObject {
  public:
    explicit ThreadObject(std::shared_ptr<Thread> thread) : thread_(std::move(thread)) {}
    const char* kind() const override { return "Thread"; }
    Thread* thread() const { return thread_.get(); }

  private:
    std::shared_ptr<Thread> thread_;
};

// The thread whose object `object` is, when a reference taken with
// ObReferenceObjectByHandle holds it; null otherwise.
Thread* referenced_thread(const void* object);

// KeWaitForSingleObject on a thread object: STATUS_SUCCESS once the thread
// has ended, STATUS_TIMEOUT when `deadline` (none: no time-out) comes first
// or, for a poll, when it still runs.
NTSTATUS wait_for_thread_end(Thread* self, Thread* target, bool poll,
                             std::optional<VirtualTime> deadline, const char* call);

// Drops every reference (hk::reset).
void reset_object_references();

} // namespace hk::detail
