// The help pages of the commands that look at what the card receives over
// time: scan (like dvbv5-scan) and watch (like femon).
#include "app/tvcard/help/help_model.h"

namespace tvcard::help {

namespace {

CommandPage scan_page() {
    return {
        .name = "scan",
        .synopsis = "scan [--mode atsc|tv] [--first N] [--last N] [--input inside|outside] "
                    "[--svg FILE] [-o FILE [--format dvbv5|zap]] [--progress]",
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
                       "time."},
             Paragraph{"On a terminal one status line on standard error shows the channel in "
                       "progress and how many locked so far (\"12/68 ch 13 211.25 MHz  found "
                       "3\"), rewritten in place and cleared at the end; into a pipe or a file "
                       "nothing is shown unless --progress asks for one such line a channel. "
                       "Each channel's row is printed as soon as the channel is done. Ctrl-C "
                       "stops the scan after the channel in progress: the table of the "
                       "channels scanned so far is printed and tvcard exits with 130."}},
        .options = {{"--mode atsc|tv", "what to look for: digital (atsc, the default) or analog "
                                       "(tv) stations."},
                    {"--first N", "the first channel, 2 to 69; default 2."},
                    {"--last N", "the last channel, 2 to 69, not below --first; default 69."},
                    {"--svg FILE",
                     "also draws the scan as an SVG bar chart in FILE (replaced if it exists): "
                     "a bar a locked channel, as high as its score in ATSC mode, its SNR in TV "
                     "mode; a cross on the base line for each channel that did not lock, amber "
                     "where a station is on the air there, grey where nothing is. The title "
                     "names the mode, the channels, the input, the card, the air and the "
                     "stations found. Open it in a web browser."},
                    {"--input inside|outside",
                     "the connector to scan: sets KSPROPERTY_TUNER_INPUT first (the driver "
                     "keeps it as its TunerInput setting). Default: the one the tuner is on."},
                    {"--output FILE, -o",
                     "writes the stations that locked to FILE as a channel file: the dvbv5 "
                     "format dvbv5-zap reads ([NAME], DELIVERY_SYSTEM ATSC or DVBC/ANNEX_B or, "
                     "for analog stations, ANALOG; FREQUENCY the channel's centre for digital "
                     "stations, the visual carrier for analog ones; MODULATION VSB/8, QAM/64, "
                     "QAM/256), with tvcard's channel and input in comments. 'tvcard tune --from "
                     "FILE NAME' tunes from it."},
                    {"--format dvbv5|zap",
                     "with -o: zap writes one NAME:FREQUENCY:MODULATION:0:0:0 line a station, "
                     "as the zap tools read them (no program ids are known, so they are 0)."},
                    {"--progress",
                     "a plain progress line a channel on standard error when it is not a "
                     "terminal (a terminal gets the live line anyway)."}},
        .examples = {{"tvcard scan --svg scan.svg",
                      "ATSC scan of channels 2 to 69 (KCCC-DT, KDDD-DT ...) and its chart"},
                     {"tvcard scan --mode tv --first 2 --last 13",
                      "the analog stations of VHF: WAAA on 3 and WBBB on 5"},
                     {"tvcard scan --progress --first 14 --last 27 2> progress.txt",
                      "the results on standard output, a progress line a channel in "
                      "progress.txt"},
                     {"tvcard scan -o channels.conf && tvcard tune --from channels.conf KDDD-DT",
                      "the stations found, in a channel file, and one tuned from it"}},
        .output =
            {Paragraph{
                 "In words: \"Scan of channels A to B in MODE mode on the CONNECTOR "
                 "connector:\", a table with the columns Ch, Frequency (in ATSC mode the tuned "
                 "visual-carrier frequency and the channel's centre in brackets, "
                 "\"471.25 (473.00) MHz\"), Modulation, Lock (yes, no, fail when "
                 "the driver refused the frequency), Quality (the chip's raw word, "
                 "0x0010), SNR dB (the chip's in ATSC mode, the station's at the "
                 "module in TV mode), Score (0-100, ATSC mode), "
                 "Acquisition and Station (a station on the air that did not lock is "
                 "marked \"(on the air, no lock)\"), then \"Locked on N channel(s): ...\" or "
                 "\"No channel locked.\"; with --svg, \"Wrote the chart of the scan to "
                 "FILE.\"; with -o, \"Wrote N station(s) to FILE (dvbv5).\" Stopped by "
                 "Ctrl-C: the table so far, and "
                 "\"tvcard: scan interrupted after channel N\" on standard "
                 "error."},
             Paragraph{"With --json: \"mode\", \"first\", \"last\", \"input\", \"found\" "
                       "and \"channels\", each with channel, frequency, tuned, station, "
                       "modulation, locked, signal_strength, acquisition_100ns and, in "
                       "ATSC mode, \"demodulator\", quality_raw and score; \"interrupted\" "
                       "(and \"interrupted_after\"); \"svg\" with --svg; \"channel_file\" "
                       "with -o."},
             Paragraph{"With --csv: a header row and a row a channel: channel, "
                       "frequency_hz, tuned, locked, modulation, signal_strength, "
                       "quality_raw, snr_db, score, acquisition_s, station."}},
    };
}

CommandPage watch_page() {
    return {
        .name = "watch",
        .synopsis = "watch SECONDS [--every SECONDS] [--count COUNT] [--svg FILE] "
                    "[--channel N | FREQUENCY] [--mode tv|atsc] [--input inside|outside]",
        .summary = "polls the demodulator like femon: lock, quality, errors and score",
        .description = {Paragraph{
            "Lets virtual time run for SECONDS and reads the demodulator chip on the card "
            "every tracking period (the TrackingTimeMilliSec setting, 250 ms) or every --every: "
            "a line per poll with lock, quality, the errors the driver read since the last poll "
            "and a score from 0 to 100, like femon on a Linux frontend. The moments the "
            "driver's lock query saw lock gained or lost are printed as they happened. Each line "
            "is printed as its poll is made. Tune in ATSC mode first, in the same script, or "
            "name the channel or frequency here (with --mode and --input as for tune): a one-line "
            "femon. On an untuned card nothing locks. Ctrl-C stops the watch after the poll in "
            "progress; what was polled is kept, marked as interrupted."}},
        .options = {{"SECONDS", "how long to watch: 2, 0.5, 250ms; at most a day (86400)."},
                    {"FREQUENCY", "tune there first, as tune FREQUENCY does: 503.25MHz."},
                    {"--count COUNT, -c COUNT",
                     "stop after COUNT polls (femon's -c); with SECONDS too, at whichever comes "
                     "first."},
                    {"--channel N", "tune channel N (2 to 69) first."},
                    {"--mode tv|atsc", "the tuner's mode for that tuning, as tune --mode."},
                    {"--input inside|outside", "the connector for that tuning, as tune --input."},
                    {"--every SECONDS",
                     "the poll period; default the tracking period (250 ms on the built-in "
                     "card). Must be longer than nothing."},
                    {"--svg FILE",
                     "also draws the watch as SVG in FILE (replaced if it exists): lock, "
                     "quality and errors over virtual time, the moments of lock gained and lost "
                     "marked; the errors on a logarithmic scale (0, 1, 10, 100 ...), so that "
                     "one burst does not flatten the small counts beside it. The title names "
                     "the mode, the channel, the input and the station watched, the card and "
                     "the air. Open it in a web browser."}},
        .examples =
            {{"printf 'tune --channel 27 --mode atsc\\nwatch 2\\n' | tvcard run -",
              "KDDD-DT, its echo and all, for two seconds"},
             {"printf 'tune --channel 45 --mode atsc\\nwatch 3 --every 1 --svg weak.svg\\n' | "
              "tvcard run -",
              "the weak KEEE-DT once a second, and its chart in weak.svg"},
             {"tvcard --csv watch 1", "an untuned card as CSV: no lock, quality 32767 (0x7FFF)"},
             {"tvcard watch --count 4 --channel 27 --mode atsc",
              "femon -c 4 after a zap: KDDD-DT tuned, then four polls"}},
        .output = {Paragraph{
                       "In words: \"Watching the demodulator at 0x0A (14) for D, every P:\", then "
                       "lines \"T s  LOCK  quality Q (dB)  errors E  score S\" (\"----\" "
                       "without lock) and \"T s  lock gained\" or \"lock lost\"; with "
                       "--svg, \"Wrote the chart of the watch to FILE.\" Stopped by "
                       "Ctrl-C: \"Watch interrupted after N poll(s).\""},
                   Paragraph{
                       "With --json on the command line and in the shell: a JSON object a "
                       "line as the watch goes, {\"poll\": ...} for each poll and "
                       "{\"event\": ...} for each lock or loss ({\"tune\": ...} first when "
                       "it tunes), then the whole document on the last line: "
                       "\"every_100ns\", \"from_100ns\", \"time_100ns\", \"polls\" (each "
                       "a demodulator reading with errors_read), \"events\" (time_100ns, "
                       "event lock or loss), \"interrupted\", \"tune\" when it tuned and "
                       "\"svg\" with --svg. In a script's document (run) only that document."},
                   Paragraph{"With --csv: a header row and a row a poll: time_s, locked, "
                             "quality_raw, snr_db, errors_read, score and events (lock@T, "
                             "loss@T seen since the poll before)."}},
    };
}

} // namespace

std::vector<CommandPage> reception_command_pages() {
    return {scan_page(), watch_page()};
}

} // namespace tvcard::help
