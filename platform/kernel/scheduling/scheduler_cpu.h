// Where the OS threads that run simulated threads (their hosts) run. In the
// deterministic and the real-time mode only one simulated thread runs at a
// time, so the hosts may all share one processor: a hand-over from one host
// to another is then a switch on that processor instead of a wake-up on
// another one, which costs about half. (Between the fibers of one host a
// hand-over is a switch of context on one OS thread anyway.)
#pragma once

namespace hk {

// Whether the simulated threads of the deterministic and the real-time mode
// share one processor (the one the first of them ran on). The parallel mode
// never pins. The default comes from the environment: TVCARD_SINGLE_CPU=1 on,
// =0 off; when unset, on, except in ThreadSanitizer builds, whose checks run
// better spread over the processors.
void set_single_cpu(bool on);
bool single_cpu();

} // namespace hk

namespace hk::detail {

// The processor the calling OS thread runs on now, or -1.
int calling_thread_cpu();
// How many processors the calling OS thread may run on (at least 1).
int calling_thread_processors();
// Pins the calling OS thread to `cpu`, remembering the processors it had; false
// when the OS refuses.
bool pin_calling_thread(int cpu);
// Gives the calling OS thread back the processors it had before it was pinned.
void unpin_calling_thread();
// The setting as the environment gives it.
bool single_cpu_default();

} // namespace hk::detail
