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

// What another writer saved into the file during the session (an installer,
// a second tvcard) stays: only what the drivers changed is written over it.
TEST_F(MachineTest, WhatOthersSavedToTheFileMeanwhileIsKept) {
    std::filesystem::path file = temp_file("tuner.reg", tuner_reg_file(5, 0));
    options_.tuner_registry = file;
    boot();
    ASSERT_EQ(ks::Tuner::find_first()->set_input(1).status, STATUS_SUCCESS);
    std::ofstream(file, std::ios::binary) << tuner_reg_file(5, 0) << "\"InstalledBy\"=\"setup\"\n";
    machine::ShutdownReport report = machine_->shutdown();
    EXPECT_TRUE(report.clean());
    const std::string saved = read_file(file);
    EXPECT_THAT(saved, HasSubstr("\"TunerInput\"=dword:00000001"));
    EXPECT_THAT(saved, HasSubstr("\"InstalledBy\"=\"setup\""));
}

// --registry and --xbar-registry naming one file: both functions' changes
// reach it, the second save merged into the first.
TEST_F(MachineTest, OneFileForBothFunctionsKeepsBothChanges) {
    std::filesystem::path file =
        temp_file("card.reg", tuner_reg_file(5, 0) + "\"LastVideoSource\"=dword:00000001\n"
                                                     "\"AudioType\"=dword:00000001\n");
    options_.tuner_registry = file;
    options_.crossbar_registry = file;
    boot();
    ASSERT_EQ(ks::Tuner::find_first()->set_input(1).status, STATUS_SUCCESS);
    const auto crossbar = machine_->driver_key("crossbar");
    ASSERT_NE(crossbar, nullptr) << "the crossbar runs";
    crossbar->open_subkey("DriverData")->set_dword("LastVideoSource", 2);
    machine::ShutdownReport report = machine_->shutdown();
    EXPECT_TRUE(report.clean());
    const std::string saved = read_file(file);
    EXPECT_THAT(saved, HasSubstr("\"TunerInput\"=dword:00000001"));
    EXPECT_THAT(saved, HasSubstr("\"LastVideoSource\"=dword:00000002"));
}

// A device store of the tuner alone, as the installer writes it.
class StoreMachineTest : public MachineTest {
  protected:
    void install(const std::string& key_text, bool tuner_installed = true) {
        store_ = temp_file("placeholder", "").parent_path() / "store";
        const std::filesystem::path key_dir =
            store_ / "Class" / "{4d36e96c-e325-11ce-bfc1-08002be10318}";
        std::filesystem::create_directories(key_dir);
        std::ofstream(key_dir / "0000.reg", std::ios::binary) << key_text;
        const std::string device =
            R"({"hardware_id": "STREAM\\plimtor.philips", "description": "tuner",
                "manufacturer": "m", "inf_path": "C:\\plimtor.inf", "inf_host_path": "",
                "inf_section": "Plimtor.NT", "class": "Media",
                "class_guid": "{4d36e96c-e325-11ce-bfc1-08002be10318}", "provider": "p",
                "driver_date": "", "driver_version": "", "service": "plimtor",
                "service_type": 1, "start_type": 3, "error_control": 1,
                "driver_file": "plimtor.sys", "driver_file_source": "/plimtor.sys",
                "driver_key": "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}\\0000",
                "driver_key_file": "Class/{4d36e96c-e325-11ce-bfc1-08002be10318}/0000.reg"})";
        std::ofstream(store_ / "devices.json", std::ios::binary)
            << "{\"format\": 1, \"devices\": [" << (tuner_installed ? device : "") << "]}";
    }
    std::filesystem::path key_file() const {
        return store_ / "Class" / "{4d36e96c-e325-11ce-bfc1-08002be10318}" / "0000.reg";
    }
    std::filesystem::path store_;
};

TEST_F(StoreMachineTest, AReinstallDuringTheSessionIsKeptAndTheDriversChangeAdded) {
    install(tuner_reg_file(5, 0));
    options_.device_store = store_;
    boot();
    ASSERT_EQ(ks::Tuner::find_first()->set_input(1).status, STATUS_SUCCESS);
    install(tuner_reg_file(5, 0) + "\"Reinstalled\"=dword:00000001\n");
    machine::ShutdownReport report = machine_->shutdown();
    EXPECT_TRUE(report.clean());
    const std::string saved = read_file(key_file());
    EXPECT_THAT(saved, HasSubstr("\"TunerInput\"=dword:00000001"));
    EXPECT_THAT(saved, HasSubstr("\"Reinstalled\"=dword:00000001"));
}

TEST_F(StoreMachineTest, ADeviceRemovedFromTheStoreMeanwhileIsNotWrittenBack) {
    install(tuner_reg_file(5, 0));
    options_.device_store = store_;
    boot();
    ASSERT_EQ(ks::Tuner::find_first()->set_input(1).status, STATUS_SUCCESS);
    install(tuner_reg_file(5, 0), false);
    machine::ShutdownReport report = machine_->shutdown();
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_THAT(
        report.problems[0],
        HasSubstr("the tuner is no longer installed in the device store " + store_.string()));
    EXPECT_THAT(read_file(key_file()), HasSubstr("\"TunerInput\"=dword:00000000"));
    machine_.reset(); // its problem is this test's expectation
}

} // namespace
