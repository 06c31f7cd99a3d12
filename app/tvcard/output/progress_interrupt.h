// Ctrl-C during a command: SIGINT only raises a flag, and the command stops
// cleanly once its step in progress is done (a channel of a scan, a poll of a
// watch, a slice of a wait), so the results so far are printed and the card
// is left as it is. The handler is there only while a command runs and fires
// once: a second Ctrl-C ends tvcard at once, the usual way.
#pragma once

#include <csignal>

namespace tvcard {

// The exit status of a command stopped by SIGINT, as shells report it.
inline constexpr int kExitInterrupted = 128 + SIGINT;

// Installs the SIGINT handler for its lifetime, then puts back what was there.
class InterruptGuard {
  public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

  private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

// A SIGINT came while a guard was installed (since the last reset).
bool interrupt_requested();
void reset_interrupt();

} // namespace tvcard
