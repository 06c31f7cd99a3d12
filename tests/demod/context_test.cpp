// The library's context and entry points: NxtInit and the tracking period,
// the soft reset, the output configuration, NxtStart's dispatch and mutex,
// the stop request, the hooks and the lock objects.
#include "tests/demod/demod_fixture.h"

#include "platform/kernel/pool/pool.h"

#include <cstring>

namespace demodtest {
namespace {

using ContextTest = DemodTest;

std::vector<hk::PoolAllocation> live_lock_objects() {
    std::vector<hk::PoolAllocation> blocks;
    for (const hk::PoolAllocation& a : hk::pool_live_allocations())
        if (a.tag == NT_MAKE_TAG('W', 'd', 'm', ' '))
            blocks.push_back(a);
    return blocks;
}

TEST_F(ContextTest, AtLoadOnlyTheCoefficientTableIsSet) {
    const UCHAR coefficients[16] = {0x02, 0xF3, 0x00, 0xF2, 0x02, 0x4D, 0x02, 0x79,
                                    0x00, 0x1B, 0x03, 0xE7, 0x01, 0xFE, 0x01, 0xCB};
    EXPECT_EQ(std::memcmp(NxtContext.coefTable, coefficients, 16), 0);
    EXPECT_EQ(NxtContext.i2cAddress, 0);
    EXPECT_EQ(NxtContext.trackingTimeMs, 0);
    EXPECT_EQ(NxtContext.mutexReady, 0);
    EXPECT_EQ(NxtContext.lockObjectA, nullptr);
}

TEST_F(ContextTest, InitFillsTheContextAndWakesTheChip) {
    NxtContext.stopRequest = 1;
    NxtInit(ext);

    EXPECT_EQ(NxtContext.reg02Value, 0x45);
    const UCHAR output[7] = {0x7E, 0x00, 0x00, 0x01, 0xA5, 0x00, 0x0A};
    EXPECT_EQ(std::memcmp(NxtContext.outputConfig, output, 7), 0);
    EXPECT_EQ(NxtContext.channel, nullptr);
    EXPECT_EQ(NxtContext.stopRequest, 0);
    EXPECT_EQ(NxtContext.i2cAddress, 0x14);
    EXPECT_EQ(access_trace(), std::vector<std::string>{"W 85: 10"});
    EXPECT_EQ(events_of(EventKind::Write)[0].address, 0x14);

    // Two 32-byte lock objects from non-paged pool, tag "Wdm ".
    std::vector<hk::PoolAllocation> blocks = live_lock_objects();
    ASSERT_EQ(blocks.size(), 2u);
    for (const hk::PoolAllocation& b : blocks) {
        EXPECT_EQ(b.size, 32u);
        EXPECT_EQ(b.type, NonPagedPool);
    }
    EXPECT_EQ(blocks[0].address, NxtContext.lockObjectA);
    EXPECT_EQ(blocks[1].address, NxtContext.lockObjectB);
}

TEST_F(ContextTest, InitReadsTheTrackingTimeFromTheDevicesDriverKey) {
    chip().tracking_value = std::vector<std::uint8_t>{0x2C, 0x01, 0x00, 0x00};
    NxtInit(ext);
    EXPECT_EQ(chip().opened_for, test_real_pdo());
    EXPECT_EQ(chip().prepared_names, std::vector<std::string>{"TrackingTimeMilliSec"});
    // The key is closed and the value name freed again.
    EXPECT_EQ(hk::open_handle_count(), 0u);
    EXPECT_EQ(hk::pool_live_allocations().size(), 2u);
}

struct TrackingTimeCase {
    const char* name;
    bool keyPresent;
    std::optional<std::vector<std::uint8_t>> value;
    NTSTATUS prepareStatus;
    USHORT trackingTimeMs;
    const char* output;
};

class TrackingTimeTest : public DemodTest,
                         public ::testing::WithParamInterface<TrackingTimeCase> {};

TEST_P(TrackingTimeTest, ComesFromTheLow16BitsOrDefaultsTo250) {
    const TrackingTimeCase& c = GetParam();
    chip().key_present = c.keyPresent;
    chip().tracking_value = c.value;
    chip().prepare_status = c.prepareStatus;

    ReadRegTrackingTime(ext);

    EXPECT_EQ(NxtContext.trackingTimeMs, c.trackingTimeMs);
    EXPECT_EQ(hk::debug_text(), c.output);
    EXPECT_EQ(hk::open_handle_count(), 0u);
    EXPECT_TRUE(hk::pool_live_allocations().empty());
}

const char* const kDefaulted =
    "plimtor: ReadRegTrackingTime(): GetRegistryValue(TrackingTimeMilliSec) failed\n"
    "plimtor: Defaulting signal tracking time to 250 mSec\n";

std::vector<std::uint8_t> dword(ULONG v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

INSTANTIATE_TEST_SUITE_P(
    Registry, TrackingTimeTest,
    ::testing::Values(
        TrackingTimeCase{"NoKey", false, std::nullopt, STATUS_SUCCESS, 250, ""},
        TrackingTimeCase{"NoValue", true, std::nullopt, STATUS_SUCCESS, 250, kDefaulted},
        TrackingTimeCase{"Dword300", true, dword(300), STATUS_SUCCESS, 300,
                         "plimtor: TrackingTimeMilliSec = 300\n"},
        TrackingTimeCase{"Dword70000", true, dword(70000), STATUS_SUCCESS, 4464,
                         "plimtor: TrackingTimeMilliSec = 4464\n"},
        TrackingTimeCase{"Dword65536", true, dword(65536), STATUS_SUCCESS, 0,
                         "plimtor: TrackingTimeMilliSec = 0\n"},
        TrackingTimeCase{"TwoBytes", true, std::vector<std::uint8_t>{0x64, 0x00}, STATUS_SUCCESS,
                         100, "plimtor: TrackingTimeMilliSec = 100\n"},
        TrackingTimeCase{"LongerThanTenBytes", true, std::vector<std::uint8_t>(11, 0x01),
                         STATUS_SUCCESS, 250, kDefaulted},
        TrackingTimeCase{"NameNotBuilt", true, dword(300), STATUS_INSUFFICIENT_RESOURCES, 250,
                         "plimtor: ReadRegTrackingTime(): PrepareKeyName(TrackingTimeMilliSec) "
                         "failed\n"
                         "plimtor: Defaulting signal tracking time to 250 mSec\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContextTest, SecondInitGivesTheFirstLockObjectsBack) {
    NxtInit(ext);
    NxtInit(ext);
    EXPECT_EQ(live_lock_objects().size(), 2u);
    NxtRelease();
    EXPECT_TRUE(live_lock_objects().empty());
    EXPECT_EQ(NxtContext.lockObjectA, nullptr);
    EXPECT_EQ(NxtContext.lockObjectB, nullptr);
    NxtRelease(); // nothing left to free
}

TEST_F(ContextTest, InitSurvivesAnExhaustedPool) {
    hk::inject_allocation_fault({.tag = NT_MAKE_TAG('W', 'd', 'm', ' '), .count = 0});
    NxtInit(ext);
    EXPECT_EQ(NxtContext.lockObjectA, nullptr);
    EXPECT_EQ(NxtContext.lockObjectB, nullptr);
    EXPECT_EQ(NxtContext.i2cAddress, 0x14);
    NxtRelease();
    hk::clear_allocation_faults();
}

TEST_F(ContextTest, SoftResetRequestsAStopAndPulsesRegister86) {
    NxtInit(ext);
    chip().clear_events();
    hk::clear_debug_log();

    NxtSoftReset(ext);

    EXPECT_EQ(NxtContext.stopRequest, 1);
    EXPECT_EQ(hk::debug_text(), "plimtor: NxtSoftReset()\nplimtor: NxtStop()\n");
    EXPECT_EQ(program_trace(), (std::vector<std::string>{"86: 01", "86: 00"}));
}

struct OutputCase {
    ULONG a, b, c, d;
    const char* block;
};

class ConfigOutputTest : public DemodTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(ConfigOutputTest, WritesTheSevenByteBlockInOneWrite) {
    const OutputCase& oc = GetParam();
    NxtInit(ext);
    chip().clear_events();
    NxtConfigOutput(ext, oc.a, oc.b, oc.c, oc.d);
    EXPECT_EQ(access_trace(), std::vector<std::string>{std::string("W E0: ") + oc.block});
}

INSTANTIATE_TEST_SUITE_P(Options, ConfigOutputTest,
                         ::testing::Values(OutputCase{1, 1, 0, 1, "7E 00 00 03 A5 00 0A"},
                                           OutputCase{0, 0, 1, 0, "7E 02 00 04 A5 00 0A"},
                                           OutputCase{1, 0, 1, 1, "7E 00 00 00 A5 00 0A"},
                                           OutputCase{2, 1, 2, 2, "7E 02 00 07 A5 00 0A"}));

TEST_F(ContextTest, ConfigOutputKeepsTheUpperBitsOfByteThree) {
    NxtInit(ext);
    NxtContext.outputConfig[3] = 0xFF;
    NxtContext.outputConfig[1] = 0xFF;
    chip().clear_events();
    NxtConfigOutput(ext, 1, 0, 1, 1);
    EXPECT_EQ(access_trace(), std::vector<std::string>{"W E0: 7E FD 00 F8 A5 00 0A"});
}

TEST_F(ContextTest, StartWithAnUnknownCodePrintsTwoLinesAndTouchesNothing) {
    SetUpLibrary();
    NxtChannel channel = {MOD_FORMAT_8VSB, 0x2249, 1, 1, 1, 1};
    hk::VirtualTime start = hk::now();

    NxtStart(ext, 7, &channel);

    EXPECT_EQ(hk::debug_text(), "plimtor: NxtStart()\nplimtor: Exiting NxtStart()\n");
    EXPECT_TRUE(chip().events().empty());
    EXPECT_EQ(hk::now(), start);
    EXPECT_EQ(channel.eqWord, 0x2249u);
    EXPECT_EQ(NxtContext.stopRequest, 0);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST_F(ContextTest, StartBeforeInitIsRefusedWithoutTouchingTheBus) {
    NxtChannel channel = {};
    hk::VirtualTime start = hk::now();

    NxtStart(ext, NXT_MODE_TERR, &channel);

    EXPECT_EQ(messages(),
              (std::vector<std::string>{"NxtStart()",
                                        "NxtStart(): demodulator not set up, operation 1 refused",
                                        "Exiting NxtStart()"}));
    EXPECT_TRUE(access_trace().empty());
    EXPECT_EQ(NxtContext.mutexReady, 0);
    EXPECT_EQ(NxtContext.channel, nullptr);
    // A tracking thread that keeps calling is paced, not spinning.
    EXPECT_EQ(hk::now() - start, 250 * hk::kMillisecond);
}

struct DispatchCase {
    ULONG mode;
    const char* firstMessage; // after "NxtStart()"
    bool coefTableWritten;
};

class DispatchTest : public DemodTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, RoutesTheCodeToItsOperationUnderTheMutex) {
    const DispatchCase& c = GetParam();
    SetUpLibrary();
    ScriptVsbLock(true);
    NxtChannel channel = {MOD_FORMAT_8VSB, 0x2249, 0, 0, 0, 0};
    // A tracking operation runs until a stop; let the first poll end it.
    chip().readers[0xD4] = [] {
        if (reads_of(0xD4).size() >= 1)
            NxtStop();
        return std::uint8_t(0);
    };

    NxtStart(ext, c.mode, &channel);

    std::vector<std::string> m = messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[0], "NxtStart()");
    EXPECT_EQ(m[1], c.firstMessage);
    EXPECT_EQ(m.back(), "Exiting NxtStart()");
    EXPECT_EQ(NxtContext.startMode, c.mode);
    EXPECT_EQ(NxtContext.channel, &channel);
    EXPECT_EQ(NxtContext.mutexReady, 1);
    EXPECT_EQ(!writes_to(0x08).empty() && writes_to(0x08)[0].bytes.size() == 16,
              c.coefTableWritten);
    // Every access ran holding startMutex; every pause was taken at PASSIVE_LEVEL.
    for (const Event& e : chip().events()) {
        if (e.kind == EventKind::Read || e.kind == EventKind::Write) {
            EXPECT_EQ(e.irql, APC_LEVEL);
        }
        if (e.kind == EventKind::Delay) {
            EXPECT_EQ(e.irql, PASSIVE_LEVEL);
        }
    }
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

INSTANTIATE_TEST_SUITE_P(Codes, DispatchTest,
                         ::testing::Values(DispatchCase{NXT_MODE_DIRECT, "DirectTune()", false},
                                           DispatchCase{NXT_MODE_TERR, "ConfigTerr()", false},
                                           DispatchCase{NXT_MODE_TRACK, "ActiveTracking()", false},
                                           DispatchCase{NXT_MODE_TERR_TABLE, "ConfigTerr()",
                                                        true}));

TEST_F(ContextTest, AutoCodeStartsWithTheQam256Program) {
    SetUpLibrary();
    ScriptQamLock(0x01, true);
    NxtChannel channel = {};
    NxtStart(ext, NXT_MODE_AUTO, &channel);
    EXPECT_EQ(hex_bytes(writes_to(0x01).at(0).bytes), "01");
    EXPECT_EQ(channel.modFormat, (ULONG)MOD_FORMAT_QAM256);
}

TEST_F(ContextTest, StopAndHooks) {
    NxtOnChannelLock();
    EXPECT_EQ(hk::debug_text(), "plimtor: NxtOnChannelLock()\n");
    EXPECT_EQ(NxtContext.stopRequest, 0);

    hk::clear_debug_log();
    NxtOnChannelLoss();
    EXPECT_EQ(hk::debug_text(), "plimtor: NxtOnChannelLoss()\nplimtor: NxtStop()\n");
    EXPECT_EQ(NxtContext.stopRequest, 1);

    NxtClearStopRequest();
    EXPECT_EQ(NxtContext.stopRequest, 0);
    NxtStop();
    EXPECT_EQ(NxtContext.stopRequest, 1);
}

TEST_F(ContextTest, MessagesNeedDebugLevelZero) {
    DebugLevel = -1;
    NxtOnChannelLoss();
    EXPECT_EQ(hk::debug_text(), "");
    EXPECT_EQ(NxtContext.stopRequest, 1);
}

} // namespace
} // namespace demodtest
