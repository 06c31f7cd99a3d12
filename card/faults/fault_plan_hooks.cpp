// Where an armed fault plan reaches into the card: the capture driver's opens,
// GPIO commands and query answers, and the acknowledge of each byte on the I2C
// bus. With no plan armed every hook answers "no fault" and the card behaves
// as its models say.
#include "card/capture/capture_driver.h"
#include "card/capture/capture_status.h"
#include "card/faults/fault_plan_injector.h"
#include "card/bus/i2c_bus.h"

namespace card {

void CaptureDriver::set_fault_injector(std::shared_ptr<FaultInjector> faults) {
    std::lock_guard lock(mutex_);
    faults_ = std::move(faults);
    bus_.set_fault_injector(faults_.get());
}

std::shared_ptr<FaultInjector> CaptureDriver::fault_injector() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

// Only claims fail by plan: a release that failed would leave the bus held
// for good, which no capture driver does.
bool CaptureDriver::injected_open_failure(ClaimBus bus, ClientFunction client, ULONG open,
                                          ULONG* cookie, ULONG* status, ULONG* result) {
    if (faults_ == nullptr || open != 1)
        return false;
    auto verdict = faults_->on_open(bus, client, false);
    if (!verdict)
        return false;
    if (verdict->failure == OpenFailure::Refused) {
        *result = verdict->code;
    } else if (verdict->failure == OpenFailure::ZeroCookie) {
        // Granted, but under a cookie no access can name; a held claim is
        // still busy.
        BusClaim& claim = bus == ClaimBus::I2c ? i2c_claim_ : gpio_claim_;
        *cookie = 0;
        *status = claim.grant_without_cookie(client) ? kCaptureOk : kCaptureBusy;
        *result = kCaptureOk;
    } else {
        *cookie = 0;
        *status = verdict->code;
        *result = kCaptureOk;
    }
    return true;
}

void CaptureDriver::injected_release_failure(ClaimBus bus, ClientFunction client, ULONG open,
                                             ULONG* status, ULONG* result) {
    if (faults_ == nullptr || open != 0 || *result != kCaptureOk)
        return;
    auto verdict = faults_->on_open(bus, client, true);
    if (!verdict)
        return;
    if (verdict->failure == OpenFailure::Refused)
        *result = verdict->code;
    else
        *status = verdict->code;
}

std::optional<ULONG> CaptureDriver::injected_gpio_failure(ClientFunction client,
                                                          GpioOperation operation) {
    if (faults_ == nullptr || operation == GpioOperation::Unknown)
        return std::nullopt;
    return faults_->on_gpio_access(operation, client);
}

std::optional<QueryAnswer> CaptureDriver::injected_answer(QueryKind kind, ClientFunction client) {
    if (faults_ == nullptr)
        return std::nullopt;
    return faults_->on_query(kind, client);
}

bool I2cBus::armed_fault_refuses(I2cByte role, std::uint8_t address, std::string_view client,
                                 std::uint8_t byte) {
    return faults_->on_i2c_byte(role, address, client, byte);
}

} // namespace card
