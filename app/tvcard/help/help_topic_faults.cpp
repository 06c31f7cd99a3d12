// Help topic "faults": fault plans, what can be made to fail and when.
#include "app/tvcard/help/help_model.h"

#include "card/faults/fault_kinds.h"

#include <string>
#include <vector>

namespace tvcard::help {

namespace {

// One entry per kind, from the kinds' own descriptions; kinds in a row with
// the same words share an entry ("i2c_open, gpio_open").
const std::vector<Term>& fault_kind_terms() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> grouped;
        std::string_view last;
        for (const card::FaultKind& kind : card::fault_kinds()) {
            if (!grouped.empty() && kind.help == last)
                grouped.back() += ", " + std::string(kind.name);
            else
                grouped.emplace_back(kind.name);
            last = kind.help;
        }
        return grouped;
    }();
    static const std::vector<Term> terms = [] {
        std::vector<Term> list;
        std::size_t group = 0;
        std::string_view last;
        for (const card::FaultKind& kind : card::fault_kinds()) {
            if (list.empty() || kind.help != last)
                list.push_back({names[group++], kind.help});
            last = kind.help;
        }
        return list;
    }();
    return terms;
}

} // namespace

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
            Paragraph{"The kinds and their own members (\"client\" is tuner, crossbar or tvcard "
                      "and narrows a fault to that driver or to tvcard's own bus pokes: bus, "
                      "gpio, regs write; codes, statuses and addresses are numbers or \"0x\" "
                      "strings):"},
            Definitions{fault_kind_terms()},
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
            ExampleFile{"poke.json",
                        R"({ "faults": [
    // tvcard's own claims of the I2C bus are refused; the drivers' are not
    { "kind": "i2c_open", "client": "tvcard", "count": 0 }
] }
)"},
            Examples{{{"tvcard --faults retry.json tune --channel 3",
                       "the driver writes the PLL again and the tune succeeds"},
                      {"tvcard --faults deaf.json --faults-after-boot tune 61.25MHz  # exits 1",
                       "the tune fails: nothing acknowledged the PLL write"},
                      {"tvcard --faults boot.json caps",
                       "ModesSupported is 1 (TV): the driver fell back to its defaults"},
                      {"tvcard --json --faults boot.json route --audio tuner",
                       "the faults that fired are in \"faults_fired\""},
                      {"tvcard --faults poke.json bus w1@0x61 0x06  # exits 1",
                       "the capture driver refuses tvcard's claim of the bus: nothing is sent"}}},
        }};
}

} // namespace tvcard::help
