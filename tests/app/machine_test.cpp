// The simulated machine: what it boots from (the built-in card or a .reg
// file), what the drivers say while it boots, how a device that does not start
// is reported, virtual time, and what shutdown saves and reports.
#include "app/ksclient/tuner.h"
#include "app/machine/default_registry.h"
#include "tests/app/machine_fixture.h"

#include "platform/kernel/debug/debug_log.h"

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;

TEST_F(MachineTest, TheBuiltInCardIsTheCardAsItsInfInstallsIt) {
    boot();
    const machine::DeviceState* tuner = machine_->device("tuner");
    ASSERT_NE(tuner, nullptr);
    EXPECT_TRUE(tuner->running);
    EXPECT_EQ(tuner->status, STATUS_SUCCESS);
    EXPECT_EQ(tuner->image, "plimtor");
    EXPECT_EQ(tuner->settings_source, "the built-in card");
    EXPECT_EQ(machine_->first_failed_device(), nullptr);

    auto data = machine_->driver_key("tuner")->open_subkey("DriverData");
    ASSERT_NE(data, nullptr);
    const std::pair<const char*, std::uint32_t> expected[] = {
        {"TunerType", 5},  {"TunerBrand", 6}, {"TunerI2CAddress", 0xC2},
        {"TunerInput", 0}, {"TunerMode", 1},  {"TrackingTimeMilliSec", 250}};
    for (const auto& [name, value] : expected)
        EXPECT_EQ(data->get_dword(name), value) << name;
    auto crossbar = machine::default_crossbar_key()->open_subkey("DriverData");
    EXPECT_EQ(crossbar->get_dword("LastVideoSource"), 1u);
    EXPECT_EQ(crossbar->get_dword("AudioType"), 1u);
}

TEST_F(MachineTest, TheDebugLevelIsSetBeforeTheDriverLoadsAndItsOutputReachesTheSink) {
    std::string seen;
    options_.debug_level = 1;
    options_.debug_sink = [&seen](const hk::DebugRecord& r) { seen += r.text; };
    boot();
    // Printed while the device starts, at detail level.
    EXPECT_THAT(seen, HasSubstr("plimtor: ulTunerMode  = 1\n"));
    EXPECT_THAT(seen, HasSubstr("plimtor: Tuner Input = outside connector, Tuner Mode = TV\n"));
}

TEST_F(MachineTest, WithoutADebugLevelTheTunerDriverIsSilent) {
    std::string seen;
    options_.debug_sink = [&seen](const hk::DebugRecord& r) { seen += r.text; };
    boot();
    EXPECT_THAT(seen, ::testing::Not(HasSubstr("plimtor")));
}

TEST_F(MachineTest, VirtualTimeRunsForExactlyTheSpanAsked) {
    boot();
    hk::VirtualTime before = machine_->now();
    machine_->run_for(250 * hk::kMillisecond);
    EXPECT_EQ(machine_->now() - before, 250 * hk::kMillisecond);
    machine_->run_for(0);
    EXPECT_EQ(machine_->now() - before, 250 * hk::kMillisecond);
}

TEST_F(MachineTest, ATunerTypeOutsideOneToFiveStopsTheTunerAndSaysWhy) {
    options_.tuner_registry = temp_file("type9.reg", tuner_reg_file(9));
    boot();
    const machine::DeviceState* tuner = machine_->device("tuner");
    ASSERT_NE(tuner, nullptr);
    EXPECT_FALSE(tuner->running);
    EXPECT_EQ(tuner->status, STATUS_ADAPTER_HARDWARE_ERROR);
    EXPECT_EQ(machine_->first_failed_device(), tuner);
    EXPECT_THAT(tuner->failure, HasSubstr("STATUS_ADAPTER_HARDWARE_ERROR (0xC00000C2)"));
    EXPECT_THAT(tuner->failure, HasSubstr("TunerType is 9"));
    EXPECT_THAT(tuner->hint, HasSubstr("type9.reg"));
    EXPECT_FALSE(ks::Tuner::find_first().has_value());
}

TEST_F(MachineTest, AMalformedSettingsFileIsRefusedWithItsLineNumber) {
    std::string text = tuner_reg_file(5);
    text.replace(text.find("dword:00000006"), 14, "dwrd:00000006");
    options_.tuner_registry = temp_file("bad.reg", text);
    try {
        boot();
        FAIL() << "booted on a malformed file";
    } catch (const machine::MachineError& error) {
        EXPECT_EQ(error.kind(), machine::MachineErrorKind::Input);
        EXPECT_THAT(error.what(), HasSubstr("bad.reg:9:"));
        EXPECT_THAT(error.hint(), HasSubstr("Windows Registry Editor Version 5.00"));
    }
    // The kernel is usable again for the next machine.
    options_.tuner_registry.reset();
    boot();
    EXPECT_TRUE(machine_->device("tuner")->running);
}

TEST_F(MachineTest, AFileWithOnlyTheDriverDataSectionIsRefused) {
    options_.tuner_registry =
        temp_file("data_only.reg", "Windows Registry Editor Version 5.00\n\n"
                                   "[HKEY_LOCAL_MACHINE\\X\\0000\\DriverData]\n"
                                   "\"TunerType\"=dword:00000005\n");
    try {
        boot();
        FAIL() << "booted on a file without the driver key";
    } catch (const machine::MachineError& error) {
        EXPECT_EQ(error.kind(), machine::MachineErrorKind::Input);
        EXPECT_THAT(error.what(), HasSubstr("not the driver key above it"));
        EXPECT_THAT(error.hint(), HasSubstr("[HKEY_LOCAL_MACHINE\\X\\0000]"));
    }
}

TEST_F(MachineTest, WhatTheDriverWritesIsSavedBackToTheSettingsFile) {
    std::filesystem::path file = temp_file("tuner.reg", tuner_reg_file(5, 0));
    options_.tuner_registry = file;
    boot();
    ASSERT_EQ(ks::Tuner::find_first()->set_input(1).status, STATUS_SUCCESS);
    machine::ShutdownReport report = machine_->shutdown();
    EXPECT_TRUE(report.clean());
    ASSERT_EQ(report.notes.size(), 1u);
    EXPECT_THAT(report.notes[0], HasSubstr("tuner.reg"));
    std::string saved = read_file(file);
    EXPECT_THAT(saved, HasSubstr("\"TunerInput\"=dword:00000001"));
    EXPECT_THAT(saved, HasSubstr("\"TunerType\"=dword:00000005"));
    EXPECT_THAT(saved, HasSubstr("\"NTMPDriver\"=\"plimtor.sys\""));
    EXPECT_EQ(saved.find('\r'), std::string::npos); // the file's own line ends
}

TEST_F(MachineTest, AFileTheDriverDidNotChangeIsLeftAsItWas) {
    const std::string text = tuner_reg_file(5, 0);
    std::filesystem::path file = temp_file("tuner.reg", text);
    options_.tuner_registry = file;
    boot();
    // Writing the same input again rewrites the same value.
    ASSERT_EQ(ks::Tuner::find_first()->set_input(0).status, STATUS_SUCCESS);
    machine::ShutdownReport report = machine_->shutdown();
    EXPECT_TRUE(report.notes.empty());
    EXPECT_EQ(read_file(file), text); // comment included
}

} // namespace
