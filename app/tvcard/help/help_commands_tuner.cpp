// The help pages of the commands that talk to the tuner filter (and of info,
// which lists every filter).
#include "app/tvcard/help/help_model.h"

namespace tvcard::help {

namespace {

CommandPage info_page() {
    return {
        .name = "info",
        .synopsis = "info",
        .summary = "the filters applications can find, their pins and mediums, and how the "
                   "pins join",
        .description =
            {Paragraph{"Boots the card, then lists the filters the drivers registered, as an "
                       "application enumerating the device categories finds them: the "
                       "category (KSCATEGORY_TVTUNER, KSCATEGORY_CROSSBAR) with its GUID, the "
                       "filter's driver and its pins, each with its direction, its name (the "
                       "crossbar's pins by their types, the tuner's by the mediums of its "
                       "capabilities: tuner video, S-Video, audio decoder ...) and medium "
                       "(Set, Id, Flags)."},
             Paragraph{"Pins of two filters that carry the same medium are joined, the way a "
                       "graph builder connects the tuner's video output to the crossbar's tuner "
                       "video input; the pins left without a partner are listed after them. "
                       "Last, each device and where its settings came from: the built-in card, "
                       "a --registry or --xbar-registry file, or a device store. A device that did "
                       "not start says why there, after the filters of those that did, and "
                       "info then exits 1."}},
        .options = {},
        .examples = {{"tvcard info", "the tuner and crossbar filters on the built-in card"},
                     {"tvcard --debug-level 1 info",
                      "the same, with the drivers' own messages on standard error"},
                     {"tvcard --json info", "the filters, pins and joins for a program"}},
        .output = {Paragraph{"In words: one block per category, then \"Pins joined by "
                             "medium\", \"Pins without a partner\" and \"Devices and where their "
                             "settings come from\"."},
                   Paragraph{"With --json: \"filters\" (index, category name and guid, driver, "
                             "device, pins with index, direction, name and medium), \"graph\" "
                             "(connections from/to filter and pin, with the medium; unmatched "
                             "pins) and \"devices\"."}},
    };
}

CommandPage caps_page() {
    return {
        .name = "caps",
        .synopsis = "caps",
        .summary = "the tuner's capabilities and those of its current mode",
        .description = {Paragraph{
            "Asks the tuner filter for KSPROPERTY_TUNER_CAPS (the modes it supports and the "
            "mediums of its video and audio outputs) and KSPROPERTY_TUNER_MODE_CAPS for the "
            "mode it is in: the analog standards, the frequency range, the tuning step, the "
            "number of antenna inputs, the settling time and the tuning strategy. They follow "
            "the TunerType setting (see 'tvcard help registry')."}},
        .options = {},
        .examples = {{"tvcard caps", "TV mode: NTSC-M, 55.25 to 801.25 MHz in 62.5 kHz steps"},
                     {"printf 'mode atsc\\ncaps\\n' | tvcard run -",
                      "the capabilities of the ATSC mode"},
                     {"tvcard --json caps", "the two records under their property names"},
                     {"tvcard --csv caps", "the same fields as a table for a spreadsheet"}},
        .output = {Paragraph{"In words: each record's fields by their platform names, with "
                             "units and the meaning of codes (\"Mode 1 (TV)\", \"Strategy 1 "
                             "(PLL)\")."},
                   Paragraph{"With --json: \"properties\" holds KSPROPERTY_TUNER_CAPS and "
                             "KSPROPERTY_TUNER_MODE_CAPS, each with \"status\" (STATUS_SUCCESS "
                             "...) and \"record\" (ModesSupported, VideoMedium, ... MinFrequency, "
                             "MaxFrequency, TuningGranularity, NumberOfInputs, SettlingTime, "
                             "Strategy)."},
                   Paragraph{"With --csv: the header property,field,value and a row a field "
                             "of the two records, the values as in the JSON; a medium's Set, Id "
                             "and Flags a row each (VideoMedium.Set ...)."}},
    };
}

CommandPage status_page() {
    return {
        .name = "status",
        .synopsis = "status",
        .summary = "the tuner's status, mode and input",
        .description = {Paragraph{
            "Asks the tuner filter for KSPROPERTY_TUNER_STATUS (the frequency it is tuned to, "
            "the PLL offset, the signal strength and whether the PLL is still busy locking), "
            "KSPROPERTY_TUNER_MODE and KSPROPERTY_TUNER_INPUT. On a freshly booted card nothing "
            "is tuned yet, so Busy is 1; status is most useful in a script after tune."}},
        .options = {},
        .examples = {{"tvcard status", "a card just booted: no frequency yet, PLL not locked"},
                     {"printf 'tune --channel 3\\nstatus\\n' | tvcard run -",
                      "the status of a tuned card: 61.25 MHz, PLL locked"},
                     {"tvcard --json status", "the three records for a program"},
                     {"tvcard --csv status", "the same fields as a table for a spreadsheet"}},
        .output = {Paragraph{"In words: \"KSPROPERTY_TUNER_STATUS at T s\" and the fields "
                             "CurrentFrequency, PLLOffset, SignalStrength, Busy, Mode and "
                             "InputIndex, each with its meaning."},
                   Paragraph{"With --json: \"properties\" with KSPROPERTY_TUNER_STATUS, "
                             "KSPROPERTY_TUNER_MODE and KSPROPERTY_TUNER_INPUT (\"status\", "
                             "\"record\"), and \"time_100ns\", the virtual time of the query."},
                   Paragraph{"With --csv: the header time_s,property,field,value and a row a "
                             "field of the three records, time_s the virtual time of the query "
                             "in seconds, the values as in the JSON."}},
    };
}

CommandPage regs_page() {
    return {
        .name = "regs",
        .synopsis = "regs | regs write REG VALUE...",
        .summary = "the demodulator chip's state and registers, read on the card",
        .description =
            {Paragraph{
                 "Shows the 8VSB/QAM demodulator chip at bus address 0x0A (14) the way a logic "
                 "analyser "
                 "clipped to the card would: not through the driver but from the chip itself. "
                 "First "
                 "its state (waking up, held in reset, running, locked), the program the driver "
                 "loaded into it and the station it receives, then every register group with its "
                 "bytes and its meaning. The chip is set up only in ATSC mode, so run regs in a "
                 "script after an ATSC tune."},
             Paragraph{"regs write puts VALUE... into the registers from REG on, "
                       "through tvcard's own bus client (see 'tvcard help bus'), then "
                       "reads them back; the driver goes on with the chip as it "
                       "finds it."}},
        .options = {{"write REG VALUE...",
                     "the first register (0x00 to 0xFF) and the bytes for it and the ones "
                     "after it; the chip answers only once it is set up (ATSC mode)."}},
        .examples = {{"tvcard regs", "the chip as it is after boot in TV mode: no program"},
                     {"printf 'tune --channel 14 --mode atsc\\nregs\\n' | tvcard run -",
                      "the registers of a chip locked on KCCC-DT (0x5E shows 8VSB lock)"},
                     {"tvcard --json regs", "the same for a program"},
                     {"printf 'tune --channel 14 --mode atsc\\nregs write 0x57 0x38\\n' | "
                      "tvcard run -",
                      "the quality selector written by hand, and read back"}},
        .output = {Paragraph{"In words: a heading with the chip's state, \"program:\", "
                             "\"station:\", the equalizer word and error count, then a line per "
                             "register group: address (range), bytes in hexadecimal, meaning."},
                   Paragraph{"With --json: \"demodulator\" (state, locked, program, input, "
                             "equalizer_word, errors_counted, registers and named_registers "
                             "...) and \"time_100ns\"."},
                   Paragraph{"regs write: \"Demodulator at 0x0A (14): wrote 0x38 from register "
                             "0x57; it reads back 0x38.\" and \"On the bus:\"; with --json "
                             "\"register\", \"written\", \"read_back\" and \"bus\"."}},
    };
}

CommandPage tune_page() {
    return {
        .name = "tune",
        .synopsis = "tune FREQUENCY | --channel N [--mode tv|atsc] [--input inside|outside] "
                    "[--wait SECONDS] [--unchecked] | --station NAME | --from FILE NAME",
        .summary = "tunes a frequency or channel and shows the PLL bytes, status and signal",
        .description =
            {Paragraph{"Sets the tuner's mode and input when they are given (in that order), "
                       "then the frequency, through the class driver as an application does "
                       "(KSPROPERTY_TUNER_MODE, KSPROPERTY_TUNER_INPUT, "
                       "KSPROPERTY_TUNER_FREQUENCY). Then it lets virtual time run, the tuner's "
                       "settling time (150 ms) unless --wait says otherwise, and asks for the "
                       "tuner's status."},
             Paragraph{"It prints the bytes the driver wrote to the tuner module's PLL (divider, "
                       "control and band bytes; two writes, the second lowers the charge pump), "
                       "the status and what the tuner module receives there from the air. In "
                       "ATSC mode it waits for the demodulator to lock (at most 3 s, unless "
                       "--wait) and adds what the demodulator chip shows: lock, quality, "
                       "errors, equalizer word, flags and how long the acquisition took."}},
        .options =
            {{"FREQUENCY",
              "in Hz (61250000) or with a unit (61.25MHz, 61250kHz, 61250000Hz; any case): the "
              "visual carrier of an analog channel, the channel plan's frequency of a "
              "digital one. The tuner takes 55.25 to 801.25 MHz."},
             {"--channel N",
              "a US broadcast channel, 2 to 69, instead of FREQUENCY (channel 3 is 61.25 "
              "MHz, 14 is 471.25 MHz)."},
             {"--mode tv|atsc",
              "sets the tuner's mode first: tv (analog, KSPROPERTY_TUNER_MODE 1) or atsc "
              "(digital, 16). Default: the mode the tuner is in (tv after boot)."},
             {"--input inside|outside",
              "chooses the antenna connector first: outside (the roof antenna, input 0) "
              "or inside (the cable feed, input 1). Default: the input the tuner is on "
              "(its TunerInput setting, outside on the built-in card)."},
             {"--wait SECONDS",
              "virtual time to let run after tuning: 2, 0.5, 250ms. Default: the "
              "settling time in TV mode; in ATSC mode until the demodulator locks, at "
              "most 3 s."},
             {"--station NAME",
              "instead of FREQUENCY: the station of that name on the air (any case; see "
              "'tvcard help air'), on its channel, in TV mode for an analog station and ATSC "
              "for a digital one, on its connector; --mode and --input given win."},
             {"--from FILE NAME",
              "the same from a channel file that 'tvcard scan -o FILE' wrote (dvbv5 or zap "
              "lines; other tools' dvbv5 files too): the station NAME in it."},
             {"--unchecked",
              "sends the frequency, mode and input to the driver as given, without checking "
              "them against the capabilities first, and says how the driver answered each "
              "(STATUS_SUCCESS, STATUS_INVALID_PARAMETER ...). --mode and --input then take "
              "any number too (--mode 7, --input 5). A request the driver refuses is the "
              "answer, not an error: the command prints it and what went on the bus (\"On the "
              "bus: nothing.\" when nothing did) and exits 0."}},
        .examples = {{"tvcard tune --channel 3", "analog WAAA on the outside connector"},
                     {"tvcard tune --unchecked 5MHz",
                      "below the tuner's range: the driver's STATUS_INVALID_PARAMETER, and "
                      "nothing on the bus"},
                     {"tvcard tune --station CABLE-10 --wait 0.5",
                      "channel 10 on the cable feed, found by its name on the air, half a "
                      "second later"},
                     {"tvcard --json tune --channel 27 --mode atsc",
                      "the requests, status, PLL writes and demodulator reading for a program"}},
        .output = {Paragraph{"In words: \"Tuned F Hz (M MHz), channel N, in MODE mode on the "
                             "CONNECTOR connector.\", the PLL writes with their virtual times, "
                             "KSPROPERTY_TUNER_STATUS, \"On the air: ...\" and, in ATSC mode, "
                             "\"Demodulator at 0x0A (14), read on the card: ...\"."},
                   Paragraph{"With --json: \"frequency\", \"requests\" (each set with its "
                             "property, verb, status and record), \"properties\" (STATUS, MODE, "
                             "INPUT), \"waited_100ns\", \"reception\", \"tuner_address\", "
                             "\"pll_writes\" (address, bytes, acknowledged, time_100ns), "
                             "\"channel\" and, in ATSC mode, \"atsc\" (the demodulator's "
                             "reading and the acquisition)."},
                   Paragraph{"With --unchecked: first a line a request, \"The tuner driver "
                             "answered KSPROPERTY_TUNER_FREQUENCY 5000000 with "
                             "STATUS_INVALID_PARAMETER (0xC000000D).\"; after a refusal only "
                             "\"On the bus:\" and what went there follows. In the JSON "
                             "\"unchecked\" is true, and a refused frequency gives \"tuned\" "
                             "false and \"bus\" (each transaction or GPIO access as the text "
                             "trace writes it, with its time_100ns)."}},
    };
}

CommandPage mode_page() {
    return {
        .name = "mode",
        .synopsis = "mode tv|atsc",
        .summary = "sets the tuner's mode, analog TV or digital ATSC",
        .description = {Paragraph{
            "Sets KSPROPERTY_TUNER_MODE: tv (1) for analog television, atsc (16) for digital. "
            "The new mode takes effect at the next frequency; in ATSC mode the driver sets up "
            "the demodulator chip. The mode is not kept after tvcard ends (only the input is), "
            "so mode is for scripts, or use tune --mode."}},
        .options = {{"tv|atsc", "the mode; one of the two is required."},
                    {"--unchecked",
                     "then any number goes too (7, 0x20), and the value is sent without checking "
                     "it against "
                     "the modes the tuner supports, then shows the driver's answer by name, the "
                     "mode it stores and what went on the bus (the demodulator's reset and set-up "
                     "for a mode other than TV)."}},
        .examples = {{"tvcard mode atsc", "the driver accepts ATSC mode"},
                     {"tvcard mode --unchecked 7",
                      "a mode no tuner has: the driver stores it and treats it as digital"},
                     {"printf 'mode atsc\\ntune --channel 45\\n' | tvcard run -",
                      "ATSC mode, then the weak station KEEE-DT"},
                     {"tvcard --json mode tv", "the request and the mode read back"}},
        .output = {Paragraph{"In words: \"Tuner mode is ATSC (KSPROPERTY_TUNER_MODE 16).\" "
                             "With --unchecked, first \"The tuner driver answered "
                             "KSPROPERTY_TUNER_MODE 7 with STATUS_SUCCESS.\" and last \"On the "
                             "bus:\" with a line a transaction or GPIO access."},
                   Paragraph{"With --json: \"requests\" (the set) and \"properties\" "
                             "(KSPROPERTY_TUNER_MODE read back); with --unchecked also "
                             "\"unchecked\" and \"bus\"."}},
    };
}

CommandPage input_page() {
    return {
        .name = "input",
        .synopsis = "input inside|outside",
        .summary = "chooses the antenna connector, from the next frequency on",
        .description = {Paragraph{
            "Sets KSPROPERTY_TUNER_INPUT: outside (input 0, the roof antenna's air) or inside "
            "(input 1, the cable feed). The tuner module switches at the next frequency. The "
            "driver saves the input as its TunerInput setting, so with --registry or --store "
            "the next session starts on it."}},
        .options = {{"inside|outside", "the connector; one of the two is required."},
                    {"--unchecked",
                     "then any number goes too (5), and the value is sent without checking it "
                     "against "
                     "the tuner's number of inputs, then shows the driver's answer by name, the "
                     "input it stores and what went on the bus."}},
        .examples = {{"tvcard input inside", "the driver takes the inside connector"},
                     {"tvcard input --unchecked 5",
                      "an input the tuner does not have: the driver stores it unchecked"},
                     {"printf 'input inside\\ntune --channel 4\\n' | tvcard run -",
                      "the cable feed's analog CABLE-4"},
                     {"tvcard --json input outside", "the request and the input read back"}},
        .output = {Paragraph{"In words: \"Tuner input is the inside connector "
                             "(KSPROPERTY_TUNER_INPUT 1); it takes effect at the next "
                             "frequency.\" With --unchecked, the driver's answer before it and "
                             "\"On the bus:\" after it."},
                   Paragraph{"With --json: \"requests\" and \"properties\" "
                             "(KSPROPERTY_TUNER_INPUT); with --unchecked also \"unchecked\" and "
                             "\"bus\"."}},
    };
}

CommandPage wait_page() {
    return {
        .name = "wait",
        .synopsis = "wait SECONDS",
        .summary = "lets virtual time run",
        .description = {Paragraph{
            "Lets the card's virtual clock run: the drivers' timers and threads (the "
            "demodulator's tracking loop among them) do what they would in that time. Virtual "
            "time runs as fast as the code allows unless --realtime is given, so a wait of "
            "minutes takes a moment. Useful in scripts, between a tune and a status."}},
        .options = {{"SECONDS", "how long: 2, 0.5, 250ms, 1.5s."}},
        .examples = {{"tvcard wait 2", "two seconds of virtual time on an idle card"},
                     {"printf 'mode atsc\\ntune --channel 30 --wait 0\\nwait 250ms\\nstatus\\n' "
                      "| tvcard run -",
                      "a tune, a quarter second, then the status"},
                     {"tvcard --json wait 0.5", "how long and the time after"}},
        .output = {Paragraph{"In words: \"Waited 2.000 s of virtual time (A s -> B s).\""},
                   Paragraph{"With --json: \"waited_100ns\" and \"time_100ns\"."}},
    };
}

} // namespace

std::vector<CommandPage> tuner_command_pages() {
    return {info_page(), caps_page(), status_page(), regs_page(),
            tune_page(), mode_page(), input_page(),  wait_page()};
}

} // namespace tvcard::help
