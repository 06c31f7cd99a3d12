// StreamClassDebugAssert goes to the debugger's log as an assertion; the run
// goes on whether or not a debugger is attached.
#include "tests/streamclass/class_driver_fixture.h"

namespace sctest {
namespace {

class DebugAssertTest : public ClassDriverTest {};

TEST_F(DebugAssertTest, AnAssertionIsRecordedAndTheRequestGoesOn) {
    sc::Adapter& adapter = start();
    hk::clear_debug_log();
    EXPECT_EQ(adapter.send(SRB_UNKNOWN_DEVICE_COMMAND).status, STATUS_NOT_IMPLEMENTED);
    std::vector<hk::DebugRecord> asserts = hk::debug_records(hk::DebugRecordKind::Assert);
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_EQ(asserts[0].file, "fixture/fixture");
    EXPECT_EQ(asserts[0].line, static_cast<unsigned long>(FIXTURE_ASSERT_LINE));
    EXPECT_EQ(asserts[0].text, "pSrb->Command != SRB_UNKNOWN_DEVICE_COMMAND");
    EXPECT_EQ(asserts[0].value, static_cast<unsigned long>(SRB_UNKNOWN_DEVICE_COMMAND));
    EXPECT_EQ(asserts[0].image, "scfixture");
    EXPECT_EQ(asserts[0].thread, "test");
    EXPECT_FALSE(asserts[0].debugger_attached);
}

TEST_F(DebugAssertTest, AnAttachedDebuggerTakesTheStop) {
    sc::Adapter& adapter = start();
    int stops = 0;
    hk::set_debugger_attached(true);
    hk::set_debugger_handler([&stops](const hk::DebugRecord& record) {
        if (record.kind == hk::DebugRecordKind::Assert)
            ++stops;
    });
    EXPECT_EQ(adapter.send(SRB_UNKNOWN_DEVICE_COMMAND).status, STATUS_NOT_IMPLEMENTED);
    hk::set_debugger_handler(nullptr);
    hk::set_debugger_attached(false);
    EXPECT_EQ(stops, 1);
    std::vector<hk::DebugRecord> asserts = hk::debug_records(hk::DebugRecordKind::Assert);
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_TRUE(asserts[0].debugger_attached);
}

} // namespace
} // namespace sctest
