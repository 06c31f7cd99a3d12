#include "app/machine/machine.h"

#include "app/machine/card_chips.h"
#include "app/machine/machine_device.h"
#include "app/machine/settings_save.h"
#include "platform/kernel/scheduling/schedule_policy.h"
#include "app/machine/start_diagnosis.h"
#include "card/air/air_json.h"
#include "app/machine/fault_arming.h"
#include "platform/kernel/registry/device_registry.h"
#include "platform/kernel/io/io_manager.h"
#include "platform/win32/device_store.h"

namespace machine {

namespace {

std::string without_trailing_newline(std::string text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::shared_ptr<const card::Air> air_of(const MachineOptions& options) {
    if (!options.air_file)
        return std::make_shared<const card::Air>(card::default_air());
    try {
        return std::make_shared<const card::Air>(card::load_air_file(options.air_file->string()));
    } catch (const card::AirFileError& error) {
        throw MachineError(MachineErrorKind::Input, error.what(),
                           "Correct the air description, or leave out --air to "
                           "use the built-in stations.");
    }
}

} // namespace

Machine::Machine(MachineOptions options) : options_(std::move(options)) {
    try {
        boot();
    } catch (...) {
        shutdown();
        card_.reset();
        scope_.reset();
        throw;
    }
}

Machine::~Machine() {
    shutdown();
    chips_ = {};
    card_.reset();
    scope_.reset();
}

void Machine::boot() {
    if (options_.schedule_seed)
        hk::set_schedule_seed(*options_.schedule_seed);
    hk::reset();
    hk::set_scheduling_mode(options_.scheduling);
    scope_ = std::make_unique<hk::ThreadScope>(options_.thread_name);
    threads_at_boot_ = hk::live_thread_count();
    if (options_.debug_sink)
        hk::set_debug_sink(options_.debug_sink);

    auto air = air_of(options_);
    card_ = std::make_unique<card::Card>(options_.card);
    chips_ = add_card_chips(*card_, std::move(air), *options_.card_profile);

    devices_ = plan_devices(options_);
    pnp_driver_ = hk::create_driver_object("pnp");
    for (auto& device : devices_) {
        device->state = states_.size();
        DeviceState state;
        state.function = device->function;
        state.image = device->image_name;
        state.settings_source =
            device->registry_file ? device->registry_file->string() : options_.card_profile->title;
        states_.push_back(state);
    }
    for (auto& device : devices_)
        attach(*device);
    if (!options_.faults_after_boot)
        arm_faults();
    for (MachineDevice* device : start_sequence())
        bring_up(*device);
    if (options_.faults_after_boot)
        arm_faults();
}

// The driver key is bound to the device's physical device object (where the
// driver looks for it) and to the card's device object below it (where a
// fault plan finds the key whose values it answers for).
void Machine::attach(MachineDevice& device) {
    device.pdo = hk::create_device_object(pnp_driver_, 0, 1, device.function + "-pdo");
    hk::bind_driver_key(device.pdo, device.key);
    hk::bind_driver_key(card_->device_below(device.client), device.key);
}

void Machine::arm_faults() {
    if (!options_.faults)
        return;
    try {
        machine::apply_fault_plan(*card_, *options_.faults);
    } catch (const std::invalid_argument& error) {
        throw MachineError(MachineErrorKind::Input,
                           std::string("the fault plan cannot be armed: ") + error.what(),
                           "Correct the fault plan file.");
    }
}

std::vector<card::FiredFault> Machine::fired_faults() {
    if (!options_.faults || !card_)
        return {};
    return machine::fired_faults(*card_);
}

void Machine::bring_up(MachineDevice& device) {
    DeviceState& state = states_[device.state];

    ldr::LoadOptions load;
    auto own_level = options_.function_debug_levels.find(device.function);
    if (own_level != options_.function_debug_levels.end())
        load.variables.push_back({"DebugLevel", own_level->second});
    else if (options_.debug_level)
        load.variables.push_back({"DebugLevel", *options_.debug_level});
    try {
        device.image = ldr::Image::load(device.image_name, load);
    } catch (const ldr::LoadError& error) {
        throw MachineError(MachineErrorKind::Environment,
                           "cannot load the " + device.function + " driver image '" +
                               device.image_name + "': " + error.what(),
                           ldr::Image::image_source().kind == ldr::ImageKind::Windows
                               ? "Build the Windows images (make windows) or give the folder "
                                 "that holds " +
                                     device.image_name + ".sys with --images windows=DIR."
                               : "Build it (ninja " + device.image_name +
                                     ") or set TVCARD_IMAGE_DIR to the directory that holds " +
                                     device.image_name + ".so.");
    }
    state.image_kind = device.image->kind_text();
    state.image_file = device.image->path();
    state.load_address = device.image->load_address();
    if (!NT_SUCCESS(device.image->entry_status())) {
        state.status = device.image->entry_status();
        describe_entry_failure(state);
        return;
    }
    if (options_.image_loaded)
        options_.image_loaded(device.function, *device.image);

    sc::DeviceOptions start;
    start.lower_device = card_->device_below(device.client);
    start.real_pdo = device.pdo;
    start.name = device.function;
    try {
        device.adapter = sc::Adapter::start(device.image, start);
    } catch (const ldr::LoadError& error) {
        state.status = STATUS_UNSUCCESSFUL;
        state.failure = "the " + device.function + " driver cannot be started: " + error.what();
        return;
    }
    state.running = device.adapter->running();
    state.status = device.adapter->status();
    if (!state.running)
        describe_start_failure(state, *device.key);
}

// devices() keeps the tuner first whatever the start order: it is the order
// the functions are listed in, not the order they came up in.
std::vector<MachineDevice*> Machine::start_sequence() const {
    std::vector<MachineDevice*> sequence;
    const card::ClientFunction first = options_.start_order == StartOrder::CrossbarFirst
                                           ? card::ClientFunction::Crossbar
                                           : card::ClientFunction::Tuner;
    for (const auto& device : devices_)
        if (device->client == first)
            sequence.push_back(device.get());
    for (const auto& device : devices_)
        if (device->client != first)
            sequence.push_back(device.get());
    return sequence;
}

const DeviceState* Machine::device(std::string_view function) const {
    for (const DeviceState& state : states_)
        if (state.function == function)
            return &state;
    return nullptr;
}

sc::Adapter* Machine::adapter(std::string_view function) const {
    for (const auto& device : devices_)
        if (device->function == function)
            return device->adapter.get();
    return nullptr;
}

ldr::Image* Machine::image(std::string_view function) const {
    for (const auto& device : devices_)
        if (device->function == function)
            return device->image.get();
    return nullptr;
}

const DeviceState* Machine::first_failed_device() const {
    for (const DeviceState& state : states_)
        if (!state.running)
            return &state;
    return nullptr;
}

std::shared_ptr<hk::RegistryKey> Machine::driver_key(std::string_view function) const {
    for (const auto& device : devices_)
        if (device->function == function)
            return device->key;
    return nullptr;
}

void Machine::run_for(hk::VirtualTime duration) {
    if (duration <= 0)
        return;
    LARGE_INTEGER interval;
    interval.QuadPart = -duration; // relative, in 100 ns units
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

ShutdownReport Machine::shutdown() {
    if (shut_down_)
        return report_;
    shut_down_ = true;
    if (!scope_)
        return report_; // the kernel never came up
    stop_devices(report_);
    save_settings(report_);
    if (wait_for_driver_threads(report_))
        unload_images(report_);
    remove_device_objects();
    hk::set_debug_sink(nullptr);
    return report_;
}

void Machine::stop_devices(ShutdownReport& report) {
    for (auto& device : devices_) {
        if (!device->adapter)
            continue;
        DeviceStop stop;
        stop.function = device->function;
        stop.status = device->adapter->stop();
        stop.outstanding_requests = device->adapter->outstanding_requests();
        report.stops.push_back(stop);
        device->adapter.reset();
    }
    // The capture driver's own answering threads are not the drivers'.
    card_->wait_for_answers();
}

void Machine::save_settings(ShutdownReport& report) {
    for (auto& device : devices_) {
        if (!device->registry_file || device->key->same_contents(*device->key_at_boot))
            continue;
        std::filesystem::path file = *device->registry_file;
        const auto save = [&]() -> std::optional<std::string> {
            auto saved = save_key_changes(file, *device->key_at_boot, *device->key,
                                          device->key_path, device->file_format);
            if (!saved)
                return saved.error().to_string();
            return std::nullopt;
        };
        std::optional<std::string> problem;
        if (device->store_dir) {
            // An install may have moved or dropped the key since boot.
            bool installed = false;
            auto failed =
                win32host::with_store_locked(*device->store_dir,
                                             [&](const std::vector<win32host::InstalledDevice>& now)
                                                 -> std::optional<win32host::StoreError> {
                                                 for (const win32host::InstalledDevice& d : now)
                                                     if (d.service == device->image_name) {
                                                         installed = true;
                                                         file = d.driver_key_file;
                                                     }
                                                 if (installed)
                                                     problem = save();
                                                 return std::nullopt;
                                             });
            if (failed)
                problem = failed->message;
            else if (!installed)
                problem = "the " + device->function +
                          " is no longer installed in the device store " +
                          device->store_dir->string();
        } else {
            problem = save();
        }
        if (!problem)
            report.notes.push_back("saved the " + device->function + "'s changed settings to " +
                                   file.string());
        else
            report.problems.push_back("cannot save the " + device->function + "'s settings to " +
                                      file.string() + ": " + *problem);
    }
}

bool Machine::wait_for_driver_threads(ShutdownReport& report) {
    // The tuner's uninitialization waits for its tracking thread's object, so
    // once the devices have stopped no driver thread is left to wait for. One
    // that is would run freed code: the images then stay loaded.
    if (hk::live_thread_count() <= threads_at_boot_)
        return true;
    report.problems.push_back(std::to_string(hk::live_thread_count() - threads_at_boot_) +
                              " driver thread(s) still running after the devices "
                              "stopped: the images stay loaded");
    return false;
}

void Machine::unload_images(ShutdownReport& report) {
    for (auto& device : devices_) {
        if (!device->image)
            continue;
        ldr::UnloadReport unloaded = device->image->unload();
        if (!unloaded.clean())
            report.problems.push_back(without_trailing_newline(unloaded.message));
        report.unloads.push_back(std::move(unloaded));
        device->image.reset();
    }
}

void Machine::remove_device_objects() {
    for (auto& device : devices_) {
        if (!device->pdo)
            continue;
        hk::unbind_driver_key(device->pdo);
        hk::unbind_driver_key(card_->device_below(device->client));
        hk::delete_device_object(device->pdo);
        device->pdo = nullptr;
    }
    if (pnp_driver_) {
        hk::delete_driver_object(pnp_driver_);
        pnp_driver_ = nullptr;
    }
}

} // namespace machine
