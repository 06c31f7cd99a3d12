// What a simulated card is set up with: how the capture driver answers each
// kind of query-interface request, the stack size of the device objects it
// lends its clients, and the GPIO levels at power-up.
#pragma once

#include "platform/kernel/hk_core.h"

#include <cstddef>
#include <string_view>

namespace card {

// How the capture driver answers a query-interface request.
enum class AnswerMode {
    Synchronous,    // filled and completed inside the dispatch routine
    Pending,        // STATUS_PENDING; filled and completed later from another thread
    NotAnswered,    // completed at once, record untouched, IoStatus left as the sender set it
    NeverCompleted, // STATUS_PENDING and then nothing: the request stays with the capture driver
    EmptyRecord,    // completed with success, but the record's operations are all null
};

std::string_view answer_mode_name(AnswerMode mode);

struct QueryAnswer {
    AnswerMode mode = AnswerMode::Synchronous;
    // Pending only: virtual time from the request's arrival to its completion.
    hk::VirtualTime pending_delay = 0;
};

// The clients of the card's bus: the two client functions, one device object
// each, and tvcard's own bus pokes, which reach the capture driver's bus
// operations directly (as a bus analyzer's master would) and have no device.
enum class ClientFunction { Tuner, Crossbar, Tvcard };

std::string_view client_name(ClientFunction client);

struct CardSettings {
    QueryAnswer i2c_interface;
    QueryAnswer gpio_interface;
    QueryAnswer video_command;
    // Stack locations of the IRPs sent to each client's device object.
    CCHAR child_stack_size = 1;
    // Levels of the 32 GPIO lines at power-up, bit n for pin n. The reset line
    // (pin 3) has a pull-up, so the chips start out of reset.
    ULONG gpio_initial_levels = 0x00000008;
    // How long an i2cOpen claim waits, in virtual time, while the other
    // client holds the bus before it is refused: longer than any one transfer
    // of either driver, so that the drivers take turns instead of burning
    // their attempts on refusals. 0 refuses at once.
    hk::VirtualTime i2c_claim_wait = 50 * hk::kMillisecond;
    // Records of each kind the trace keeps, the newest; 0 keeps none. Large
    // enough by default for every command and test to see all of theirs; a
    // long soak sets it lower to stay in bounded memory.
    std::size_t trace_limit = 1'000'000;
};

} // namespace card
