// vandik's start-up (DriverEntry, SRB_INITIALIZE_DEVICE, the query-interface
// requests for the bus and the video-source command, the BTSC reset, the
// registry reads and SRB_INITIALIZATION_COMPLETE) under each fault that is
// not a bus transfer, at each of its occurrences from 1 until it no longer
// fires: the n-th query answer, IRP, pool block, registry value; thread
// creations and the filter registration. Whatever fails, the crossbar must
// start (only a device with access ranges is refused), finish every request
// once, break after every error it prints, leave nothing allocated at unload
// and the bus free, answer the fault in the words it is meant to, fall back
// to its defaults for values it cannot read, and start as if nothing had
// happened once the fault is gone.
#include "tests/faults/xbar_boot.h"
#include "tests/faults/occurrence_loop.h"
#include "tests/faults/query_answer.h"

#include "platform/kernel/rtl_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

namespace {

using faulttest::for_each_occurrence;
using faulttest::query_answer;

using card::FaultPlan;
using card::FaultTrigger;
using faulttest::XBarBoot;
using faulttest::XBarBootOutcome;
using faulttest::XBarSettings;
using faulttest::XBarStart;

// A fault still firing this late has stopped counting sensibly.
constexpr std::uint64_t kMaxOccurrence = 64;

constexpr ULONG kWdm = NT_MAKE_TAG('W', 'd', 'm', ' ');

// Video inputs as the capture driver numbers them; 0 is its power-up state,
// before any command selected one.
constexpr ULONG kNoVideoSelected = 0, kTunerVideoNumber = 2, kCompositeNumber = 3;

const std::vector<std::string> kMuteMessages = {"12 00 00 00 00", "10 00 20 00 00",
                                                "10 00 30 00 00"};

bool says(const XBarStart& s, const std::string& text) {
    return s.log.find(text) != std::string::npos;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size()))
        ++n;
    return n;
}

XBarBootOutcome boot(const XBarSettings& settings, const FaultPlan& plan) {
    XBarBoot bench(settings);
    return bench.run(plan);
}

// What a start-up shows the user and the card, field by field.
void expect_same_start(const XBarStart& s, const XBarStart& clean) {
    EXPECT_EQ(s.initialize_status, clean.initialize_status);
    EXPECT_EQ(s.complete_status, clean.complete_status);
    EXPECT_EQ(s.crossbar_filters, clean.crossbar_filters);
    EXPECT_EQ(s.video_source, clean.video_source);
    EXPECT_EQ(s.audio, clean.audio);
    EXPECT_EQ(s.btsc, clean.btsc);
    EXPECT_EQ(s.gpio_writes, clean.gpio_writes);
    EXPECT_EQ(s.routes, clean.routes);
    EXPECT_EQ(s.log, clean.log);
    EXPECT_EQ(s.breaks, clean.breaks);
}

// What every start-up must leave, whatever failed.
void expect_sound(const XBarBootOutcome& o, const XBarBootOutcome& clean) {
    EXPECT_EQ(o.entry_status, STATUS_SUCCESS);
    EXPECT_EQ(o.first.initialize_status, STATUS_SUCCESS)
        << "the crossbar starts without what failed";
    EXPECT_TRUE(o.first.running);
    EXPECT_EQ(o.first.crossbar_filters, o.first.complete_status == STATUS_SUCCESS ? 1u : 0u);
    EXPECT_EQ(o.stop_status, STATUS_SUCCESS);
    EXPECT_EQ(o.outstanding, 0u) << "every request was finished";
    EXPECT_EQ(o.outstanding_again, 0u);
    EXPECT_TRUE(o.unload.clean()) << o.unload.message;
    EXPECT_FALSE(o.i2c_claimed) << "the bus is free";
    EXPECT_FALSE(o.gpio_claimed) << "the GPIO block is free";
    // The GPIO switch shares pin 3 with the chips' reset line (its mute
    // pattern 0x83 holds it low); otherwise no chip is left held in reset.
    EXPECT_EQ(o.reset_line_high, clean.reset_line_high);
    // No debugger is attached: each printed error is followed by one break.
    EXPECT_EQ(o.first.breaks, count(o.first.log, "morvid (error): ")) << o.first.log;
    SCOPED_TRACE("the start after the fault is gone");
    expect_same_start(o.again, clean.again);
}

// How the driver must answer the fault that fired, next to a start-up
// without faults.
using Check = std::function<void(const XBarBootOutcome&, const card::FiredFault&,
                                 const XBarBootOutcome& clean)>;

struct MatrixCase {
    const char* name;
    XBarSettings settings;
    card::FaultSite fault;
    std::uint64_t min_firings; // the start-up makes at least this many occurrences
    Check check;
};

// ---------------------------------------------------------------- lost interfaces

bool asked_for(const XBarStart& s, card::QueryKind kind) {
    for (const card::QueryRecord& q : s.queries)
        if (q.kind == kind)
            return true;
    return false;
}

// Without GPIO the BTSC processor cannot be reset and the GPIO switch cannot
// be set; each says so, and the rest of the start goes on.
void gpio_lost(const XBarBootOutcome& o, ULONG audio_type, const XBarBootOutcome& clean) {
    const XBarStart& s = o.first;
    EXPECT_TRUE(says(s, "morvid (error): GPIOGetInterface failed!")) << s.log;
    EXPECT_TRUE(s.gpio_writes.empty());
    EXPECT_EQ(s.video_source, clean.first.video_source);
    const char* no_gpio =
        "morvid (error): no GPIO interface from the capture driver: GPIO pins not reachable\n";
    if (audio_type == 1) {
        EXPECT_TRUE(says(s, std::string(no_gpio) +
                                "morvid (error): GPIO write LOW failed on GPIO pin 3\n"
                                "morvid (error): Failed to reset BTSC Chip!"))
            << s.log;
        EXPECT_EQ(s.btsc_line_resets, 0);
        EXPECT_EQ(s.btsc, kMuteMessages) << "the processor is muted all the same";
    } else if (audio_type == 0) {
        EXPECT_TRUE(says(s, std::string(no_gpio) + "morvid: Failed to set Audio mute")) << s.log;
        EXPECT_EQ(s.audio, "muted (unknown switch pattern)") << "the switch was never set";
    } else {
        EXPECT_EQ(s.log, "morvid (error): GPIOGetInterface failed!");
    }
}

void i2c_lost(const XBarBootOutcome& o, ULONG audio_type, const XBarBootOutcome& clean) {
    const XBarStart& s = o.first;
    EXPECT_TRUE(says(s, "morvid (error): I2CGetInterface failed!")) << s.log;
    EXPECT_TRUE(s.btsc.empty());
    EXPECT_EQ(s.video_source, clean.first.video_source);
    EXPECT_EQ(s.gpio_writes, clean.first.gpio_writes) << "GPIO works without I2C";
    if (audio_type == 1) {
        EXPECT_TRUE(says(s,
                         "morvid (error): no I2C interface from the capture driver: BTSC chip not "
                         "reachable\nmorvid (error): MuteBTSCChip() failed\nmorvid: Failed to mute "
                         "BTSC chip"))
            << s.log;
        EXPECT_EQ(s.btsc_line_resets, 1) << "the reset needs only GPIO";
    } else {
        EXPECT_EQ(s.log, "morvid (error): I2CGetInterface failed!");
        EXPECT_EQ(s.audio, clean.first.audio);
    }
}

// A capture driver that ignores the command leaves the video input where it
// was; the driver does not judge the answer, so it says nothing.
void video_not_selected(const XBarBootOutcome& o, const XBarBootOutcome& clean) {
    EXPECT_EQ(o.first.video_source, kNoVideoSelected);
    EXPECT_EQ(o.first.log, clean.first.log);
    EXPECT_EQ(o.first.routes, clean.first.routes) << "the route stands";
    EXPECT_EQ(o.first.btsc, clean.first.btsc);
}

Check interface_lost(card::QueryKind kind, ULONG audio_type) {
    return [kind, audio_type](const XBarBootOutcome& o, const card::FiredFault&,
                              const XBarBootOutcome& clean) {
        if (kind == card::QueryKind::GpioInterface)
            gpio_lost(o, audio_type, clean);
        else if (kind == card::QueryKind::I2cInterface)
            i2c_lost(o, audio_type, clean);
        else
            video_not_selected(o, clean);
    };
}

// ---------------------------------------------------------------- allocations

card::PoolAllocationFault allocations_of_vandik(hk::AllocationKind kind,
                                                std::optional<ULONG> tag = std::nullopt) {
    card::PoolAllocationFault f;
    f.kind = kind;
    f.tag = tag;
    f.image = "vandik";
    return f;
}

// The IRPs of a start-up: the GPIO and the I2C query, then the video command.
void irp_refused(const XBarBootOutcome& o, const card::FiredFault& fired,
                 const XBarBootOutcome& clean) {
    if (fired.occurrence == 1) {
        gpio_lost(o, 1, clean);
        EXPECT_FALSE(asked_for(o.first, card::QueryKind::GpioInterface));
    } else if (fired.occurrence == 2) {
        i2c_lost(o, 1, clean);
        EXPECT_FALSE(asked_for(o.first, card::QueryKind::I2cInterface));
    } else {
        EXPECT_EQ(o.first.video_source, kNoVideoSelected);
        EXPECT_TRUE(says(o.first, "morvid (error): GetXBarInterface(): can not allocate IRP\n"
                                  "morvid: Failed to send video command"))
            << o.first.log;
        EXPECT_FALSE(asked_for(o.first, card::QueryKind::VideoCommand));
        EXPECT_EQ(o.first.btsc, clean.first.btsc) << "the audio route follows all the same";
    }
}

// LastVideoSource could not be read: the device starts on tuner video, as
// the driver was loaded, and says nothing.
void video_route_defaulted(const XBarBootOutcome& o, const XBarBootOutcome& clean) {
    EXPECT_EQ(o.first.video_source, kTunerVideoNumber);
    EXPECT_EQ(o.first.routes, (std::vector<LONG>{1, -1}));
    EXPECT_EQ(o.first.log, clean.first.log);
    EXPECT_EQ(o.first.btsc, clean.first.btsc);
}

// AudioType could not be read: the GPIO switch is taken, and muted.
void audio_type_defaulted(const XBarBootOutcome& o, const XBarBootOutcome& clean) {
    EXPECT_TRUE(says(o.first, "morvid: ReadRegistryValues(Micronas) failed\n")) << o.first.log;
    EXPECT_FALSE(says(o.first, "ResetBTSCChip")) << "no processor reset for the GPIO switch";
    EXPECT_TRUE(o.first.btsc.empty());
    EXPECT_EQ(o.first.gpio_writes, (std::vector<std::pair<ULONG, ULONG>>{{0x83, 0x9F}}));
    EXPECT_EQ(o.first.video_source, clean.first.video_source);
}

// The pool blocks of a start-up are the registry reads' value names and
// scratch buffers, from paged pool: LastVideoSource's, then AudioType's.
void pool_refused(const XBarBootOutcome& o, const card::FiredFault& fired,
                  const XBarBootOutcome& clean) {
    ASSERT_EQ(o.refused_allocations.size(), 1u);
    const hk::FailedAllocation& block = o.refused_allocations[0];
    SCOPED_TRACE("refused: " + std::to_string(block.size) + " bytes tag '" +
                 hk::tag_text(block.tag) + "'");
    EXPECT_EQ(block.type, PagedPool);
    EXPECT_TRUE(block.tag == hk::kStringTag || block.tag == kWdm);
    if (fired.occurrence <= 2)
        video_route_defaulted(o, clean);
    else
        audio_type_defaulted(o, clean);
}

// Only the scratch buffers carry the driver's tag.
void scratch_refused(const XBarBootOutcome& o, const card::FiredFault& fired,
                     const XBarBootOutcome& clean) {
    if (fired.occurrence == 1)
        video_route_defaulted(o, clean);
    else
        audio_type_defaulted(o, clean);
}

// ---------------------------------------------------------------- registry

card::RegistryFault registry(std::optional<std::string> name, card::RegistryFailure failure) {
    card::RegistryFault f;
    f.value = std::move(name);
    f.failure = failure;
    f.client = card::ClientFunction::Crossbar;
    return f;
}

Check video_route_lost() {
    return [](const XBarBootOutcome& o, const card::FiredFault&, const XBarBootOutcome& clean) {
        video_route_defaulted(o, clean);
    };
}

Check audio_type_lost() {
    return [](const XBarBootOutcome& o, const card::FiredFault&, const XBarBootOutcome& clean) {
        audio_type_defaulted(o, clean);
    };
}

// Typed as the text "1", AudioType's first word is the character '1' (0x31):
// the driver does not look at a value's type, and no such audio hardware
// exists, so every audio route says so and touches nothing.
void audio_type_unknown(const XBarBootOutcome& o, const card::FiredFault&,
                        const XBarBootOutcome& clean) {
    EXPECT_EQ(o.first.log, "morvid (error): Registry key: AudioType value is invalid\n");
    EXPECT_TRUE(o.first.btsc.empty());
    EXPECT_EQ(o.first.btsc_line_resets, 0);
    EXPECT_TRUE(o.first.gpio_writes.empty());
    EXPECT_EQ(o.first.video_source, clean.first.video_source);
}

// Every value missing: LastVideoSource is read first, AudioType second.
void value_missing(const XBarBootOutcome& o, const card::FiredFault& fired,
                   const XBarBootOutcome& clean) {
    if (fired.occurrence == 1)
        video_route_defaulted(o, clean);
    else
        audio_type_defaulted(o, clean);
}

using card::AnswerMode;
using card::QueryKind;
using card::RegistryFailure;

const XBarSettings kBtsc{1, 2}, kGpioSwitch{0, 2}, kNoAudio{2, 2};

const MatrixCase kCases[] = {
    {"GpioQueryEmptyBtsc", kBtsc, query_answer(QueryKind::GpioInterface, AnswerMode::EmptyRecord),
     1, interface_lost(QueryKind::GpioInterface, 1)},
    {"GpioQueryEmptySwitch", kGpioSwitch,
     query_answer(QueryKind::GpioInterface, AnswerMode::EmptyRecord), 1,
     interface_lost(QueryKind::GpioInterface, 0)},
    {"GpioQueryNotAnsweredNoAudio", kNoAudio,
     query_answer(QueryKind::GpioInterface, AnswerMode::NotAnswered), 1,
     interface_lost(QueryKind::GpioInterface, 2)},
    {"GpioQueryNotAnsweredSwitch", kGpioSwitch,
     query_answer(QueryKind::GpioInterface, AnswerMode::NotAnswered), 1,
     interface_lost(QueryKind::GpioInterface, 0)},
    {"I2cQueryEmptyBtsc", kBtsc, query_answer(QueryKind::I2cInterface, AnswerMode::EmptyRecord), 1,
     interface_lost(QueryKind::I2cInterface, 1)},
    {"I2cQueryNotAnsweredBtsc", kBtsc,
     query_answer(QueryKind::I2cInterface, AnswerMode::NotAnswered), 1,
     interface_lost(QueryKind::I2cInterface, 1)},
    {"I2cQueryEmptySwitch", kGpioSwitch,
     query_answer(QueryKind::I2cInterface, AnswerMode::EmptyRecord), 1,
     interface_lost(QueryKind::I2cInterface, 0)},
    {"VideoCommandEmpty", kBtsc, query_answer(QueryKind::VideoCommand, AnswerMode::EmptyRecord), 1,
     interface_lost(QueryKind::VideoCommand, 1)},
    {"VideoCommandNotAnswered", kGpioSwitch,
     query_answer(QueryKind::VideoCommand, AnswerMode::NotAnswered), 1,
     interface_lost(QueryKind::VideoCommand, 0)},
    {"IrpOfVandik", kBtsc, allocations_of_vandik(hk::AllocationKind::Irp), 3, irp_refused},
    {"PoolOfVandik", kBtsc, allocations_of_vandik(hk::AllocationKind::Pool), 4, pool_refused},
    {"ScratchOfVandik", kBtsc, allocations_of_vandik(hk::AllocationKind::Pool, kWdm), 2,
     scratch_refused},
    {"LastVideoSourceMissing", kBtsc, registry("LastVideoSource", RegistryFailure::Missing), 1,
     video_route_lost()},
    {"LastVideoSourceWrongType", kBtsc, registry("LastVideoSource", RegistryFailure::WrongType), 1,
     video_route_lost()},
    {"LastVideoSourceTooLong", kBtsc, registry("LastVideoSource", RegistryFailure::TooLong), 1,
     video_route_lost()},
    {"AudioTypeMissing", kBtsc, registry("AudioType", RegistryFailure::Missing), 1,
     audio_type_lost()},
    {"AudioTypeWrongType", kBtsc, registry("AudioType", RegistryFailure::WrongType), 1,
     audio_type_unknown},
    {"AudioTypeTooLong", kBtsc, registry("AudioType", RegistryFailure::TooLong), 1,
     audio_type_lost()},
    {"EveryValueMissing", kBtsc, registry(std::nullopt, RegistryFailure::Missing), 2,
     value_missing},
};

void PrintTo(const MatrixCase& c, std::ostream* os) {
    *os << c.name;
}

class XBarInitMatrixTest : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(XBarInitMatrixTest, EachOccurrenceFailsSoundlyAsMeantAndStartsAgain) {
    const MatrixCase& c = GetParam();
    const XBarBootOutcome clean = boot(c.settings, FaultPlan());
    std::uint64_t firings = 0;
    for_each_occurrence(
        kMaxOccurrence, firings,
        [&](std::uint64_t n) {
            return boot(c.settings, FaultPlan().add(c.fault, FaultTrigger::nth(n)));
        },
        [&](const XBarBootOutcome& o) { expect_sound(o, clean); },
        [&](const XBarBootOutcome& o) { c.check(o, o.fired[0], clean); },
        [&](const XBarBootOutcome& o) {
            SCOPED_TRACE("a fault that does not fire changes nothing");
            expect_same_start(o.first, clean.first);
        });
    EXPECT_GE(firings, c.min_firings);
}

INSTANTIATE_TEST_SUITE_P(Faults, XBarInitMatrixTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XBarInitTest, WithoutFaultsTheDeviceStartsOnItsStoredVideoSourceWithTheAudioMuted) {
    struct Case {
        XBarSettings settings;
        std::vector<std::string> btsc;
        std::vector<std::pair<ULONG, ULONG>> gpio;
    };
    const Case cases[] = {
        {kBtsc, kMuteMessages, {{0x00, 0x08}, {0xFF, 0x08}}},
        {kGpioSwitch, {}, {{0x83, 0x9F}}},
        {kNoAudio, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("AudioType " + std::to_string(c.settings.audio_type));
        const XBarBootOutcome o = boot(c.settings, FaultPlan());
        expect_sound(o, o);
        EXPECT_EQ(o.first.complete_status, STATUS_SUCCESS);
        EXPECT_EQ(o.first.video_source, kCompositeNumber);
        EXPECT_EQ(o.first.routes, (std::vector<LONG>{2, -1}));
        EXPECT_EQ(o.first.audio, "muted");
        EXPECT_EQ(o.first.btsc, c.btsc);
        EXPECT_EQ(o.first.gpio_writes, c.gpio);
        EXPECT_TRUE(o.fired.empty());
        EXPECT_EQ(o.first.breaks, 0u);
    }
}

// The driver keeps its switches and its route state in the image, not in the
// registry: faults on such names find nothing to answer.
TEST(XBarInitTest, ValuesTheDriverDoesNotReadFromTheRegistryNeverFire) {
    const XBarBootOutcome clean = boot(kBtsc, FaultPlan());
    for (const char* name : {"DebugLevel", "BreakOnError", "XBarRoutes"}) {
        for (RegistryFailure failure :
             {RegistryFailure::Missing, RegistryFailure::WrongType, RegistryFailure::TooLong}) {
            SCOPED_TRACE(std::string(name) + " failure " +
                         std::to_string(static_cast<int>(failure)));
            const XBarBootOutcome o =
                boot(kBtsc, FaultPlan().add(registry(name, failure), FaultTrigger::always()));
            expect_sound(o, clean);
            EXPECT_TRUE(o.fired.empty());
            expect_same_start(o.first, clean.first);
        }
    }
}

// The crossbar creates no threads: refusing all of them changes nothing.
TEST(XBarInitTest, RefusedThreadCreationsChangeNothing) {
    const XBarBootOutcome clean = boot(kBtsc, FaultPlan());
    const XBarBootOutcome o =
        boot(kBtsc, FaultPlan().add(card::ThreadCreationFault{}, FaultTrigger::always()));
    expect_sound(o, clean);
    expect_same_start(o.first, clean.first);
}

// The registration's status completes the initialization; the processor is
// reset and the routes restored all the same.
TEST(XBarInitTest, AFailedFilterRegistrationFailsTheCompletionButSetsUpTheHardware) {
    const XBarBootOutcome clean = boot(kBtsc, FaultPlan());
    const NTSTATUS refused = static_cast<NTSTATUS>(0xC000009A);
    const XBarBootOutcome o = boot(kBtsc, FaultPlan().add(card::FilterRegistrationFault{refused}));
    expect_sound(o, clean);
    EXPECT_EQ(o.first.complete_status, refused);
    EXPECT_EQ(o.first.crossbar_filters, 0u);
    EXPECT_EQ(o.first.log, clean.first.log) << "the driver reports nothing of its own";
    EXPECT_EQ(o.first.btsc_line_resets, 1);
    EXPECT_EQ(o.first.btsc, kMuteMessages);
    EXPECT_EQ(o.first.video_source, kCompositeNumber);
}

// Low resources: every IRP and pool block the crossbar asks for is refused.
// It starts all the same, on the load-time video route with the GPIO switch
// it cannot reach, says what it could not do, and leaks nothing.
TEST(XBarInitTest, WithEveryAllocationRefusedTheDeviceStillStartsAndSaysWhatItLacks) {
    const XBarBootOutcome clean = boot(kBtsc, FaultPlan());
    card::PoolAllocationFault everything;
    everything.image = "vandik";
    const XBarBootOutcome o = boot(kBtsc, FaultPlan().add(everything, FaultTrigger::always()));
    expect_sound(o, clean);
    EXPECT_EQ(o.first.complete_status, STATUS_SUCCESS);
    EXPECT_EQ(o.refused_allocations.size(), 5u) << "2 value names (no read follows), 3 IRPs";
    EXPECT_EQ(o.first.log,
              "morvid: ReadRegistryValues(Micronas) failed\n"
              "morvid (error): GPIOGetInterface failed!"
              "morvid (error): I2CGetInterface failed!"
              "morvid (error): GetXBarInterface(): can not allocate IRP\n"
              "morvid: Failed to send video command"
              "morvid (error): no GPIO interface from the capture driver: GPIO pins not "
              "reachable\n"
              "morvid: Failed to set Audio mute");
    EXPECT_TRUE(o.first.queries.empty());
    EXPECT_EQ(o.first.video_source, kNoVideoSelected);
    EXPECT_TRUE(o.first.gpio_writes.empty());
    EXPECT_TRUE(o.first.btsc.empty());
}

} // namespace
