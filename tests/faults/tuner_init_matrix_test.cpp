// plimtor's start-up under each fault at each of its occurrences: the n-th
// query answer, IRP, pool block, GPIO open or command, I2C claim or
// acknowledge, registry value, for n from 1 until the fault no longer fires.
// Whatever fails, the start-up must not crash or trip a kernel check, must
// finish every request once and leave nothing allocated at unload; and the
// driver must answer the failure the way it is meant to: the status of the
// request and the message in the debugger.
#include "tests/faults/tuner_boot.h"
#include "tests/faults/occurrence_loop.h"
#include "tests/faults/query_answer.h"

#include "platform/include/ks_types.h"
#include "platform/kernel/rtl_string.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using faulttest::for_each_occurrence;
using faulttest::query_answer;

using card::FaultPlan;
using card::FaultTrigger;
using faulttest::BootOutcome;
using faulttest::TunerBoot;
using faulttest::TunerMode;

// A fault still firing this late has stopped counting sensibly.
constexpr std::uint64_t kMaxOccurrence = 64;

constexpr ULONG kWdm = NT_MAKE_TAG('W', 'd', 'm', ' ');

bool says(const BootOutcome& o, const std::string& text) {
    return o.log.find(text) != std::string::npos;
}

BootOutcome boot(TunerMode mode, const FaultPlan& plan) {
    TunerBoot bench(mode);
    return bench.run(plan);
}

// What every start-up must leave, whatever failed.
void expect_sound(const BootOutcome& o) {
    EXPECT_EQ(o.outstanding, 0u) << "every request was finished";
    EXPECT_TRUE(o.unload.clean()) << o.unload.message;
    EXPECT_FALSE(o.i2c_claimed) << "the bus is free";
    EXPECT_FALSE(o.gpio_claimed) << "the GPIO block is free";
    if (o.initialize_status != STATUS_SUCCESS) {
        EXPECT_FALSE(o.running);
        EXPECT_FALSE(o.complete_status.has_value()) << "a failed device is not completed";
        EXPECT_EQ(o.tuner_filters, 0u);
    } else {
        EXPECT_TRUE(o.running);
        EXPECT_EQ(o.tuner_filters, o.complete_status == STATUS_SUCCESS ? 1u : 0u);
    }
}

// How the driver must answer the fault that fired, next to a start-up
// without faults.
using Check =
    std::function<void(const BootOutcome&, const card::FiredFault&, const BootOutcome& clean)>;

struct MatrixCase {
    const char* name;
    TunerMode mode;
    card::FaultSite fault;
    std::uint64_t min_firings; // the start-up makes at least this many occurrences
    Check check;
};

void hardware_error(const BootOutcome& o, const char* message) {
    EXPECT_EQ(o.initialize_status, STATUS_ADAPTER_HARDWARE_ERROR);
    EXPECT_TRUE(says(o, message)) << o.log;
}

// ---------------------------------------------------------------- query answers

Check interface_lost(card::QueryKind kind) {
    return [kind](const BootOutcome& o, const card::FiredFault&, const BootOutcome&) {
        if (kind == card::QueryKind::I2cInterface) {
            hardware_error(o, "plimtor: I2CGetInterface failed\n");
            EXPECT_EQ(o.queries.size(), 1u) << "the GPIO interface is not asked for";
        } else {
            hardware_error(o, "plimtor: GPIOGetInterface failed\n");
            EXPECT_EQ(o.queries.size(), 2u);
        }
    };
}

// ---------------------------------------------------------------- allocations

// The only IRPs of a start-up carry the two query-interface requests.
void irp_refused(const BootOutcome& o, const card::FiredFault& fired, const BootOutcome&) {
    if (fired.occurrence == 1) {
        hardware_error(o, "I2CGetInterface(): can not allocate IRP");
        EXPECT_TRUE(says(o, "plimtor: I2CGetInterface failed\n")) << o.log;
        EXPECT_TRUE(o.queries.empty());
    } else {
        hardware_error(o, "GPIOGetInterface(): can not allocate IRP");
        EXPECT_TRUE(says(o, "plimtor: GPIOGetInterface failed\n")) << o.log;
        EXPECT_EQ(o.queries.size(), 1u);
    }
}

// A registry read that could not be made: its reader says so and falls back.
bool read_failure_printed(const BootOutcome& o) {
    return says(o, "plimtor: TunerReadRegistryValues(): GetRegistryValue(") ||
           says(o, "plimtor: ReadRegTrackingTime(): ");
}

// The pool blocks of a start-up: registry scratch buffers and value names (a
// failed read falls back to defaults), the two pin arrays (the start fails)
// and, in ATSC mode, the demodulator library's lock objects (it goes on
// without). Which block it was shows in the kernel's record of the refusal.
void pool_refused(const BootOutcome& o, const card::FiredFault&, const BootOutcome&) {
    ASSERT_EQ(o.refused_allocations.size(), 1u);
    const hk::FailedAllocation& block = o.refused_allocations[0];
    SCOPED_TRACE("refused: " + std::to_string(block.size) + " bytes tag '" +
                 hk::tag_text(block.tag) + "' pool type " + std::to_string(block.type));
    if (block.tag == hk::kStringTag) {
        EXPECT_TRUE(says(o, "PrepareKeyName failed")) << o.log;
        EXPECT_TRUE(read_failure_printed(o)) << o.log;
        EXPECT_EQ(o.initialize_status, STATUS_SUCCESS);
    } else if (block.tag == kWdm && block.type == PagedPool) {
        EXPECT_TRUE(read_failure_printed(o)) << o.log;
        EXPECT_EQ(o.initialize_status, STATUS_SUCCESS);
    } else if (block.tag == kWdm && block.size == 2 * sizeof(KSPIN_MEDIUM)) {
        hardware_error(o,
                       "plimtor (error): pTVTunerPinsMediumInfo: ExAllocatePoolWithTag failed\n");
    } else if (block.tag == kWdm && block.size == 2 * sizeof(BOOL)) {
        hardware_error(
            o, "plimtor (error): pTVTunerPinsDirectionInfo: ExAllocatePoolWithTag failed\n");
    } else {
        EXPECT_EQ(o.initialize_status, STATUS_SUCCESS);
        EXPECT_EQ(o.complete_status, STATUS_SUCCESS);
    }
}

card::PoolAllocationFault allocations_of_plimtor(hk::AllocationKind kind) {
    card::PoolAllocationFault f;
    f.kind = kind;
    f.image = "plimtor";
    return f;
}

// ---------------------------------------------------------------- GPIO

// The demodulator reset writes pin 3 low, then high, each write one GPIO
// open, one open of the pins and one write. Its failure is printed and the
// start-up goes on; a failed high write leaves the chip held in reset.
Check reset_failed(const char* library_message) {
    return [library_message](const BootOutcome& o, const card::FiredFault& fired,
                             const BootOutcome&) {
        EXPECT_EQ(o.initialize_status, STATUS_SUCCESS);
        EXPECT_EQ(o.complete_status, STATUS_SUCCESS) << "the reset's result is not looked at";
        EXPECT_TRUE(says(o, library_message)) << o.log;
        if (fired.occurrence == 1) {
            EXPECT_TRUE(says(o, "plimtor (error): GPIO write LOW failed on GPIO pin 3\n")) << o.log;
            EXPECT_FALSE(says(o, "GPIO write HIGH failed")) << "no second write is tried";
            EXPECT_TRUE(o.reset_line_high);
            EXPECT_EQ(o.demodulator_resets, 0);
        } else {
            EXPECT_TRUE(says(o, "plimtor (error): GPIO write HIGH failed on GPIO pin 3\n"))
                << o.log;
            EXPECT_FALSE(o.reset_line_high);
            EXPECT_TRUE(o.demodulator_in_reset);
        }
    };
}

card::BusOpenFault open_fault(card::ClaimBus bus, card::OpenFailure failure) {
    card::BusOpenFault f;
    f.bus = bus;
    f.failure = failure;
    return f;
}

card::BusOpenFault release_fault(card::ClaimBus bus, card::OpenFailure failure) {
    card::BusOpenFault f = open_fault(bus, failure);
    f.release = true;
    return f;
}

// A close answered as failed is printed and changes nothing: the write it
// closed stands, so the reset goes through.
Check close_failed(const char* library_message) {
    return
        [library_message](const BootOutcome& o, const card::FiredFault&, const BootOutcome& clean) {
            EXPECT_EQ(o.initialize_status, STATUS_SUCCESS);
            EXPECT_EQ(o.complete_status, STATUS_SUCCESS);
            EXPECT_TRUE(says(o, library_message)) << o.log;
            EXPECT_FALSE(says(o, "GPIO write LOW failed")) << o.log;
            EXPECT_FALSE(says(o, "GPIO write HIGH failed")) << o.log;
            EXPECT_TRUE(o.reset_line_high);
            EXPECT_EQ(o.demodulator_resets, clean.demodulator_resets);
            EXPECT_EQ(o.i2c_claims, clean.i2c_claims) << "no transfer is tried again";
        };
}

card::GpioAccessFault gpio_fault(card::GpioOperation operation) {
    card::GpioAccessFault f;
    f.operation = operation;
    return f;
}

// ---------------------------------------------------------------- I2C

// Start-up traffic on the I2C bus (the demodulator's setup) retries each
// transfer as a whole, so one failure costs one more attempt and nothing else.
Check one_more_attempt(const char* library_message) {
    return
        [library_message](const BootOutcome& o, const card::FiredFault&, const BootOutcome& clean) {
            EXPECT_EQ(o.initialize_status, STATUS_SUCCESS);
            EXPECT_EQ(o.complete_status, STATUS_SUCCESS);
            EXPECT_TRUE(says(o, library_message)) << o.log;
            EXPECT_EQ(o.i2c_claims, clean.i2c_claims + 1);
        };
}

card::I2cNoAckFault nack(card::I2cByte byte) {
    card::I2cNoAckFault f;
    f.byte = byte;
    return f;
}

// ---------------------------------------------------------------- registry

card::RegistryFault registry(const char* name, card::RegistryFailure failure) {
    card::RegistryFault f;
    f.value = name;
    f.failure = failure;
    return f;
}

Check value_unreadable(const char* name) {
    return [name](const BootOutcome& o, const card::FiredFault&, const BootOutcome&) {
        EXPECT_EQ(o.initialize_status, STATUS_SUCCESS) << "defaults fill in";
        EXPECT_TRUE(says(o, std::string("plimtor: TunerReadRegistryValues(): GetRegistryValue(") +
                                name + ") failed\n"))
            << o.log;
    };
}

void tracking_time_defaulted(const BootOutcome& o, const card::FiredFault&, const BootOutcome&) {
    EXPECT_EQ(o.complete_status, STATUS_SUCCESS);
    EXPECT_TRUE(says(o, "plimtor: ReadRegTrackingTime(): GetRegistryValue(TrackingTimeMilliSec) "
                        "failed\nplimtor: Defaulting signal tracking time to 250 mSec\n"))
        << o.log;
}

// Typed as the text "5", TunerType's first byte is '5': no tuner type, and the
// start fails after the interfaces were obtained.
void tuner_type_unknown(const BootOutcome& o, const card::FiredFault&, const BootOutcome&) {
    EXPECT_EQ(o.initialize_status, STATUS_ADAPTER_HARDWARE_ERROR);
    EXPECT_EQ(o.queries.size(), 2u);
}

// The driver does not look at a value's type, only at its bytes.
void sound_only(const BootOutcome&, const card::FiredFault&, const BootOutcome&) {}

using card::AnswerMode;
using card::ClaimBus;
using card::GpioOperation;
using card::I2cByte;
using card::OpenFailure;
using card::QueryKind;
using card::RegistryFailure;

const MatrixCase kCases[] = {
    {"I2cQueryEmpty", TunerMode::Tv, query_answer(QueryKind::I2cInterface, AnswerMode::EmptyRecord),
     1, interface_lost(QueryKind::I2cInterface)},
    {"I2cQueryNotAnswered", TunerMode::Tv,
     query_answer(QueryKind::I2cInterface, AnswerMode::NotAnswered), 1,
     interface_lost(QueryKind::I2cInterface)},
    {"GpioQueryEmpty", TunerMode::Atsc,
     query_answer(QueryKind::GpioInterface, AnswerMode::EmptyRecord), 1,
     interface_lost(QueryKind::GpioInterface)},
    {"GpioQueryNotAnswered", TunerMode::Atsc,
     query_answer(QueryKind::GpioInterface, AnswerMode::NotAnswered), 1,
     interface_lost(QueryKind::GpioInterface)},
    {"IrpOfPlimtor", TunerMode::Tv, allocations_of_plimtor(hk::AllocationKind::Irp), 2,
     irp_refused},
    {"PoolOfPlimtorTv", TunerMode::Tv, allocations_of_plimtor(hk::AllocationKind::Pool), 2,
     pool_refused},
    {"PoolOfPlimtorAtsc", TunerMode::Atsc, allocations_of_plimtor(hk::AllocationKind::Pool), 2,
     pool_refused},
    {"GpioOpenRefused", TunerMode::Atsc, open_fault(ClaimBus::Gpio, OpenFailure::Refused), 2,
     reset_failed("gpioOpen() failed\nGPIOWrite() failed to lock gpio")},
    {"GpioOpenStatus", TunerMode::Atsc, open_fault(ClaimBus::Gpio, OpenFailure::Status), 2,
     reset_failed("GPIOLock() Status = faGPIOWrite() failed to lock gpio")},
    // Granted under cookie 0: given back at once, so the block is free again.
    {"GpioOpenZeroCookie", TunerMode::Atsc, open_fault(ClaimBus::Gpio, OpenFailure::ZeroCookie), 2,
     reset_failed("GPIOLock() failed Cookie = 0\nGPIOWrite() failed to lock gpio")},
    {"GpioOpenPins", TunerMode::Atsc, gpio_fault(GpioOperation::OpenPins), 2,
     reset_failed("GPIOWrite() failed to open pins\n")},
    {"GpioWrite", TunerMode::Atsc, gpio_fault(GpioOperation::Write), 2,
     reset_failed("GPIOWrite() failed to write data\n")},
    {"GpioReleaseRefused", TunerMode::Atsc, release_fault(ClaimBus::Gpio, OpenFailure::Refused), 2,
     close_failed("gpioOpen() failed\nGPIOUnLock failed")},
    {"GpioReleaseStatus", TunerMode::Atsc, release_fault(ClaimBus::Gpio, OpenFailure::Status), 2,
     close_failed("GPIOUnLock() Status = faGPIOUnLock failed")},
    {"I2cReleaseRefused", TunerMode::Atsc, release_fault(ClaimBus::I2c, OpenFailure::Refused), 1,
     close_failed("i2cOpen() failed\n")},
    {"I2cReleaseStatus", TunerMode::Atsc, release_fault(ClaimBus::I2c, OpenFailure::Status), 1,
     close_failed("I2CUnLock() Status = fa")},
    {"I2cOpenRefused", TunerMode::Atsc, open_fault(ClaimBus::I2c, OpenFailure::Refused), 1,
     one_more_attempt("i2cOpen() failed\n")},
    {"I2cOpenStatus", TunerMode::Atsc, open_fault(ClaimBus::I2c, OpenFailure::Status), 1,
     one_more_attempt("I2CLock() failed Status = fa\n")},
    {"I2cOpenZeroCookie", TunerMode::Atsc, open_fault(ClaimBus::I2c, OpenFailure::ZeroCookie), 1,
     one_more_attempt("I2CLock() failed Cookie = 0\n")},
    {"I2cNackAddress", TunerMode::Atsc, nack(I2cByte::Address), 1,
     one_more_attempt("failed bResult = 3\n")},
    {"I2cNackRegister", TunerMode::Atsc, nack(I2cByte::Register), 1,
     one_more_attempt("failed bResult = 3\n")},
    {"I2cNackData", TunerMode::Atsc, nack(I2cByte::Data), 1,
     one_more_attempt("failed bResult = 3\n")},
    {"TunerTypeMissing", TunerMode::Tv, registry("TunerType", RegistryFailure::Missing), 1,
     value_unreadable("TunerType")},
    {"TunerTypeTooLong", TunerMode::Tv, registry("TunerType", RegistryFailure::TooLong), 1,
     value_unreadable("TunerType")},
    {"TunerTypeWrongType", TunerMode::Tv, registry("TunerType", RegistryFailure::WrongType), 1,
     tuner_type_unknown},
    {"TunerBrandMissing", TunerMode::Atsc, registry("TunerBrand", RegistryFailure::Missing), 1,
     value_unreadable("TunerBrand")},
    {"TunerBrandTooLong", TunerMode::Atsc, registry("TunerBrand", RegistryFailure::TooLong), 1,
     value_unreadable("TunerBrand")},
    {"TunerBrandWrongType", TunerMode::Atsc, registry("TunerBrand", RegistryFailure::WrongType), 1,
     sound_only},
    {"TunerI2CAddressMissing", TunerMode::Tv, registry("TunerI2CAddress", RegistryFailure::Missing),
     1, value_unreadable("TunerI2CAddress")},
    {"TunerI2CAddressTooLong", TunerMode::Tv, registry("TunerI2CAddress", RegistryFailure::TooLong),
     1, value_unreadable("TunerI2CAddress")},
    {"TunerInputMissing", TunerMode::Tv, registry("TunerInput", RegistryFailure::Missing), 1,
     value_unreadable("TunerInput")},
    {"TunerInputWrongType", TunerMode::Tv, registry("TunerInput", RegistryFailure::WrongType), 1,
     sound_only},
    {"TunerModeMissing", TunerMode::Atsc, registry("TunerMode", RegistryFailure::Missing), 1,
     value_unreadable("TunerMode")},
    {"TunerModeTooLong", TunerMode::Atsc, registry("TunerMode", RegistryFailure::TooLong), 1,
     value_unreadable("TunerMode")},
    {"TunerModeWrongType", TunerMode::Atsc, registry("TunerMode", RegistryFailure::WrongType), 1,
     sound_only},
    // Read by the demodulator library when it is set up in ATSC mode.
    {"TrackingTimeMissing", TunerMode::Atsc,
     registry("TrackingTimeMilliSec", RegistryFailure::Missing), 1, tracking_time_defaulted},
    {"TrackingTimeTooLong", TunerMode::Atsc,
     registry("TrackingTimeMilliSec", RegistryFailure::TooLong), 1, tracking_time_defaulted},
};

class InitMatrixTest : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(InitMatrixTest, EachOccurrenceFailsSoundlyAndAsMeant) {
    const MatrixCase& c = GetParam();
    const BootOutcome clean = boot(c.mode, FaultPlan());
    std::uint64_t firings = 0;
    for_each_occurrence(
        kMaxOccurrence, firings,
        [&](std::uint64_t n) {
            return boot(c.mode, FaultPlan().add(c.fault, FaultTrigger::nth(n)));
        },
        [](const BootOutcome& o) { expect_sound(o); },
        [&](const BootOutcome& o) { c.check(o, o.fired[0], clean); }, [](const BootOutcome&) {});
    EXPECT_GE(firings, c.min_firings);
}

INSTANTIATE_TEST_SUITE_P(Faults, InitMatrixTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InitMatrixTest, WithoutFaultsTheStartUpIsCleanAndUsesGpioOnlyInAtscMode) {
    for (TunerMode mode : {TunerMode::Tv, TunerMode::Atsc}) {
        const BootOutcome o = boot(mode, FaultPlan());
        expect_sound(o);
        EXPECT_EQ(o.initialize_status, STATUS_SUCCESS);
        EXPECT_EQ(o.complete_status, STATUS_SUCCESS);
        EXPECT_TRUE(o.fired.empty());
        EXPECT_EQ(o.gpio_writes.size(), mode == TunerMode::Atsc ? 2u : 0u);
        EXPECT_TRUE(o.reset_line_high);
    }
}

// The kernel does not say which registration it failed, so this fault is
// judged by its effect alone.
TEST(InitMatrixTest, AFailedFilterRegistrationFailsTheCompletionButStillResetsTheDemodulator) {
    FaultPlan plan;
    plan.add(card::FilterRegistrationFault{static_cast<NTSTATUS>(0xC000009A)});
    const BootOutcome o = boot(TunerMode::Atsc, plan);
    expect_sound(o);
    EXPECT_EQ(o.initialize_status, STATUS_SUCCESS);
    EXPECT_EQ(o.complete_status, STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(o.running) << "the platform keeps a device whose completion failed";
    EXPECT_EQ(o.tuner_filters, 0u);
    EXPECT_TRUE(says(o, "plimtor: TunerCompleteInitialization failed\n")) << o.log;
    EXPECT_EQ(o.gpio_writes.size(), 2u);
    EXPECT_EQ(o.demodulator_resets, 1);
}

} // namespace
