// The GPIO interface of the capture driver: one claim of the GPIO block at a
// time; under it the client opens pins (makes them its outputs), writes the
// opened pins and reads any pin. Pin levels outlast the claim, the opened set
// does not: each claim opens the pins it writes.
#include "card/capture/capture_driver.h"

#include "card/capture/capture_status.h"

#include <string>

namespace card {

ULONG CaptureDriver::gpio_open(ClientFunction client, ULONG open, PGPIOAccessBlock block) {
    std::lock_guard lock(mutex_);
    ClaimRecord record;
    record.time = hk::now();
    record.client = TraceName(client_name(client));
    record.bus = ClaimBus::Gpio;
    record.open = open;

    ULONG result = kCaptureOk;
    if (!injected_open_failure(ClaimBus::Gpio, client, open, &block->Cookie, &block->Status,
                               &result))
        result = grant_or_release(gpio_claim_, client, open, &block->Cookie, &block->Status);
    if (open == 0 && result == kCaptureOk)
        opened_pins_ = 0;
    injected_release_failure(ClaimBus::Gpio, client, open, &block->Status, &result);
    record.cookie = block->Cookie;
    record.result = result;
    record.status = block->Status;
    trace_.add_claim(std::move(record));
    return result;
}

ULONG CaptureDriver::gpio_access(ClientFunction client, PGPIOAccessBlock block) {
    std::lock_guard lock(mutex_);
    GpioRecord record;
    record.time = hk::now();
    record.client = TraceName(client_name(client));
    record.cookie = block->Cookie;
    record.levels_before = gpio_.levels();

    ULONG result = kCaptureOk;
    const bool has_mask = block->pPinMask != nullptr;
    const bool has_value = block->pValue != nullptr;
    if (has_mask)
        record.mask = *block->pPinMask;
    // A write is traced with the value it carried, whether or not it got
    // through; a read's value is only known once it is done.
    if (has_value && block->Command == GPIO_COMMAND_WRITE)
        record.value = *block->pValue;
    record.operation = block->Command == GPIO_COMMAND_OPEN_PINS ? GpioOperation::OpenPins
                       : block->Command == GPIO_COMMAND_WRITE   ? GpioOperation::Write
                       : block->Command == GPIO_COMMAND_READ    ? GpioOperation::Read
                                                                : GpioOperation::Unknown;

    if (!gpio_claim_.holds(client, block->Cookie)) {
        result = kCaptureBadCookie;
    } else if (auto injected = injected_gpio_failure(client, record.operation)) {
        result = *injected;
    } else if (block->Command == GPIO_COMMAND_OPEN_PINS) {
        if (!has_mask)
            result = kCaptureBadParameter;
        else
            opened_pins_ |= *block->pPinMask;
    } else if (block->Command == GPIO_COMMAND_WRITE) {
        if (!has_mask || !has_value) {
            result = kCaptureBadParameter;
        } else {
            // A write reaching past the opened pins changes nothing at all,
            // rather than part of what the client asked for.
            if ((*block->pPinMask & ~opened_pins_) != 0)
                result = kCapturePinsNotOpen;
            else
                gpio_.drive(*block->pPinMask, *block->pValue);
        }
    } else if (block->Command == GPIO_COMMAND_READ) {
        if (!has_mask || !has_value) {
            result = kCaptureBadParameter;
        } else {
            *block->pValue = gpio_.levels() & *block->pPinMask;
            record.value = *block->pValue;
        }
    } else {
        result = kCaptureBadCommand;
    }

    record.levels_after = gpio_.levels();
    record.result = result;
    trace_.add_gpio(std::move(record));
    return result;
}

} // namespace card
