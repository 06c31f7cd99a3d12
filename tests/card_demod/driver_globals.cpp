// The tuner image's diagnostics switches, which the demodulator library and the
// bus-access library read. The tests set them; this image has no DriverEntry.
#include "platform/include/nt_kernel.h"

extern "C" {
LONG DebugLevel = -1;
LONG BreakOnError = 1;
}
