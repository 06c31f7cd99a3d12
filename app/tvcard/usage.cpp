#include "app/tvcard/usage.h"

namespace tvcard {

std::string usage_text() {
    return R"(Usage: tvcard [global options] COMMAND [arguments]

Loads the card's drivers on the simulated card and talks to them through the
class driver, as an application would.

Commands:
  info                      the filters applications can find: category, pins,
                            directions, mediums, and how the pins join by medium
  caps                      the tuner's capabilities (KSPROPERTY_TUNER_CAPS) and
                            those of its current mode (KSPROPERTY_TUNER_MODE_CAPS)
  status                    the tuner's status (KSPROPERTY_TUNER_STATUS), mode and input
  regs                      the demodulator chip's state and registers, as read on the
                            card (not through the driver)
  tune FREQUENCY | --channel N [--mode tv|atsc] [--input inside|outside] [--wait SECONDS]
                            sets the mode and input when given, then the frequency
                            (Hz, or 61.25MHz, or a US broadcast channel 2..69), lets
                            virtual time run (the tuner's settling time unless --wait
                            says otherwise) and prints the status and the PLL bytes
                            that went to the tuner; in ATSC mode it waits for lock
                            (unless --wait) and adds what the demodulator chip shows:
                            lock, quality, errors, equalizer word, flags and how long
                            the acquisition took
  mode tv|atsc              sets the tuner's mode
  input inside|outside      chooses the antenna connector (from the next frequency on)
  wait SECONDS              lets virtual time run (2, 0.5, 250ms)
  scan [--mode atsc|tv] [--first N] [--last N]
                            tunes every channel of the plan (2..69, ATSC unless
                            --mode tv), waits for each as long as acquisition
                            needs (at most 3 s of virtual time) and lists channel,
                            frequency, modulation, lock and quality
  watch SECONDS [--every SECONDS]
                            polls the demodulator on the card every tracking period
                            (TrackingTimeMilliSec, 250 ms) or --every: lock, quality,
                            errors and score a line, lock and loss as they happen
  xbar                      the crossbar's seven pins (KSPROPERTY_CROSSBAR_PININFO): type,
                            related pin and medium; the routes of outputs 0 and 1
                            (KSPROPERTY_CROSSBAR_ROUTE) and which input can go to
                            which output (KSPROPERTY_CROSSBAR_CAN_ROUTE, -1 is nothing)
  route [--video svideo|tuner|composite] [--audio tuner|line|mute]
                            sets the crossbar's routes and prints what the card now
                            outputs; the video route is kept in the crossbar's
                            LastVideoSource (saved with --xbar-registry or --store)
  graph --dot FILE          writes the filters and their pins joined by medium as a
                            Graphviz graph (pins without a partner end dashed)
  run SCRIPT                the commands in SCRIPT, one a line, in one session
                            ('#' starts a comment; '-' reads standard input)

Global options:
  --registry FILE.reg       the tuner device's settings from FILE.reg instead of the
                            built-in card's; what the driver changes is saved back
  --xbar-registry FILE.reg  the crossbar device's settings the same way (its driver key
                            with DriverData: LastVideoSource, AudioType); saved back
  --store DIR               boot the devices as alvenor installed them in the device
                            store DIR: each driver key from the store's .reg files,
                            changes saved back there. Without it, the host's store
                            (TVCARD_DEVICE_STORE, or $XDG_STATE_HOME/tvcard/devices)
                            is used once the tuner is installed in it
  --air FILE.json           the stations on the air from FILE.json
  --debug-level N           the drivers' DebugLevel before they load (0 trace and
                            errors, 1 detail); their output goes to standard error
  --trace FILE              writes the card's bus trace: .txt for people, .jsonl for
                            programs, .vcd for waveform viewers
  --faults FILE.json        runs the command under the fault plan in FILE.json (bus
                            opens refused, bytes not acknowledged, GPIO commands,
                            query answers, allocations, registry values ...), armed
                            when the card is built, before the drivers load; the
                            faults that fired are listed on standard error after
                            the command (and in --json as "faults_fired")
  --faults-after-boot       arms the --faults plan once the devices have started
  --json                    output for programs, with the platform's field names
  --realtime                virtual time follows the wall clock
  --help                    this text

Exit status: 0 done, 1 the command or the drivers failed, 2 a usage error.
)";
}

} // namespace tvcard
