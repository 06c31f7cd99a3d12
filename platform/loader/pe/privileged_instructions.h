// The processor instructions an image of the platform's x64 build executes
// that a user process may not: on x64 the IRQL is the task priority register
// CR8, read and written inline by the image. Such an instruction faults here;
// the fault is caught and, inside a mapped PE image, a move from or to CR8 is
// carried out against the current simulated thread's IRQL with the checks of
// the host's IRQL calls. Any other privileged instruction, or a memory fault,
// in a PE image is a bug check naming the instruction bytes and image+offset.
// Faults outside PE images go to whoever handled them before.
#pragma once

namespace ldr::pe {

// Installs the handlers (once per process; the first PE load calls it).
void trap_privileged_instructions();

} // namespace ldr::pe
