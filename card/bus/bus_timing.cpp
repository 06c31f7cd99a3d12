#include "card/bus/bus_timing.h"

namespace card {

hk::VirtualTime bus_time_at_any_rate(unsigned clocks, ULONG clock_rate) {
    if (clocks == 0 || clock_rate == 0)
        return 0;
    const hk::VirtualTime units = static_cast<hk::VirtualTime>(clocks) * hk::kSecond;
    return (units + clock_rate - 1) / clock_rate;
}

} // namespace card
