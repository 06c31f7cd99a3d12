// The simulated machine: a freshly booted host kernel, the card with its
// chips, and each of the card's functions (the tuner, and the crossbar once
// its driver image exists) as the platform would bring it up: the device's
// physical device object bound to its driver key, the driver image loaded, and
// the class driver's device started on the card's device object. Everything an
// application does afterwards goes through the class driver (ksclient).
//
// One machine at a time per process: booting resets the kernel. The machine
// registers the constructing thread as the simulated thread "tvcard" and must
// be used and destroyed on that thread.
#pragma once

#include "app/machine/card_chips.h"
#include "app/machine/card_profile.h"
#include "app/machine/machine_error.h"
#include "card/card.h"
#include "card/faults/fault_plan.h"
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/hk_core.h"
#include "platform/kernel/registry/registry_tree.h"
#include "platform/loader/image.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sc {
class Adapter;
}

namespace machine {

struct MachineDevice;

// The order in which the capture driver starts its child devices. Both
// drivers pulse GPIO pin 3, the reset of the demodulator and of the BTSC
// processor alike: the device started last resets the chips after the other
// has set its own chip up. The card enumerates the crossbar's function first,
// so a tuner registered in ATSC sets the demodulator up last.
enum class StartOrder {
    CrossbarFirst,
    TunerFirst,
};

struct MachineOptions {
    // The tuner device's driver key from a .reg file instead of the built-in
    // card's; what the driver writes is saved back to the file at shutdown.
    std::optional<std::filesystem::path> tuner_registry;
    // The crossbar device's driver key from a .reg file, saved back the same way.
    std::optional<std::filesystem::path> crossbar_registry;
    // Boot the devices as the Plug and Play installer installed them: each
    // function's driver key from the store's .reg file (saved back there).
    // A .reg file given above for a function wins over the store's.
    std::optional<std::filesystem::path> device_store;
    // The stations on the air (a JSON air description) instead of the
    // built-in air.
    std::optional<std::filesystem::path> air_file;
    // Written into each driver image's DebugLevel before DriverEntry runs.
    std::optional<std::int64_t> debug_level;
    hk::SchedulingMode scheduling = hk::SchedulingMode::Deterministic;
    // The deterministic mode's choice among ready threads
    // (platform/kernel/scheduling/schedule_policy.h); none keeps the one in
    // force (TVCARD_SCHEDULE_SEED, else 0: the ready order).
    std::optional<std::uint64_t> schedule_seed;
    // Receives every debugger record as it is made (DbgPrint text, breaks,
    // assertions), on the thread that made it.
    hk::DebugSink debug_sink;
    card::CardSettings card;
    // Load the crossbar when its image is there (vandik.so in the image directory).
    bool with_crossbar = true;
    StartOrder start_order = StartOrder::CrossbarFirst;
    // The card's chips and the settings its INF files install (card_profile.h).
    const CardProfile* card_profile = &builtin_card_profile();
    // A fault plan armed on the card and in the kernel: by default once the
    // card is built and the device objects are bound to their driver keys,
    // before any driver image loads (so start-up failures can be reached);
    // with faults_after_boot once every device has started.
    std::optional<card::FaultPlan> faults;
    bool faults_after_boot = false;

    // What test rigs set; tvcard leaves them as they are.
    // Bring up the tuner's function (a rig may want the crossbar alone).
    bool with_tuner = true;
    // The simulated thread the machine's constructing thread becomes.
    std::string thread_name = "tvcard";
    // A function's own DebugLevel ("tuner", "crossbar"), over debug_level.
    std::map<std::string, std::int64_t, std::less<>> function_debug_levels;
    // Called once a function's image has loaded and its DriverEntry has run,
    // before its device starts: where a debugger would name locks or set
    // breakpoints in the image.
    std::function<void(std::string_view function, ldr::Image& image)> image_loaded;
    // How long shutdown lets virtual time run, a millisecond at a time, for
    // driver threads still alive once the devices have stopped.
    hk::VirtualTime driver_thread_grace = 0;
};

// One of the card's functions as the machine brought it up.
struct DeviceState {
    std::string function; // "tuner", "crossbar"
    std::string image;    // "plimtor", "vandik"
    bool running = false;
    NTSTATUS status = STATUS_UNSUCCESSFUL; // the failing step's status when not running
    // Why it does not run and how to put it right; empty while it runs.
    std::string failure;
    std::string hint;
    // Where the device's settings came from: a file path, or "the built-in card".
    std::string settings_source;
    // What was loaded: "shared object" or "PE32+ (x64)", the file, and the
    // address of its first byte in this process; empty until it is loaded.
    std::string image_kind;
    std::string image_file;
    const void* load_address = nullptr;
};

// The DebugLevel a loaded driver image holds now.
struct DriverDebugLevel {
    std::string function; // "tuner", "crossbar"
    std::string image;    // "plimtor", "vandik"
    std::int32_t level = -1;
};

// How one device's stop went.
struct DeviceStop {
    std::string function; // "tuner", "crossbar"
    NTSTATUS status = STATUS_SUCCESS;
    std::size_t outstanding_requests = 0; // not finished when it stopped
};

struct ShutdownReport {
    // Leaks found at unload, settings that could not be saved: the run is not clean.
    std::vector<std::string> problems;
    // What was done that the user should know of (settings saved to a file).
    std::vector<std::string> notes;
    // The same in detail, for rigs that check each part.
    std::vector<DeviceStop> stops;          // in the order of devices()
    std::size_t threads_left = 0;           // driver threads alive after the stop
    std::vector<ldr::UnloadReport> unloads; // of each image unloaded
    bool clean() const { return problems.empty(); }
};

class Machine {
  public:
    // Boots. Throws MachineError when it cannot (the .reg file does not read,
    // a driver image does not load); a driver that loads but whose device does
    // not start is not an error here: devices() says so.
    explicit Machine(MachineOptions options = {});
    // Shuts down when shutdown() was not called.
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const std::vector<DeviceState>& devices() const { return states_; }
    const DeviceState* device(std::string_view function) const;
    // The first device that does not run, or null.
    const DeviceState* first_failed_device() const;

    // The device's driver key as the driver sees it now (null for a function
    // the machine does not have).
    std::shared_ptr<hk::RegistryKey> driver_key(std::string_view function) const;

    card::Card& card() { return *card_; }
    const card::Card& card() const { return *card_; }
    // The card's chips, for what a signal meter or a logic analyser would show.
    const CardChips& chips() const { return chips_; }

    // A function's started device and its loaded image, as a test talks to
    // them directly (null when there is none, and after shutdown).
    sc::Adapter* adapter(std::string_view function) const;
    ldr::Image* image(std::string_view function) const;

    // The faults of MachineOptions::faults that fired so far (empty without a plan).
    std::vector<card::FiredFault> fired_faults();

    // The drivers' DebugLevel, read and written in the loaded image while it
    // runs, as a kernel debugger does: the drivers test it at every message,
    // so the next message already follows a new level. The write is a plain
    // store into the image, not synchronised with the drivers' threads; in the
    // deterministic and real-time modes none of them runs while the machine's
    // thread does. A function that has no loaded image (none of that name, or
    // after shutdown) has no level: debug_level() gives none, and
    // set_debug_level() returns false.
    std::optional<std::int32_t> debug_level(std::string_view function) const;
    bool set_debug_level(std::string_view function, std::int32_t level);
    // Sets it in every loaded image; returns how many there were.
    std::size_t set_debug_level(std::int32_t level);
    // Each loaded image's level, in the order of devices().
    std::vector<DriverDebugLevel> debug_levels() const;

    // Lets virtual time run for `duration` (the drivers' threads run meanwhile).
    void run_for(hk::VirtualTime duration);
    hk::VirtualTime now() const { return hk::now(); }

    // Stops every device, saves settings that came from a file and changed,
    // unloads the images and reports what they left behind. The card stays
    // (its trace can still be read) until the machine is destroyed. Later
    // calls return the first report.
    ShutdownReport shutdown();
    bool is_shut_down() const { return shut_down_; }

  private:
    void boot();
    void add_functions();
    void attach(MachineDevice& device);
    void arm_faults();
    void bring_up(MachineDevice& device);
    std::vector<MachineDevice*> start_sequence() const;
    void stop_devices(ShutdownReport& report);
    void save_settings(ShutdownReport& report);
    bool wait_for_driver_threads(ShutdownReport& report);
    void unload_images(ShutdownReport& report);
    void remove_device_objects();
    MachineDevice* loaded_device(std::string_view function) const;

    MachineOptions options_;
    std::unique_ptr<hk::ThreadScope> scope_;
    std::size_t threads_at_boot_ = 0;
    std::unique_ptr<card::Card> card_;
    CardChips chips_;
    PDRIVER_OBJECT pnp_driver_ = nullptr;
    std::vector<std::unique_ptr<MachineDevice>> devices_;
    std::vector<DeviceState> states_;
    bool shut_down_ = false;
    ShutdownReport report_;
};

} // namespace machine
