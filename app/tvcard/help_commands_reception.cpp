// The help pages of the commands that look at what the card receives over
// time: scan (like dvbv5-scan) and watch (like femon).
#include "app/tvcard/help_model.h"

namespace tvcard::help {

namespace {

CommandPage scan_page() {
    return {
        .name = "scan",
        .synopsis = "scan [--mode atsc|tv] [--first N] [--last N]",
        .summary = "tunes every channel of the plan and lists what each holds",
        .description =
            {Paragraph{"Tunes the channels of the US broadcast plan one after the other "
                       "through the class driver, on the connector the tuner is on, and lists "
                       "what the card shows on each, the way dvbv5-scan does."},
             Paragraph{"In ATSC mode (the default) it waits on each channel as long as the "
                       "demodulator needs to acquire, at most 3 s of virtual time, and reports "
                       "the chip's lock, modulation, quality and acquisition time. In TV mode "
                       "it reports what the tuner module receives: an analog station's lock and "
                       "signal to noise. The station names come from the air (see 'tvcard help "
                       "air'). A scan of all 68 channels takes well under a second of real "
                       "time."}},
        .options = {{"--mode atsc|tv", "what to look for: digital (atsc, the default) or analog "
                                       "(tv) stations."},
                    {"--first N", "the first channel, 2 to 69; default 2."},
                    {"--last N", "the last channel, 2 to 69, not below --first; default 69."}},
        .examples = {{"tvcard scan", "ATSC scan of channels 2 to 69: KCCC-DT, KDDD-DT ..."},
                     {"tvcard scan --mode tv --first 2 --last 13",
                      "the analog stations of VHF: WAAA on 3 and WBBB on 5"},
                     {"printf 'input inside\\nscan --first 30 --last 62\\n' | tvcard run -",
                      "the cable feed: CABLE-33, 8VSB passed through, locks; the QAM channels "
                      "60 and 62 are named but not locked"},
                     {"tvcard --json scan --first 14 --last 27", "a table for a program"}},
        .output = {Paragraph{"In words: \"Scan of channels A to B in MODE mode on the CONNECTOR "
                             "connector:\", a table with the columns Ch, Frequency, Modulation, "
                             "Lock (yes, no, fail when the driver refused the frequency), "
                             "Quality (raw word, dB and score in ATSC mode; SNR in TV mode), "
                             "Acquisition and Station, then \"Locked on N channel(s): ...\" or "
                             "\"No channel locked.\""},
                   Paragraph{"With --json: \"mode\", \"first\", \"last\", \"input\", \"found\" "
                             "and \"channels\", each with channel, frequency, tuned, station, "
                             "modulation, locked, signal_strength, acquisition_100ns and, in "
                             "ATSC mode, \"demodulator\", quality_raw and score."}},
    };
}

CommandPage watch_page() {
    return {
        .name = "watch",
        .synopsis = "watch SECONDS [--every SECONDS]",
        .summary = "polls the demodulator like femon: lock, quality, errors and score",
        .description = {Paragraph{
            "Lets virtual time run for SECONDS and reads the demodulator chip on the card "
            "every tracking period (the TrackingTimeMilliSec setting, 250 ms) or every --every: "
            "a line per poll with lock, quality, the errors the driver read since the last poll "
            "and a score from 0 to 100, like femon on a Linux frontend. The moments the "
            "driver's lock query saw lock gained or lost are printed as they happened. Tune in "
            "ATSC mode first, in the same script; on an untuned card nothing locks."}},
        .options = {{"SECONDS", "how long to watch: 2, 0.5, 250ms."},
                    {"--every SECONDS",
                     "the poll period; default the tracking period (250 ms on the built-in "
                     "card). Must be longer than nothing."}},
        .examples =
            {{"printf 'tune --channel 27 --mode atsc\\nwatch 2\\n' | tvcard run -",
              "KDDD-DT, its echo and all, for two seconds"},
             {"printf 'tune --channel 45 --mode atsc\\nwatch 3 --every 1\\n' | tvcard run -",
              "the weak KEEE-DT once a second"},
             {"tvcard watch 1", "an untuned card: no lock, quality 7FFF"}},
        .output = {Paragraph{"In words: \"Watching the demodulator at 14 for D, every P:\", then "
                             "lines \"T s  LOCK  quality Q (dB)  errors E  score S\" (\"----\" "
                             "without lock) and \"T s  lock gained\" or \"lock lost\"."},
                   Paragraph{"With --json: \"every_100ns\", \"from_100ns\", \"time_100ns\", "
                             "\"polls\" (each a demodulator reading with errors_read) and "
                             "\"events\" (time_100ns, event lock or loss)."}},
    };
}

} // namespace

std::vector<CommandPage> reception_command_pages() {
    return {scan_page(), watch_page()};
}

} // namespace tvcard::help
