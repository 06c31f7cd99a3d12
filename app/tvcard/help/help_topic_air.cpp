// Help topic "air": the stations the card's connectors receive, built in or
// from a JSON file given with --air.
#include "app/tvcard/help/help_model.h"

namespace tvcard::help {

TopicPage air_topic() {
    return {
        .name = "air",
        .title = "THE AIR",
        .summary = "the stations on the air, built in or from a JSON file (--air)",
        .body = {
            Paragraph{"The air is what the tuner module's two connectors receive. Without "
                      "--air the card has the built-in air: on the outside connector a roof "
                      "antenna's, on the inside connector a cable feed's:"},
            Definitions{
                {{"outside 3, 5", "WAAA and WBBB, analog (6 and 0 dBmV)"},
                 {"outside 14", "KCCC-DT, 8VSB, strong (-5 dBmV)"},
                 {"outside 27", "KDDD-DT, 8VSB, with an echo 3 us late at 0.3"},
                 {"outside 45", "KEEE-DT, 8VSB, weak: 17 dB above the noise"},
                 {"outside 51", "KFFF-DT, 8VSB, troubled by a distant station on its channel"},
                 {"inside 4, 10", "CABLE-4 and CABLE-10, analog"},
                 {"inside 33", "CABLE-33, 8VSB passed through"},
                 {"inside 60, 62", "CABLE-60, 256-QAM, and CABLE-62, 64-QAM"}}},
            Paragraph{"On a cable channel (64-QAM or 256-QAM) the drivers lock nothing that "
                      "stays. The tuner's tracking thread runs the demodulator's operations in a "
                      "fixed cycle: acquire, track, acquire, direct tune, track. The acquisition "
                      "searches for 8VSB and fails on a QAM signal, and that failed search leaves "
                      "the library's stop request set: the direct tune that follows does lock "
                      "a 64-QAM station, and the tracking after it ends at once, so the lock is "
                      "lost as soon as it is gained. The 256-QAM program is never run, so a "
                      "256-QAM station is never acquired. That is how the drivers are built, not "
                      "a fault of the card; scan marks such a channel \"(64-QAM cable: not "
                      "held)\" or \"(256-QAM cable: not held)\" after its station, and watch "
                      "ends with a line that says why."},
            Paragraph{"--air FILE.json replaces it. The file holds an object with "
                      "\"stations\", a list of objects with these members:"},
            Definitions{
                {{"channel", "a US broadcast channel, 2 to 69; or"},
                 {"frequency",
                  "the channel plan's frequency in Hz (the visual carrier position, for digital "
                  "stations too): one of channel and frequency, not both"},
                 {"kind", "analog, 8vsb, 64qam or 256qam (any case, hyphen or not); required"},
                 {"name", "the call sign scan and tune show; optional"},
                 {"connector", "outside (default) or inside"},
                 {"level_dbmv", "the level at the connector; default 0"},
                 {"noise_dbmv", "the noise in the channel; default -50"},
                 {"echoes",
                  "a list of reflections: \"delay_us\" (microseconds, negative for a pre-echo), "
                  "\"amplitude\" (0 to 1 of the main path), \"moving\" (true when it drifts); "
                  "default none"},
                 {"cochannel", "true when a distant station on the same channel interferes"},
                 {"fade",
                  "a drop in level: \"at\" (seconds of virtual time), \"over\" (seconds to reach "
                  "it, 0 at once) and \"loss_db\""},
                 {"disappears_at", "seconds of virtual time after which the station is gone"}}},
            Paragraph{"Comments (// and /* */) are allowed. An unknown member is refused, so a "
                      "misspelt one does not pass unnoticed; a mistake is reported with the "
                      "file, the line and column, and the member (stations[2].kind), before "
                      "anything boots. Two stations may not share a connector and a frequency."},
            ExampleFile{"stations.json",
                        R"({ "stations": [
    // an analog station on channel 4 of the roof antenna
    { "name": "WTST", "channel": 4, "kind": "analog", "level_dbmv": 3 },
    // a digital station with a moving echo
    { "name": "KTST-DT", "channel": 22, "kind": "8vsb", "level_dbmv": -8,
      "echoes": [ { "delay_us": 2.5, "amplitude": 0.2, "moving": true } ] },
    // channel 31 by frequency, fading away after two seconds
    { "name": "KFAD-DT", "frequency": 573250000, "kind": "8vsb", "level_dbmv": -15,
      "fade": { "at": 2, "over": 1, "loss_db": 30 } },
    // the cable feed's QAM channel
    { "name": "CABLE-TST", "channel": 40, "kind": "256qam", "connector": "inside" }
] }
)"},
            Examples{{{"tvcard --air stations.json scan --first 20 --last 31",
                       "locks on KTST-DT on 22; KFAD-DT on 31 has faded by the time the scan, "
                       "a few seconds of virtual time a channel, gets there"},
                      {"tvcard --air stations.json scan --mode tv --first 2 --last 6",
                       "finds WTST on 4"},
                      {"printf 'tune --channel 31 --mode atsc\\nwatch 4 --every 0.5\\n' | "
                       "tvcard --air stations.json run -",
                       "KFAD-DT locked, then lost as it fades"},
                      {"printf 'input inside\\nscan --first 59 --last 63\\n' | tvcard run -",
                       "the cable feed's QAM channels 60 and 62, found and not held"},
                      {"printf 'input inside\\ntune --channel 62 --mode atsc\\nwatch 5\\n' | "
                       "tvcard run -",
                       "CABLE-62's lock gained and lost at once, and why"}}},
        }};
}

} // namespace tvcard::help
