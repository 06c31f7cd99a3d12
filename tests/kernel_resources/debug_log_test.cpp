// The debugger's record of prints, breaks and assertions.
#include "platform/kernel/debug/debug_log.h"

#include "kernel_fixture.h"

#include <thread>

namespace {

using DebugLogTest = KernelTest;
using DebugLogDeathTest = KernelDeathTest;

void delay_ms(LONGLONG ms) {
    LARGE_INTEGER interval;
    interval.QuadPart = -ms * 10'000;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

TEST_F(DebugLogTest, PrefixAndBodyAreTwoRecordsThatReadAsOneLine) {
    delay_ms(2);
    DbgPrint("plimtor: ");
    delay_ms(3);
    DbgPrint("TunerSetFrequency(): %lu Hz\n", static_cast<ULONG>(57000000));

    EXPECT_EQ(hk::debug_text(), "plimtor: TunerSetFrequency(): 57000000 Hz\n");
    std::vector<hk::DebugRecord> records = hk::debug_records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, hk::DebugRecordKind::Print);
    EXPECT_EQ(records[0].text, "plimtor: ");
    EXPECT_EQ(records[0].time, 2 * hk::kMillisecond);
    EXPECT_EQ(records[1].time, 5 * hk::kMillisecond);
    for (const hk::DebugRecord& record : records) {
        EXPECT_EQ(record.thread, "test");
        EXPECT_EQ(record.image, "kernel_resources_tests");
    }
}

TEST_F(DebugLogTest, BreakWithoutDebuggerIsRecordedAndTheRunGoesOn) {
    int stops = 0;
    hk::set_debugger_handler([&](const hk::DebugRecord&) { ++stops; });
    EXPECT_FALSE(KD_DEBUGGER_ENABLED);

    DbgPrint("before\n");
    DbgBreakPoint();
    DbgPrint("after\n");

    EXPECT_EQ(hk::debug_text(), "before\nafter\n");
    ASSERT_EQ(hk::debug_break_count(), 1u);
    hk::DebugRecord brk = hk::debug_records(hk::DebugRecordKind::Break)[0];
    EXPECT_FALSE(brk.debugger_attached);
    EXPECT_EQ(brk.thread, "test");
    EXPECT_EQ(stops, 0);
}

TEST_F(DebugLogTest, AttachedDebuggerTakesBreaksAndAssertions) {
    std::vector<hk::DebugRecordKind> stops;
    hk::set_debugger_handler([&](const hk::DebugRecord& r) { stops.push_back(r.kind); });
    hk::set_debugger_attached(true);
    EXPECT_TRUE(KD_DEBUGGER_ENABLED);

    DbgBreakPoint();
    hk::record_debug_assert("tuner/tuner", 214, "pSrbExt != NULL", 0);
    DbgPrint("no stop for a print\n");

    EXPECT_EQ(stops, (std::vector<hk::DebugRecordKind>{hk::DebugRecordKind::Break,
                                                       hk::DebugRecordKind::Assert}));
    EXPECT_TRUE(hk::debug_records(hk::DebugRecordKind::Break)[0].debugger_attached);
}

TEST_F(DebugLogTest, AssertionKeepsFileLineTextAndValueButIsNotDebuggerOutput) {
    hk::record_debug_assert("xbar/xbar", 77, "pXBarExt", 3);

    EXPECT_EQ(hk::debug_text(), "");
    std::vector<hk::DebugRecord> asserts = hk::debug_records(hk::DebugRecordKind::Assert);
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_EQ(asserts[0].file, "xbar/xbar");
    EXPECT_EQ(asserts[0].line, 77u);
    EXPECT_EQ(asserts[0].text, "pXBarExt");
    EXPECT_EQ(asserts[0].value, 3u);
    EXPECT_FALSE(asserts[0].debugger_attached);
}

TEST_F(DebugLogTest, SinkSeesEveryRecordInOrder) {
    std::string seen;
    hk::set_debug_sink([&](const hk::DebugRecord& r) {
        seen += r.kind == hk::DebugRecordKind::Print   ? r.text
                : r.kind == hk::DebugRecordKind::Break ? "<break>"
                                                       : "<assert " + r.text + ">";
    });
    DbgPrint("morvid: ");
    DbgPrint("route %d\n", 1);
    DbgBreakPoint();
    hk::record_debug_assert("xbar/xbar", 1, "x");
    hk::set_debug_sink(nullptr);
    DbgPrint("unseen");

    EXPECT_EQ(seen, "morvid: route 1\n<break><assert x>");
}

TEST_F(DebugLogTest, ClearAndResetEmptyTheLog) {
    DbgPrint("one");
    hk::clear_debug_log();
    EXPECT_TRUE(hk::debug_records().empty());

    int sunk = 0;
    hk::set_debug_sink([&](const hk::DebugRecord&) { ++sunk; });
    hk::set_debugger_attached(true);
    DbgPrint("two");
    hk::reset();
    DbgPrint("three");

    EXPECT_EQ(sunk, 1);
    EXPECT_FALSE(hk::debugger_attached());
    EXPECT_EQ(hk::debug_text(), "three");
}

TEST_F(DebugLogDeathTest, PrintFromAnUnregisteredThreadStopsTheRun) {
    EXPECT_DEATH(
        {
            std::thread stray([] { DbgPrint("stray\n"); });
            stray.join();
        },
        "BUG CHECK: DbgPrint on thread .*: called from an OS thread");
}

} // namespace
