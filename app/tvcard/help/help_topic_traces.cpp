// Help topic "traces": the bus trace files and how to look at them.
#include "app/tvcard/help/help_model.h"

namespace tvcard::help {

TopicPage traces_topic() {
    return {.name = "traces",
            .title = "TRACES",
            .summary = "the card's bus trace as text, JSON lines or a VCD waveform (--trace)",
            .body = {
                Paragraph{"--trace FILE writes everything that crossed the card during the "
                          "command (a whole script with run): I2C transactions, GPIO operations, "
                          "bus claims and query-interface requests, at their virtual times. The "
                          "file's extension chooses the format:"},
                Definitions{
                    {{".txt",
                      "for people: one I2C transaction a line in the usual notation, \"0.0066800 "
                      "tuner S W C2 A 06 A B0 A CE A A3 A P\": the time in seconds, the client, S "
                      "start (Sr repeated), W or R, the address byte and each byte followed by A "
                      "(acknowledged) or N (not), P stop (P* the stop sent when the client let the "
                      "bus go). GPIO writes stand between them with mask, value and levels. The "
                      "demodulator's register reads and writes are named under their "
                      "transactions."},
                     {".jsonl",
                      "for programs: one JSON object a line for every record (claim, access, "
                      "transaction, gpio, query) in order, with a \"type\" and its fields by name; "
                      "times in 100 ns units."},
                     {".vcd",
                      "for waveform viewers and protocol decoders: a Value Change Dump with the "
                      "timescale 100 ns. Scope card.i2c holds scl and sda, drawn bit by bit at the "
                      "bus clock; scope card.gpio holds gpio0 to gpio31. Open it with GTKWave: "
                      "gtkwave bus.vcd, then add card.i2c.scl and card.i2c.sda (and gpio3, the "
                      "chips' reset); or decode it with sigrok-cli's I2C decoder."}}},
                Paragraph{"The file is checked before the card boots and written when tvcard ends, "
                          "even when the command failed."},
                Examples{{{"tvcard --trace bus.txt tune --channel 3 && grep ' C2 ' bus.txt",
                           "the two PLL writes"},
                          {"tvcard --trace bus.jsonl tune --channel 3 && grep "
                           "'\"type\":\"transaction\"' bus.jsonl | grep -c '\"address\":194'",
                           "the records for a program: of the transactions, two went to C2 (194)"},
                          {"tvcard --trace bus.vcd tune --channel 5 && grep -c 'var wire' bus.vcd",
                           "the 34 signals of the waveform"},
                          {"sigrok-cli -i bus.vcd -P i2c:scl=scl:sda=sda -A i2c=address-write",
                           "the addresses written, decoded from the waveform in 7-bit form: 61 the "
                           "tuner module (C2), 40 the BTSC processor (80)"}}},
            }};
}

} // namespace tvcard::help
