// What a watch's chart says it watched: the tuner's mode, frequency and input
// as the driver answers them, and the station the air has there.
#pragma once

#include "app/ksclient/tuner.h"
#include "app/tvcard/commands/session.h"
#include "app/tvcard/pictures/svg_watch_chart.h"

#include "card/chips/tuner_module.h"

namespace tvcard {

// Fills the chart's subject, frequency, input and station. The driver answers
// these gets from what it keeps, so nothing goes on the bus and the watch's
// trace stays as it was; `module` (null on a card without one) gives the air.
// Without a tuner filter (its device did not start) the chart says so in its
// title and is drawn all the same.
void describe_watched_tuning(WatchChart& chart, const card::TunerModule* module,
                             const SessionContext& context);

} // namespace tvcard
