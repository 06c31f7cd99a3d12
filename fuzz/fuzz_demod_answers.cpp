// Whatever the demodulator answers, the tuner's tracking thread must survive
// it: plimtor runs in ATSC mode on the simulated card with a demodulator
// whose lock bits, quality, error counts, mode bits, tap layout, tap
// positions and tap values come from the input (AnswerDemodChip). ATSC
// frequency requests start the tracking thread, which acquires (the 8VSB
// search, the tap measurement) and tracks for a bounded stretch of virtual
// time; then the device stops. No sanitizer report, no kernel check, every
// request answered, the thread gone at the end, no pool block left, and
// nothing of the library's record outside the two tap snapshots changed
// (a tap position the chip reports must never reach past them), the
// snapshots cleared by the measurement that filled them.
//
// Input (little-endian):
//   tracking period (1: times 2 ms) | requests (1: mod 3, plus 1)
//   | per request: channel (1: mod 3) and virtual time to run (2: ms, mod 2001,
//     all requests together at most 2000 ms)
//   | per answering register (AnswerDemodChip::kAnswering order):
//     count (1: mod 65) and that many answer bytes.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_demod_chip.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/tuner_rig.h"

#include "card/air/air.h"
#include "card/card.h"
#include "card/chips/tuner_module.h"
#include "demod/nxt_context.h"
#include "platform/include/ks_types.h"
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/registry/device_registry.h"
#include "platform/kernel/hk_core.h"
#include "platform/kernel/pool/pool.h"
#include "platform/streamclass/adapter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr std::uint8_t kTunerAddress = 0xC2;
constexpr std::uint8_t kDemodAddress = 0x14;
// Channels 14, 27 and 45 of the built-in air, all digital.
constexpr ULONG kChannels[] = {471250000, 549250000, 657250000};
// Virtual time the requests may run in all, before the device stops; the
// stop then waits for the running operation. Enough for a search that locks
// on its first vote, the measurement and the start of tracking.
constexpr unsigned kMaxRunMs = 2000;
constexpr unsigned kMaxAnswers = 64;
// How long a stopped thread may take to leave after it let its stopper go.
constexpr int kLeaveMs = 1000;

struct Step {
    ULONG frequency;
    hk::VirtualTime run;
};

struct Plan {
    ULONG tracking_ms = 250;
    std::vector<Step> steps;
    fuzzrig::AnswerDemodChip::Answers answers;
};

Plan read_plan(fuzzinput::Reader& input) {
    Plan plan;
    plan.tracking_ms = input.u8() * 2u;
    const int requests = input.u8() % 3 + 1;
    unsigned left = kMaxRunMs;
    for (int n = 0; n < requests; ++n) {
        const ULONG frequency = kChannels[input.u8() % 3];
        const unsigned run = std::min(left, input.u16() % (kMaxRunMs + 1u));
        left -= run;
        plan.steps.push_back({frequency, run * hk::kMillisecond});
    }
    for (std::vector<std::uint8_t>& list : plan.answers)
        list = input.bytes(input.u8() % (kMaxAnswers + 1));
    return plan;
}

void run_for(hk::VirtualTime duration) {
    LARGE_INTEGER interval;
    interval.QuadPart = -duration;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

sc::Reply set_frequency(sc::Adapter& adapter, ULONG hz) {
    KSPROPERTY_TUNER_FREQUENCY_S property{}, data{};
    data.Frequency = hz;
    return adapter.set_property(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, property, data);
}

// The parts of the library's record that acquisition and tracking must leave
// as setup made them: what lies around the two tap snapshots.
// Past the snapshots lies only mutexReady, which the first NxtStart of the
// image sets to 1; it must never read other than 0 or 1.
struct Fixed {
    std::vector<std::byte> before_taps;
    LONG mutex_ready = 0;
};

std::span<std::byte> library_record(ldr::Image& image) {
    std::span<std::byte> record = image.variable_bytes("NxtContext");
    fuzzcheck::require(record.size() >= sizeof(NxtContextRecord), "NxtContext is too small");
    return record;
}

Fixed fixed_fields(ldr::Image& image) {
    std::span<std::byte> record = library_record(image);
    Fixed fixed;
    // coefTable and savedPriority..outputConfig move; keep the ones that must not.
    const auto* at = record.data();
    fixed.before_taps.assign(at + offsetof(NxtContextRecord, outputConfig),
                             at + offsetof(NxtContextRecord, tapsA));
    fixed.before_taps.insert(fixed.before_taps.end(), at, at + sizeof(NxtContext.coefTable));
    const std::byte* more[] = {at + offsetof(NxtContextRecord, i2cAddress),
                               at + offsetof(NxtContextRecord, trackingTimeMs),
                               at + offsetof(NxtContextRecord, lockObjectA),
                               at + offsetof(NxtContextRecord, lockObjectB)};
    const std::size_t sizes[] = {sizeof(NxtContext.i2cAddress), sizeof(NxtContext.trackingTimeMs),
                                 sizeof(NxtContext.lockObjectA), sizeof(NxtContext.lockObjectB)};
    for (std::size_t i = 0; i < 4; ++i)
        fixed.before_taps.insert(fixed.before_taps.end(), more[i], more[i] + sizes[i]);
    std::memcpy(&fixed.mutex_ready, at + offsetof(NxtContextRecord, mutexReady),
                sizeof fixed.mutex_ready);
    return fixed;
}

void check_snapshots_cleared(ldr::Image& image) {
    std::span<std::byte> record = library_record(image);
    NxtContextRecord copy;
    std::memcpy(&copy, record.data(), sizeof copy);
    // 528 is a position the chip may report, yet outside every tap segment.
    for (int i = 0; i < NXT_TAP_ENTRIES - 1; ++i)
        fuzzcheck::require(copy.tapsA[i] == 0 && copy.tapsB[i] == 0,
                           "a tap snapshot was left filled", "position " + std::to_string(i));
}

class DemodBench {
  public:
    explicit DemodBench(const Plan& plan) : image_(fuzzrig::plimtor_image()) {
        hk::clear_debug_log();
        card_ = std::make_unique<card::Card>();
        card_->add_device<card::TunerModule>(
            kTunerAddress, std::make_shared<const card::Air>(card::default_air()));
        auto& demod = card_->add_device<fuzzrig::AnswerDemodChip>(kDemodAddress, plan.answers);
        card_->wire_reset(card::kChipResetPin, demod);

        driver_key_ = hk::RegistryKey::create_root("0000");
        auto data = driver_key_->create_subkey("DriverData");
        for (const fuzzrig::Setting& s : fuzzrig::card_settings(KSPROPERTY_TUNER_MODE_ATSC))
            data->set_value(s.name, s.value);
        data->set_dword("TrackingTimeMilliSec", plan.tracking_ms);
        hk::bind_driver_key(card_->tuner_device(), driver_key_);

        sc::DeviceOptions options;
        options.lower_device = card_->tuner_device();
        options.name = "tuner";
        adapter_ = sc::Adapter::start(image_, options);
        fuzzcheck::require(adapter_->running(), "the tuner does not start in ATSC mode");
    }

    ~DemodBench() {
        fuzzcheck::require(adapter_->stop() == STATUS_SUCCESS, "the tuner did not stop");
        for (int wait = 0; wait < kLeaveMs && hk::live_thread_count() > 1; ++wait)
            run_for(hk::kMillisecond);
        fuzzcheck::require(hk::live_thread_count() == 1, "a tracking thread outlived its device");
        fuzzcheck::require(adapter_->outstanding_requests() == 0, "a request was never finished");
        adapter_.reset();
        fuzzcheck::require(hk::pool_live_allocations("plimtor").empty(),
                           "pool blocks left after the device stopped",
                           hk::pool_leak_report("plimtor"));
        hk::unbind_driver_key(card_->tuner_device());
        card_.reset();
    }

    sc::Adapter& adapter() { return *adapter_; }
    ldr::Image& image() { return *image_; }

  private:
    std::shared_ptr<ldr::Image> image_;
    std::unique_ptr<card::Card> card_;
    std::shared_ptr<hk::RegistryKey> driver_key_;
    std::unique_ptr<sc::Adapter> adapter_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzrig::load_plimtor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    fuzzinput::Reader input(bytes, size);
    const Plan plan = read_plan(input);
    {
        DemodBench bench(plan);
        const Fixed setup = fixed_fields(bench.image());
        for (const Step& step : plan.steps) {
            const sc::Reply reply = set_frequency(bench.adapter(), step.frequency);
            fuzzcheck::require(reply.status == STATUS_SUCCESS, "an ATSC frequency request failed");
            run_for(step.run);
        }
        const Fixed now = fixed_fields(bench.image());
        fuzzcheck::require(now.before_taps == setup.before_taps &&
                               (now.mutex_ready == 0 || now.mutex_ready == 1),
                           "the library's record changed outside the tap snapshots");
        // The bench stops the device here; the thread ends after its operation.
    }
    check_snapshots_cleared(*fuzzrig::plimtor_image());
    return 0;
}
