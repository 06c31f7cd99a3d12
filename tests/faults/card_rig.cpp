#include "tests/faults/card_rig.h"

#include "app/machine/fault_arming.h"
#include "card/air/air.h"
#include "platform/include/ks_types.h"
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/registry/device_registry.h"

namespace faulttest {

CardRig::CardRig(RigSettings settings) {
    hk::reset();
    scope_ = std::make_unique<hk::ThreadScope>("application");
    threads_at_start_ = hk::live_thread_count();
    card_ = std::make_unique<card::Card>();
    chips_ =
        machine::add_card_chips(*card_, std::make_shared<const card::Air>(card::default_air()));

    if (settings.with_tuner) {
        tuner_key_ = hk::RegistryKey::create_root("0000");
        auto data = tuner_key_->create_subkey("DriverData");
        data->set_dword("TunerType", 5);
        data->set_dword("TunerBrand", 6);
        data->set_dword("TunerI2CAddress", 0xC2);
        data->set_dword("TunerInput", 0);
        data->set_dword("TunerMode", settings.tuner_mode);
        data->set_dword("TrackingTimeMilliSec", 250);
        hk::bind_driver_key(card_->tuner_device(), tuner_key_);
        tuner_ = start("plimtor", card::ClientFunction::Tuner, tuner_image_);
    }
    if (settings.audio_type) {
        crossbar_key_ = hk::RegistryKey::create_root("0001");
        auto data = crossbar_key_->create_subkey("DriverData");
        data->set_dword("LastVideoSource", 1);
        data->set_dword("AudioType", *settings.audio_type);
        hk::bind_driver_key(card_->crossbar_device(), crossbar_key_);
        crossbar_ = start("vandik", card::ClientFunction::Crossbar, crossbar_image_);
    }
}

CardRig::~CardRig() {
    if (!finished_)
        finish();
    hk::unbind_driver_key(card_->tuner_device());
    hk::unbind_driver_key(card_->crossbar_device());
    card_.reset();
    scope_.reset();
}

std::unique_ptr<sc::Adapter> CardRig::start(const std::string& image_name,
                                            card::ClientFunction client,
                                            std::shared_ptr<ldr::Image>& image) {
    // No debugger is attached: breaks after errors are recorded and the run
    // goes on.
    image = ldr::Image::load(image_name, ldr::LoadOptions{{"DebugLevel", 0}});
    sc::DeviceOptions options;
    options.lower_device = card_->device_below(client);
    options.name = image_name;
    return sc::Adapter::start(image, options);
}

bool CardRig::started() const {
    return (!tuner_ || tuner_->running()) && (!crossbar_ || crossbar_->running());
}

void CardRig::run_for(hk::VirtualTime duration) {
    LARGE_INTEGER interval;
    interval.QuadPart = -duration;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

sc::Reply CardRig::set_frequency(ULONG hz) {
    KSPROPERTY_TUNER_FREQUENCY_S property{}, data{};
    data.Frequency = hz;
    return tuner_->set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, property, data);
}

sc::Reply CardRig::set_mode(ULONG mode) {
    KSPROPERTY_TUNER_MODE_S property{}, data{};
    data.Mode = mode;
    return tuner_->set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE, property, data);
}

sc::Reply CardRig::tuner_status(KSPROPERTY_TUNER_STATUS_S& answer) {
    KSPROPERTY_TUNER_STATUS_S property{};
    answer = {};
    return tuner_->get_property(PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS, property, answer);
}

sc::Reply CardRig::set_route(ULONG input, ULONG output) {
    KSPROPERTY_CROSSBAR_ROUTE_S property{}, data{};
    property.IndexInputPin = input;
    property.IndexOutputPin = output;
    data = property;
    return crossbar_->set_property(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_ROUTE, property,
                                   data);
}

sc::Reply CardRig::get_route(ULONG output, ULONG& input) {
    KSPROPERTY_CROSSBAR_ROUTE_S property{}, data{};
    property.IndexOutputPin = output;
    data = property;
    sc::Reply reply = crossbar_->get_property(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_ROUTE,
                                              property, data);
    input = data.IndexInputPin;
    return reply;
}

RigEnd CardRig::finish() {
    RigEnd end;
    finished_ = true;
    for (auto* adapter : {&tuner_, &crossbar_}) {
        if (!*adapter)
            continue;
        NTSTATUS stopped = (*adapter)->stop();
        (adapter == &tuner_ ? end.tuner_stop : end.crossbar_stop) = stopped;
        end.outstanding += (*adapter)->outstanding_requests();
    }
    // A tracking thread signals its end and leaves a moment later; the image
    // must outlive it.
    for (int wait = 0; wait < 1000 && hk::live_thread_count() > threads_at_start_; ++wait)
        run_for(hk::kMillisecond);
    end.threads_left = hk::live_thread_count() - threads_at_start_;
    tuner_.reset();
    crossbar_.reset();
    end.faults_fired = machine::fired_faults(*card_).size();
    machine::clear_fault_plan(*card_);
    for (auto* image : {&tuner_image_, &crossbar_image_}) {
        if (!*image)
            continue;
        end.unloads.push_back((*image)->unload());
        image->reset();
    }
    end.i2c_claimed = card_->i2c_claimed();
    end.gpio_claimed = card_->gpio_claimed();
    return end;
}

} // namespace faulttest
