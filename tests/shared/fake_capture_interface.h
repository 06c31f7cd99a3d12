// A stand-in for the capture driver's I2C and GPIO interface records: plain
// functions that record every call with a copy of the block as the driver
// filled it, and answer from a small script. Enough to see the bus library's
// access sequences byte for byte without a card.
#pragma once

#include "shared/bus_interfaces.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fake {

enum class CallKind { Open, Close, Access };

struct I2CCall {
    CallKind kind;
    I2CAccessBlock block; // as the driver handed it in
    KIRQL irql;
    bool bus_mutex_held; // the image's I2CBusMutex held by the calling thread
    ULONG answered_data; // Data as a read access returned it
    ULONG result;        // what the call returned
    std::int64_t time;   // virtual time of the call
};

struct GpioCall {
    CallKind kind;
    GPIOAccessBlock block; // as handed in
    ULONG mask;            // *pPinMask at the call, when given
    ULONG value;           // *pValue at the call, when given
    ULONG result;          // what the call returned
    std::int64_t time;     // virtual time of the call
};

// What the fake answers. Accesses are counted from 1 across the whole test.
struct I2CScript {
    ULONG open_result = 0;
    ULONG open_status = 0;
    ULONG cookie = 0x5A;
    // Opens refused by return value: the first `refused_opens` opens fail.
    int refused_opens = 0;
    ULONG close_result = 0;
    ULONG close_status = 0;
    // access number -> returned value (non-zero fails the access)
    std::function<ULONG(int access, const I2CAccessBlock&)> access_result;
    // Data of each read access, in order; 0 when exhausted.
    std::vector<ULONG> read_data;
    // When set, answers every read access instead of read_data.
    std::function<ULONG(const I2CAccessBlock&)> read_answer;
};

struct GpioScript {
    ULONG open_result = 0;
    ULONG open_status = 0;
    ULONG cookie = 0x77;
    ULONG close_result = 0;
    ULONG close_status = 0;
    ULONG open_pins_result = 0;
    // access number (counted from 1) -> result of a write command
    std::function<ULONG(int write)> write_result;
    ULONG read_result = 0;
    ULONG read_value = 0;
};

void reset();

// The mutex whose holder the fake records (the I2CBusMutex of the image under
// test); none by default.
void set_bus_mutex(const FAST_MUTEX* mutex);
I2CScript& i2c_script();
GpioScript& gpio_script();
const std::vector<I2CCall>& i2c_calls();
const std::vector<GpioCall>& gpio_calls();

// Records filled with the fake operations (or left empty).
I2CInterfaceRecord i2c_interface();
GPIOInterfaceRecord gpio_interface();

// The device object the bus calls name; never dereferenced by the fake.
PDEVICE_OBJECT device();

// The accesses only, as "cmd:data:flags@rate" lines, for compact comparisons.
std::vector<std::string> i2c_access_lines();

} // namespace fake
