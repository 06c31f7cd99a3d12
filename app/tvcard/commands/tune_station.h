// A tune by a station's name: where it is (channel, mode, input), found on the
// air or in a channel file a scan wrote.
#pragma once

#include "app/machine/machine.h"
#include "app/tvcard/commands/commands.h"

namespace tvcard {

// `command` with its station resolved into a channel and frequency, and its
// mode and input where the command gives none. Throws CommandError (no such
// station) or UsageError (a channel file that does not read).
TuneCommand tune_of_station(const TuneCommand& command, const machine::Machine& machine);

} // namespace tvcard
