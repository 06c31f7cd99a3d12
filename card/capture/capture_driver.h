// The model of the card's capture driver "sedrin": a driver object with one
// child device object per client function (tuner, crossbar), each the device
// object below a minidriver. It answers the clients' query-interface requests
// with its I2C and GPIO interfaces (and carries out the video-source command),
// arbitrates the bus and the GPIO block between clients by cookies, and turns
// the clients' accesses into traffic on the card's I2C bus and GPIO lines.
//
// How it answers (the drivers only compare results and Status with 0; the
// codes are in capture_status.h):
// - i2cOpen/gpioOpen with open 1: granted with Status 0 and a non-zero Cookie;
//   while any claim is held, refused with the call returning 0 and Status
//   kCaptureBusy (the call itself was fine: the bus was busy). An I2C claim
//   made while the other client holds the bus first waits for its release, up
//   to CardSettings::i2c_claim_wait of virtual time, and is refused only then;
//   a fault plan's refusal comes at once. Open 0 releases
//   the claim only for the Cookie and the client that got it, else the call
//   returns kCaptureBadCookie. Other open values return kCaptureBadCommand.
// - i2cAccess needs the claim's cookie from the same client, Command 1 or 2 and
//   ClockRate 100000 or 400000; the framing is I2cBus's. A release with a
//   transaction left open (a read byte with neither stop nor acknowledge) sends
//   its stop.
// - gpioAccess needs the GPIO claim's cookie. Command 2 opens the masked pins
//   for the rest of the claim; 0x10 writes the masked pins, and only when all
//   of them are open (else kCapturePinsNotOpen and no pin changes); 8 reads
//   the lines into *pValue as levels AND mask, opened or not.
// - A query-interface record is filled only when the request's Size is at
//   least this build's record size (24 bytes on a 32-bit target) and its
//   Version is 1; otherwise the request completes with STATUS_INVALID_PARAMETER
//   and nothing written. An interface type it does not know is completed with
//   the status the sender put in the request.
//
// Every operation runs on its caller's thread. One lock keeps the card's state
// (claims, bus, lines, device models) consistent between threads; it is never
// held across a kernel wait, so bus time is spent outside it.
#pragma once

#include "card/capture/bus_claim.h"
#include "card/capture/capture_status.h"
#include "card/card_settings.h"
#include "card/short_lock.h"
#include "card/bus/gpio_lines.h"
#include "card/bus/i2c_bus.h"
#include "card/trace/trace_recorder.h"

#include "shared/bus_interfaces.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace card {

class FaultInjector;

class CaptureDriver {
  public:
    CaptureDriver(const CardSettings& settings, I2cBus& bus, GpioLines& gpio, TraceRecorder& trace);
    ~CaptureDriver();
    CaptureDriver(const CaptureDriver&) = delete;
    CaptureDriver& operator=(const CaptureDriver&) = delete;

    PDRIVER_OBJECT driver_object() const { return driver_; }
    // Null for tvcard, which reaches the bus operations without a device object.
    PDEVICE_OBJECT device(ClientFunction client) const;

    // The driver and client behind one of this model's device objects; null
    // for any other pointer.
    static CaptureDriver* from_device(PDEVICE_OBJECT device, ClientFunction* client);

    // The interface operations, reached through the records' function pointers.
    ULONG i2c_open(ClientFunction client, ULONG open, PI2CAccessBlock block);
    ULONG i2c_access(ClientFunction client, PI2CAccessBlock block);
    ULONG gpio_open(ClientFunction client, ULONG open, PGPIOAccessBlock block);
    ULONG gpio_access(ClientFunction client, PGPIOAccessBlock block);

    // IRP_MJ_PNP on a child device.
    NTSTATUS dispatch_pnp(ClientFunction client, PIRP irp);

    // Answer settings may change between requests.
    void set_settings(const CardSettings& settings);
    CardSettings settings() const;

    // The video input last selected by a video-source command (1 S-Video,
    // 2 tuner video, 3 composite), 0 before the first.
    ULONG video_source() const;
    // Pins opened under the present GPIO claim.
    ULONG opened_pins() const;
    bool i2c_claimed() const;
    bool gpio_claimed() const;

    // Requests held by the never-completed answer mode.
    std::size_t held_query_count() const;
    // Completes the held requests with `status` and nothing filled; returns how many.
    std::size_t complete_held_queries(NTSTATUS status);
    // Waits (a kernel wait: virtual time runs) until every pending answer has
    // been completed.
    void wait_for_answers();

    // The lock over the card's state, for the card's accessors.
    ShortLock& state_lock() const { return mutex_; }

    // The armed fault plan's card side (fault_plan_injector.h), or null for
    // none; the bus asks it too. Without one every answer is the model's own.
    void set_fault_injector(std::shared_ptr<FaultInjector> faults);
    std::shared_ptr<FaultInjector> fault_injector() const;

  private:
    struct PendingAnswer;

    void create_children(CCHAR stack_size);
    void delete_objects();

    // Query-interface answers.
    NTSTATUS answer_query(ClientFunction client, PIRP irp, QueryKind kind, AnswerMode mode,
                          std::uint64_t record);
    NTSTATUS fill_interface(ClientFunction client, PIO_STACK_LOCATION stack, QueryKind kind,
                            bool empty);
    NTSTATUS carry_out_video_command(PIO_STACK_LOCATION stack, std::uint64_t record);
    void answer_later(ClientFunction client, PIRP irp, QueryKind kind, hk::VirtualTime delay,
                      std::uint64_t record);

    // The bodies of i2c_open and i2c_access, built into them and into the
    // interface's entry points alike.
    ULONG claim_i2c(ClientFunction client, ULONG open, PI2CAccessBlock block);
    ULONG access_i2c(ClientFunction client, PI2CAccessBlock block);
    friend ULONG STREAMAPI CaptureI2cOpen(PDEVICE_OBJECT device, ULONG open, PI2CAccessBlock block);
    friend ULONG STREAMAPI CaptureI2cAccess(PDEVICE_OBJECT device, PI2CAccessBlock block);

    // i2cOpen's claim and release at `now`, once the card's lock is held;
    // `waiting` is set, and nothing recorded, when the claim should wait for
    // the bus.
    ULONG i2c_open_locked(ClientFunction client, ULONG open, PI2CAccessBlock block,
                          hk::VirtualTime now, hk::VirtualTime* stop_time, bool* waiting,
                          bool may_wait);

    // In line: every claim and release of a register read comes here.
    ULONG grant_or_release(BusClaim& claim, ClientFunction client, ULONG open, ULONG* cookie,
                           ULONG* status) {
        if (open == 1) {
            ULONG granted = claim.grant(client);
            *cookie = granted;
            *status = granted != 0 ? kCaptureOk : kCaptureBusy;
            return kCaptureOk;
        }
        if (open == 0) {
            if (!claim.release(client, *cookie))
                return kCaptureBadCookie;
            *status = kCaptureOk;
            return kCaptureOk;
        }
        return kCaptureBadCommand;
    }

    // Fault plan hooks (fault_plan_hooks.cpp), called with the lock held. An
    // injected open failure fills Cookie, Status and the result and grants
    // nothing; an injected release failure is given after the release was made.
    bool injected_open_failure(ClaimBus bus, ClientFunction client, ULONG open, ULONG* cookie,
                               ULONG* status, ULONG* result);
    void injected_release_failure(ClaimBus bus, ClientFunction client, ULONG open, ULONG* status,
                                  ULONG* result);
    std::optional<ULONG> injected_gpio_failure(ClientFunction client, GpioOperation operation);
    std::optional<QueryAnswer> injected_answer(QueryKind kind, ClientFunction client);

    // The clients' names in the trace, looked up once rather than at every byte.
    TraceName client_trace_name(ClientFunction client) const {
        const auto index = static_cast<std::size_t>(client);
        return index < client_names_.size() ? client_names_[index] : TraceName(client_name(client));
    }
    std::array<TraceName, 3> client_names_;

    mutable ShortLock mutex_;
    CardSettings settings_;
    I2cBus& bus_;
    GpioLines& gpio_;
    TraceRecorder& trace_;
    BusClaim i2c_claim_{0x12C00001};
    // Set at each I2C release: a claim waiting for the bus tries again.
    KEVENT i2c_released_;
    // Claims waiting for the event now, and whether it is known to be still
    // set from a release no wait has taken since.
    unsigned i2c_waiters_ = 0;
    bool i2c_release_signalled_ = false;
    BusClaim gpio_claim_{0x6F100001};
    ULONG opened_pins_ = 0;
    ULONG video_source_ = 0;

    PDRIVER_OBJECT driver_ = nullptr;
    std::array<PDEVICE_OBJECT, 2> children_{};
    std::vector<PIRP> held_;
    std::vector<std::unique_ptr<hk::SimThread>> answer_threads_;
    std::shared_ptr<FaultInjector> faults_;
};

} // namespace card
