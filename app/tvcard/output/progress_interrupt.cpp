#include "app/tvcard/output/progress_interrupt.h"

#include <atomic>

namespace tvcard {

namespace {

// Written by the signal handler, on whatever thread the signal lands: only a
// lock-free atomic store is safe there.
std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_interrupt(int) {
    g_interrupted.store(true, std::memory_order_relaxed);
}

} // namespace

InterruptGuard::InterruptGuard() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // The drivers' threads sleep and wait in system calls: let them go on.
    // One Ctrl-C asks for a clean stop; the handler then steps aside so the
    // next one ends tvcard.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    installed_ = sigaction(SIGINT, &action, &previous_) == 0;
}

InterruptGuard::~InterruptGuard() {
    if (installed_)
        sigaction(SIGINT, &previous_, nullptr);
}

bool interrupt_requested() {
    return g_interrupted.load(std::memory_order_relaxed);
}

void reset_interrupt() {
    g_interrupted.store(false, std::memory_order_relaxed);
}

} // namespace tvcard
