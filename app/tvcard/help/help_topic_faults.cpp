// Help topic "faults": fault plans, what can be made to fail and when.
#include "app/tvcard/help/help_model.h"

namespace tvcard::help {

TopicPage faults_topic() {
    return {
        .name = "faults",
        .title = "FAULT PLANS",
        .summary = "making bus accesses, queries, allocations and settings fail (--faults)",
        .body = {
            Paragraph{"--faults FILE.json runs any command under a fault plan: a list of faults, "
                      "each naming a kind of event on the card or in the kernel and which "
                      "occurrences of it fail. The plan is armed when the card is built, before "
                      "the drivers load, so start-up failures can be reached; "
                      "--faults-after-boot arms it once the devices have started. After the "
                      "command tvcard lists on standard error each fault that fired, with the "
                      "occurrence, the virtual time and what failed (the first 20 firings; with "
                      "--json all of them as \"faults_fired\"). The same plan gives the same "
                      "run every time."},
            Paragraph{"Then comes a summary of what the plan did: \"what the fault plan did: 2 "
                      "of 3 faults fired, 17 times in all\", and for each fault how often it "
                      "fired, from when to when, and where: each distinct thing that failed with "
                      "its count (\"16x tuner W C2: data byte B0 not acknowledged\"), or \"never "
                      "fired\". With --json it is \"faults_summary\" (fault, description, fired, "
                      "first_100ns, last_100ns, where with detail and count)."},
            Paragraph{"A fault that can never fire on this card is a warning as the plan is "
                      "loaded, naming the fault and why: a registry value no driver reads (or "
                      "not the driver its client names), a device address nothing answers at, a "
                      "client whose device is not there, an image that is not loaded, the "
                      "video-source command narrowed to the tuner. With --json the warnings "
                      "are \"fault_warnings\"; the shell's faults load prints them after the "
                      "plan."},
            Paragraph{"On a terminal, a run of identical lines the drivers print on standard "
                      "error (the bus library's \"I2CWrite() followon write failed bResult = "
                      "3\" at each of sixteen tries) shows once, followed by \"[the line above "
                      "15 more times]\". Into a file or a pipe, and whenever --debug-level is "
                      "given, every line is written; the traces keep everything."},
            Paragraph{"The file holds an object with \"faults\" (a list) and an optional "
                      "\"seed\". Every fault has a \"kind\" and a trigger:"},
            Definitions{
                {{"at, count",
                  "the at-th matching event fails (from 1, default 1) and the count - 1 after it "
                  "(count default 1; 0 for every one from at on)"},
                 {"probability, seed",
                  "instead: each matching event fails with this probability (above 0, at most "
                  "1), drawn from the seed (the plan's \"seed\" when absent); \"count\" then "
                  "limits the failures"}}},
            Paragraph{"The kinds and their own members (\"client\" is tuner or crossbar and "
                      "narrows a fault to that driver; codes, statuses and addresses are "
                      "numbers or \"0x\" strings):"},
            Definitions{
                {{"i2c_open, gpio_open",
                  "the claim of the I2C bus or the GPIO block: \"effect\" refused (the call "
                  "returns \"code\", default), status (it returns 0 with \"code\" in Status "
                  "and grants nothing) or zero_cookie (it grants the claim with Cookie 0, held "
                  "until a release names cookie 0); \"code\"; \"client\""},
                 {"i2c_release, gpio_release",
                  "the release of a claim answers as failed (the bus is still let go); the same "
                  "members"},
                 {"i2c_nack",
                  "a byte not acknowledged: \"byte\" address (default), register (the first "
                  "byte of a write) or data (a later one); \"device\" (its write address, e.g. "
                  "\"0xC2\"); \"client\""},
                 {"gpio_open_pins, gpio_write, gpio_read",
                  "a GPIO command fails and changes nothing: \"code\", \"client\""},
                 {"query",
                  "a query-interface request answered otherwise: \"interface\" i2c, gpio or "
                  "video_command and \"answer\" empty_record, pending, not_answered or "
                  "never_completed (both required); \"delay_ms\" (pending only); \"client\""},
                 {"allocation",
                  "a pool or IRP allocation refused: \"what\" any (default), pool or irp; "
                  "\"tag\" (four characters); \"image\" (plimtor or vandik)"},
                 {"thread_creation", "a system thread cannot be created; \"at\" must be 1"},
                 {"registry",
                  "a DriverData value as the driver reads it: \"effect\" missing, wrong_type or "
                  "too_long (required); \"value\" (its name; every value when absent); "
                  "\"length\" (too_long only, default 64); \"client\""},
                 {"filter_registration",
                  "the filter's registration fails with \"status\" (default 0xC0000001); \"at\" "
                  "must be 1"}}},
            Paragraph{"Comments (// and /* */) are allowed; an unknown member is refused. A "
                      "plan that does not read is refused with the line, column and member "
                      "(faults[2].byte) before anything boots."},
            ExampleFile{"retry.json",
                        R"({ "faults": [
    // the tuner module misses the first data byte of the first PLL write
    { "kind": "i2c_nack", "byte": "data", "device": "0xC2", "at": 1 }
] }
)"},
            ExampleFile{"deaf.json",
                        R"({ "faults": [
    // from now on nothing at C2 acknowledges its address
    { "kind": "i2c_nack", "device": "0xC2", "count": 0 }
] }
)"},
            ExampleFile{"boot.json",
                        R"({ "seed": 7,
  "faults": [
    // the tuner cannot read its TunerType: it starts as a TV-only NTSC-M tuner
    { "kind": "registry", "value": "TunerType", "effect": "missing", "client": "tuner" },
    // one crossbar GPIO write in four fails, at most twice
    { "kind": "gpio_write", "client": "crossbar", "probability": 0.25, "count": 2 }
] }
)"},
            Examples{{{"tvcard --faults retry.json tune --channel 3",
                       "the driver writes the PLL again and the tune succeeds"},
                      {"tvcard --faults deaf.json --faults-after-boot tune 61.25MHz  # exits 1",
                       "the tune fails: nothing acknowledged the PLL write"},
                      {"tvcard --faults boot.json caps",
                       "ModesSupported is 1 (TV): the driver fell back to its defaults"},
                      {"tvcard --json --faults boot.json route --audio tuner",
                       "the faults that fired are in \"faults_fired\""}}},
        }};
}

} // namespace tvcard::help
