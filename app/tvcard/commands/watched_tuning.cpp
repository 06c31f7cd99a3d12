#include "app/tvcard/commands/watched_tuning.h"

#include "app/tvcard/output/records.h"

#include "card/air/air.h"

namespace tvcard {

void describe_watched_tuning(WatchChart& chart, const card::TunerModule* module,
                             const SessionContext& context) {
    chart.subject.card = context.card;
    chart.subject.air = context.air;
    const std::optional<ks::Tuner> found = ks::Tuner::find_first();
    if (!found)
        return;
    const ks::Tuner& tuner = *found;
    if (auto mode = tuner.mode(); mode.ok())
        chart.subject.mode = modes_text(mode.record.Mode);
    auto frequency = tuner.frequency();
    if (frequency.ok() && frequency.record.Frequency != 0)
        chart.frequency = frequency.record.Frequency;
    auto input = tuner.input();
    if (input.ok())
        chart.input = input_text(input.record.InputIndex);
    if (!chart.frequency || !input.ok() || module == nullptr || input.record.InputIndex > 1)
        return;
    const card::Connector connector =
        input.record.InputIndex == 1 ? card::Connector::Inside : card::Connector::Outside;
    if (const card::Station* station = module->air()->find(connector, *chart.frequency))
        chart.station = station->name;
}

} // namespace tvcard
