// Help topic "card": the simulated card beneath the drivers.
#include "app/tvcard/help/help_model.h"

namespace tvcard::help {

TopicPage card_topic() {
    return {
        .name = "card",
        .title = "THE SIMULATED CARD",
        .summary = "the chips on the simulated card, its bus and its GPIO lines",
        .body = {
            Paragraph{"tvcard boots a simulated PCI TV capture card and loads the real driver "
                      "code on it: plimtor, the TV tuner driver, and vandik, the crossbar "
                      "driver, each a stream class minidriver, with our own host kernel and "
                      "class driver beneath them. Virtual time runs as fast as the code allows "
                      "(--realtime makes it follow the clock), and every run is repeatable byte "
                      "for byte. The card carries:"},
            Definitions{
                {{"capture driver",
                  "\"sedrin\", the card's own driver, with one device object per client "
                  "function (tuner, crossbar). It answers their query-interface requests with "
                  "its I2C and GPIO interfaces, lets one client at a time claim the I2C bus or "
                  "the GPIO block, turns their accesses into traffic on the card's I2C bus (100 "
                  "or 400 kHz) and 32 GPIO lines, and selects the video input the crossbar asks "
                  "for."},
                 {"tuner module",
                  "a 1236D-class PLL tuner at I2C address 0x61 (C2, the write form) with two "
                  "antenna "
                  "connectors, outside (input 0, a roof antenna) and inside (input 1, a cable "
                  "feed). It takes four bytes: the divider (the oscillator runs at divider x "
                  "62.5 kHz), a control byte (CE: fast charge pump, 8E: slow and fine) and a "
                  "band byte (A0 low, 90 mid, 30 high band; bit 0 the outside connector, bit 1 "
                  "the analog TV path, clear for the digital path to the demodulator). Its "
                  "status byte has bit 6 set once the PLL is locked."},
                 {"demodulator chip",
                  "an 8VSB/QAM demodulator at I2C address 0x0A (14), fed from the tuner module's "
                  "digital path, with 256 registers; register 5E reads 0E while 8VSB is locked. "
                  "Its reset input is GPIO pin 3. The tuner driver sets it up in ATSC mode and "
                  "polls it every tracking period; tvcard regs and tvcard watch read it "
                  "directly."},
                 {"BTSC processor",
                  "a stereo audio processor at I2C address 0x40 (80) that the crossbar driver "
                  "programs "
                  "for the tuner's sound (AudioType 1, the built-in card); it shares the reset "
                  "on GPIO pin 3 and has no line input."},
                 {"GPIO audio switch",
                  "an analog switch on GPIO pins 0 to 4 and 7, used when AudioType is 0: pattern "
                  "83 mutes, 0E passes the tuner audio, 8A the line input."},
                 {"the air",
                  "what the two connectors receive: analog and digital stations with their "
                  "level, noise, echoes and fades (see 'tvcard help air')."}}},
            Paragraph{"--card NAME chooses the card; each comes with the settings its INF files "
                      "install (tvcard info says which card the settings came from):"},
            Definitions{
                {{"builtin",
                  "the card above, the default: TunerType 5, TunerBrand 6, TunerI2CAddress C2, "
                  "AudioType 1"},
                 {"analog",
                  "a TV-only card: an NTSC tuner module of brand 5 at C0 with one antenna input "
                  "and the analog path only, the GPIO audio switch, no demodulator and no BTSC "
                  "processor, and nothing wired to GPIO pin 3: TunerType 1, TunerBrand 5, "
                  "TunerI2CAddress C0, AudioType 0"}}},
            Paragraph{"A setting that names hardware the card does not have (AudioType 0 on the "
                      "built-in card, AudioType 1 on the analog card, TunerMode 16 on a card "
                      "without a demodulator) is warned of once on standard error, and the "
                      "drivers still run as configured: on the built-in card the GPIO switch's "
                      "mute pattern (83) drives pin 3 low and holds the demodulator and the "
                      "BTSC processor in reset."},
            Paragraph{"The two drivers share the card. GPIO pin 3 resets both the demodulator "
                      "and the BTSC processor, so each driver's reset pulse wipes the other's "
                      "chip. The capture driver starts the crossbar's device first, as the card "
                      "lists its functions, so a tuner registered in ATSC sets the demodulator "
                      "up last and keeps it. The other way round stays: the tuner's reset on its "
                      "first switch to ATSC silences the BTSC processor while the crossbar still "
                      "reports its audio route; route, xbar and status then say that the card's "
                      "audio output is silent, and routing the audio again brings it back. The "
                      "I2C bus is lent to one driver at a time: a claim made while the other "
                      "driver holds it waits up to 50 ms of virtual time for the bus and is "
                      "refused only then, so a channel change during the audio programming "
                      "takes its turn."},
            Paragraph{"When bus transfers fail during a command whose requests the drivers "
                      "completed successfully (a lock that never came, a route whose audio "
                      "programming went unacknowledged), the result says how many failed and to "
                      "which chip (\"failed_transfers\" in --json); --strict makes such a run "
                      "exit 1."},
            Paragraph{"The drivers find their settings in the registry (see 'tvcard help "
                      "registry'); everything that crosses the bus can be written to a trace "
                      "(see 'tvcard help traces') and any access can be made to fail (see "
                      "'tvcard help faults')."},
            Paragraph{"The drivers run as one of two kinds of image. By default they are the "
                      "host build's shared objects (plimtor.so, vandik.so), what the sanitizers "
                      "check. With --images windows tvcard runs the images that ship instead: "
                      "the x64 plimtor.sys and vandik.sys of 'make windows', mapped by the "
                      "host's own PE loader, their imports bound to the same host kernel and "
                      "class driver, their IRQL changes (moves to and from CR8) carried out on "
                      "the simulated thread. Both kinds drive the card byte for byte alike; "
                      "tvcard info says which kind each driver is and where it was loaded. The "
                      "x86 images are not run: their calling conventions need a 32-bit host."},
            Examples{{{"tvcard info", "the two filters the drivers registered"},
                      {"tvcard --trace card.txt tune --channel 3 && cat card.txt",
                       "every transaction and GPIO write of the session, the PLL writes to C2 "
                       "among them"},
                      {"tvcard --trace audio.txt route --audio tuner && grep ' 80 ' audio.txt",
                       "the crossbar programming the BTSC processor at 80"},
                      {"printf 'tune --channel 14 --mode atsc\\nregs\\n' | tvcard run -",
                       "the demodulator's registers once it has locked"},
                      {"tvcard --card analog tune --channel 3",
                       "the analog card's module at C0 tuned to WAAA"},
                      {"printf 'route --audio tuner\\nmode atsc\\nstatus\\n' | tvcard run -",
                       "the tuner's demodulator reset silences the routed tuner audio, and "
                       "status says so"}}},
        }};
}

} // namespace tvcard::help
