// The help pages of the bus pokes: bus and gpio (regs write is on the regs page).
#include "app/tvcard/help/help_model.h"

namespace tvcard::help {

namespace {

CommandPage bus_page() {
    return {
        .name = "bus",
        .synopsis = "bus [--8bit] {w|r}LENGTH@ADDRESS [BYTE...] ...",
        .summary = "an I2C transfer of tvcard's own on the card's bus, in i2ctransfer's notation",
        .description =
            {Paragraph{"Sends one I2C transfer as a bus client of its own, named \"tvcard\" in "
                       "the traces: it claims the bus from the capture driver (i2cOpen) as "
                       "the drivers do, sends the messages one after the other with a repeated "
                       "start between them and a stop after the last, and gives the bus back. "
                       "While a driver holds the bus the claim is refused, as the capture "
                       "driver arbitrates, and nothing goes on the bus. In the shell, poke a "
                       "chip and watch the drivers react."},
             Paragraph{"A write message is wLENGTH@ADDRESS followed by its LENGTH bytes "
                       "(0x06 or 6); a read message is rLENGTH@ADDRESS and reads LENGTH bytes, "
                       "acknowledging all but the last. A message without @ADDRESS goes to "
                       "the address before it; w0@ADDRESS only sends the address byte, a "
                       "probe. Addresses are 7-bit (0x61 for the tuner module, whose bus byte "
                       "is C2), as i2ctransfer takes them; with --8bit they are the bus byte "
                       "of a write (0xC2), the form of the drivers' settings."}},
        .options = {{"{w|r}LENGTH@ADDRESS",
                     "a message: w or r, its length (0 to 256) and the address (0x00 to 0x7F)."},
                    {"BYTE", "after a write message, each of its LENGTH bytes."},
                    {"--8bit", "before the messages: their addresses are 8-bit bus bytes."}},
        .examples = {{"tvcard bus w3@0x61 0x06 0xb0 0xce r1@0x61",
                      "the tuner module's divider and control bytes, then its status byte"},
                     {"tvcard bus --8bit w1@0xC2 0x06", "the same address in its 8-bit form"},
                     {"printf 'tune --channel 14 --mode atsc\\nbus w1@0x0a 0x5e r1@0x0a\\n' | "
                      "tvcard shell",
                      "the demodulator's lock register read by hand while the driver tracks"},
                     {"tvcard bus w0@0x50 # exits 1",
                      "nothing answers at 0x50: the message says who does"}},
        .output = {Paragraph{"In words: \"tvcard claimed the I2C bus (cookie 0x12C00004).\", "
                             "a line a message (\"w3@0x61 (C2)  0x06 0xB0 0xCE acknowledged\", "
                             "\"r1@0x61 (C2)  read 0x02\"), \"tvcard released the bus.\" and "
                             "\"On the bus:\" with each transaction as the text trace writes it, "
                             "the drivers' among them when they ran meanwhile. A byte nobody "
                             "acknowledged ends the transfer and the command fails, naming the "
                             "message and the byte."},
                   Paragraph{"With --json: \"client\", \"cookie\", \"messages\" (direction, "
                             "address, address_8bit, bytes written or read), \"bus\" and "
                             "\"time_100ns\"."}},
    };
}

CommandPage gpio_page() {
    return {
        .name = "gpio",
        .synopsis = "gpio read|write [MASK [VALUE]]",
        .summary = "the card's GPIO lines read or driven by tvcard's own client",
        .description = {Paragraph{
            "Claims the capture driver's GPIO block (gpioOpen) as the client \"tvcard\", as the "
            "drivers do, and reads the levels of the pins in MASK, or opens the pins in MASK "
            "and drives them to the levels in VALUE; then gives the block back. Pin 3 is the "
            "reset line of the demodulator and the BTSC processor: driving it low holds both "
            "in reset, and the drivers' next accesses to them fail. While a driver holds the "
            "block the claim is refused."}},
        .options = {{"MASK", "the pins, bit n for pin n (0x00000008 is pin 3). Default for "
                             "read: every pin."},
                    {"VALUE", "their levels, bit n for pin n."}},
        .examples = {{"tvcard gpio read", "the 32 lines after boot: only pin 3 is high"},
                     {"tvcard gpio write 0x8 0", "pin 3 low: the chips go into reset"},
                     {"printf 'tune --channel 14 --mode atsc\\ngpio write 8 0\\nwait 0.2\\n' | "
                      "tvcard --debug-level 0 shell",
                      "reset under a tracking driver: its register accesses fail"}},
        .output = {Paragraph{"In words: \"GPIO pins 0x00000008 read 0x00000008 (pin 3 high).\" "
                             "or \"tvcard drove GPIO pins 0x00000008 to 0x00000000: levels "
                             "0x00000008 -> 0x00000000 (pin 3 low).\", then \"On the bus:\"."},
                   Paragraph{"With --json: \"operation\", \"mask\", \"value\", \"cookie\", "
                             "\"levels_before\", \"levels_after\" and \"bus\"."}},
    };
}

} // namespace

std::vector<CommandPage> poke_command_pages() {
    return {bus_page(), gpio_page()};
}

} // namespace tvcard::help
