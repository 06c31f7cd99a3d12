#include "tests/shared/fake_capture_interface.h"

#include "platform/kernel/hk_core.h"

#include <cstdio>

namespace fake {
namespace {

struct State {
    I2CScript i2c;
    GpioScript gpio;
    std::vector<I2CCall> i2c_calls;
    std::vector<GpioCall> gpio_calls;
    int accesses = 0;
    int opens = 0;
    std::size_t reads = 0;
    int gpio_writes = 0;
    const FAST_MUTEX* bus_mutex = nullptr;
};

State& state() {
    static State s;
    return s;
}

DEVICE_OBJECT fake_device{};

bool bus_mutex_held() {
    const FAST_MUTEX* m = state().bus_mutex;
    return m != nullptr && m->Count == 0 && m->Owner == KeGetCurrentThread();
}

I2CCall i2c_call(CallKind kind, const I2CAccessBlock& block) {
    return {kind, block, KeGetCurrentIrql(), bus_mutex_held(), 0, 0, hk::now()};
}

ULONG finish(I2CCall call, const I2CAccessBlock& block, ULONG result) {
    call.answered_data = block.Data;
    call.result = result;
    state().i2c_calls.push_back(call);
    return result;
}

ULONG finish(GpioCall call, ULONG result) {
    call.result = result;
    state().gpio_calls.push_back(call);
    return result;
}

ULONG STREAMAPI i2c_open(PDEVICE_OBJECT, ULONG open, PI2CAccessBlock block) {
    State& s = state();
    I2CCall call = i2c_call(open ? CallKind::Open : CallKind::Close, *block);
    if (!open) {
        block->Status = s.i2c.close_status;
        return finish(call, *block, s.i2c.close_result);
    }
    ++s.opens;
    if (s.opens <= s.i2c.refused_opens)
        return finish(call, *block, 1);
    block->Status = s.i2c.open_status;
    if (s.i2c.open_result == 0 && s.i2c.open_status == 0)
        block->Cookie = s.i2c.cookie;
    return finish(call, *block, s.i2c.open_result);
}

ULONG STREAMAPI i2c_access(PDEVICE_OBJECT, PI2CAccessBlock block) {
    State& s = state();
    I2CCall call = i2c_call(CallKind::Access, *block);
    int number = ++s.accesses;
    ULONG result = s.i2c.access_result ? s.i2c.access_result(number, *block) : 0;
    if (result == 0 && block->Command == I2C_COMMAND_READ) {
        if (s.i2c.read_answer)
            block->Data = s.i2c.read_answer(*block);
        else
            block->Data = s.reads < s.i2c.read_data.size() ? s.i2c.read_data[s.reads] : 0;
        ++s.reads;
    }
    return finish(call, *block, result);
}

ULONG STREAMAPI gpio_open(PDEVICE_OBJECT, ULONG open, PGPIOAccessBlock block) {
    State& s = state();
    GpioCall call{open ? CallKind::Open : CallKind::Close, *block, 0, 0, 0, hk::now()};
    if (!open) {
        block->Status = s.gpio.close_status;
        return finish(call, s.gpio.close_result);
    }
    block->Status = s.gpio.open_status;
    if (s.gpio.open_result == 0 && s.gpio.open_status == 0)
        block->Cookie = s.gpio.cookie;
    return finish(call, s.gpio.open_result);
}

ULONG STREAMAPI gpio_access(PDEVICE_OBJECT, PGPIOAccessBlock block) {
    State& s = state();
    GpioCall call{CallKind::Access, *block, 0, 0, 0, hk::now()};
    if (block->pPinMask)
        call.mask = *block->pPinMask;
    if (block->pValue)
        call.value = *block->pValue;
    switch (block->Command) {
    case GPIO_COMMAND_OPEN_PINS:
        return finish(call, s.gpio.open_pins_result);
    case GPIO_COMMAND_WRITE: {
        int number = ++s.gpio_writes;
        return finish(call, s.gpio.write_result ? s.gpio.write_result(number) : 0);
    }
    case GPIO_COMMAND_READ:
        if (s.gpio.read_result == 0 && block->pValue)
            *block->pValue = s.gpio.read_value;
        return finish(call, s.gpio.read_result);
    default:
        return finish(call, 1);
    }
}

} // namespace

void reset() {
    const FAST_MUTEX* mutex = state().bus_mutex;
    state() = State{};
    state().bus_mutex = mutex;
}

void set_bus_mutex(const FAST_MUTEX* mutex) {
    state().bus_mutex = mutex;
}
I2CScript& i2c_script() {
    return state().i2c;
}
GpioScript& gpio_script() {
    return state().gpio;
}
const std::vector<I2CCall>& i2c_calls() {
    return state().i2c_calls;
}
const std::vector<GpioCall>& gpio_calls() {
    return state().gpio_calls;
}

I2CInterfaceRecord i2c_interface() {
    I2CInterfaceRecord record{};
    record.i2cOpen = i2c_open;
    record.i2cAccess = i2c_access;
    return record;
}

GPIOInterfaceRecord gpio_interface() {
    GPIOInterfaceRecord record{};
    record.gpioOpen = gpio_open;
    record.gpioAccess = gpio_access;
    return record;
}

PDEVICE_OBJECT device() {
    return &fake_device;
}

std::vector<std::string> i2c_access_lines() {
    std::vector<std::string> lines;
    for (const I2CCall& call : state().i2c_calls) {
        char text[64];
        const I2CAccessBlock& b = call.block;
        switch (call.kind) {
        case CallKind::Open:
            std::snprintf(text, sizeof text, "open@%u", b.ClockRate);
            break;
        case CallKind::Close:
            std::snprintf(text, sizeof text, "close:%02X@%u", b.Cookie, b.ClockRate);
            break;
        case CallKind::Access:
            std::snprintf(text, sizeof text, "%u:%02X:%02X@%u", b.Command, b.Data & 0xFF, b.Flags,
                          b.ClockRate);
            break;
        }
        lines.emplace_back(text);
    }
    return lines;
}

} // namespace fake
