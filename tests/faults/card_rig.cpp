#include "tests/faults/card_rig.h"

#include "app/machine/fault_arming.h"
#include "platform/include/ks_types.h"

namespace faulttest {

CardRig::CardRig(RigSettings settings) : profile_(machine::builtin_card_profile()) {
    machine::set_driver_data(profile_.tuner_settings, "TunerMode", settings.tuner_mode);
    if (settings.audio_type)
        machine::set_driver_data(profile_.crossbar_settings, "AudioType", *settings.audio_type);

    machine::MachineOptions options;
    options.card_profile = &profile_;
    options.with_tuner = settings.with_tuner;
    options.with_crossbar = settings.audio_type.has_value();
    options.start_order = machine::StartOrder::TunerFirst;
    // No debugger is attached: breaks after errors are recorded and the run
    // goes on.
    options.debug_level = 0;
    options.thread_name = "application";
    // A tracking thread signals its end and leaves a moment later; the image
    // must outlive it.
    options.driver_thread_grace = 1000 * hk::kMillisecond;
    machine_ = std::make_unique<machine::Machine>(options);
}

CardRig::~CardRig() {
    if (!finished_)
        finish();
    machine_.reset();
}

bool CardRig::started() const {
    for (const machine::DeviceState& device : machine_->devices()) {
        const sc::Adapter* adapter = machine_->adapter(device.function);
        if (adapter == nullptr || !adapter->running())
            return false;
    }
    return true;
}

void CardRig::run_for(hk::VirtualTime duration) {
    machine_->run_for(duration);
}

sc::Reply CardRig::set_frequency(ULONG hz) {
    KSPROPERTY_TUNER_FREQUENCY_S property{}, data{};
    data.Frequency = hz;
    return tuner().set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, property, data);
}

sc::Reply CardRig::set_mode(ULONG mode) {
    KSPROPERTY_TUNER_MODE_S property{}, data{};
    data.Mode = mode;
    return tuner().set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE, property, data);
}

sc::Reply CardRig::tuner_status(KSPROPERTY_TUNER_STATUS_S& answer) {
    KSPROPERTY_TUNER_STATUS_S property{};
    answer = {};
    return tuner().get_property(PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, property, answer);
}

sc::Reply CardRig::set_route(ULONG input, ULONG output) {
    KSPROPERTY_CROSSBAR_ROUTE_S property{}, data{};
    property.IndexInputPin = input;
    property.IndexOutputPin = output;
    data = property;
    return crossbar().set_property(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_ROUTE, property,
                                   data);
}

sc::Reply CardRig::get_route(ULONG output, ULONG& input) {
    KSPROPERTY_CROSSBAR_ROUTE_S property{}, data{};
    property.IndexOutputPin = output;
    data = property;
    sc::Reply reply = crossbar().get_property(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_ROUTE,
                                              property, data);
    input = data.IndexInputPin;
    return reply;
}

RigEnd CardRig::finish() {
    RigEnd end;
    finished_ = true;
    machine::ShutdownReport report = machine_->shutdown();
    for (const machine::DeviceStop& stop : report.stops) {
        (stop.function == "tuner" ? end.tuner_stop : end.crossbar_stop) = stop.status;
        end.outstanding += stop.outstanding_requests;
    }
    end.threads_left = report.threads_left;
    end.unloads = report.unloads;
    end.faults_fired = machine::fired_faults(card()).size();
    machine::clear_fault_plan(card());
    end.i2c_claimed = card().i2c_claimed();
    end.gpio_claimed = card().gpio_claimed();
    return end;
}

} // namespace faulttest
