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
                            that went to the tuner
  mode tv|atsc              sets the tuner's mode
  input inside|outside      chooses the antenna connector (from the next frequency on)
  wait SECONDS              lets virtual time run (2, 0.5, 250ms)
  run SCRIPT                the commands in SCRIPT, one a line, in one session
                            ('#' starts a comment; '-' reads standard input)

Global options:
  --registry FILE.reg       the tuner device's settings from FILE.reg instead of the
                            built-in card's; what the driver changes is saved back
  --air FILE.json           the stations on the air from FILE.json
  --debug-level N           the drivers' DebugLevel before they load (0 trace and
                            errors, 1 detail); their output goes to standard error
  --trace FILE              writes the card's bus trace: .txt for people, .jsonl for
                            programs, .vcd for waveform viewers
  --json                    output for programs, with the platform's field names
  --realtime                virtual time follows the wall clock
  --help                    this text

Exit status: 0 done, 1 the command or the drivers failed, 2 a usage error.
)";
}

} // namespace tvcard
