// What the test rigs ask of the machine beyond tvcard's needs: the crossbar
// alone, a DebugLevel for one function, a look at each image between its
// load and its device's start, the thread's own name, and a shutdown report
// that gives each device's stop, the threads left and each unload; and a
// card profile whose DriverData a rig sets itself.
#include "app/ksclient/tuner.h"
#include "tests/app/machine_fixture.h"

#include "platform/kernel/hk_core.h"
#include "platform/streamclass/adapter.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

TEST_F(MachineTest, WithoutTheTunerOnlyTheCrossbarComesUp) {
    options_.with_tuner = false;
    boot();
    ASSERT_EQ(machine_->devices().size(), 1u);
    EXPECT_EQ(machine_->devices()[0].function, "crossbar");
    EXPECT_TRUE(machine_->devices()[0].running);
    EXPECT_EQ(machine_->adapter("tuner"), nullptr);
    ASSERT_NE(machine_->adapter("crossbar"), nullptr);
    EXPECT_TRUE(machine_->adapter("crossbar")->running());
    EXPECT_FALSE(ks::Tuner::find_first()) << "no tuner filter is registered";
}

TEST_F(MachineTest, AFunctionsOwnDebugLevelWinsOverTheCommonOne) {
    options_.debug_level = 2;
    options_.function_debug_levels = {{"crossbar", -1}};
    boot();
    EXPECT_EQ(machine_->debug_level("tuner"), 2);
    EXPECT_EQ(machine_->debug_level("crossbar"), -1);
}

TEST_F(MachineTest, EachImageIsSeenAfterItsLoadAndBeforeItsDeviceStarts) {
    std::vector<std::string> seen;
    options_.image_loaded = [&](std::string_view function, ldr::Image& image) {
        // DriverEntry has run; nothing of the function is started yet.
        EXPECT_TRUE(NT_SUCCESS(image.entry_status()));
        seen.push_back(std::string(function) + " " + image.name() + " " +
                       (ks::Tuner::find_first() ? "tuner registered" : "no tuner yet"));
    };
    options_.start_order = machine::StartOrder::TunerFirst;
    boot();
    EXPECT_THAT(seen,
                ElementsAre("tuner plimtor no tuner yet", "crossbar vandik tuner registered"));
}

TEST_F(MachineTest, TheMachinesThreadCarriesTheNameGiven) {
    options_.thread_name = "rig";
    boot();
    EXPECT_EQ(hk::current_thread_name(), "rig");
}

TEST_F(MachineTest, AProfileWithItsOwnDriverDataBootsTheDriversOnIt) {
    machine::CardProfile profile = machine::builtin_card_profile();
    machine::set_driver_data(profile.tuner_settings, "TunerMode", KSPROPERTY_TUNER_MODE_ATSC);
    machine::set_driver_data(profile.crossbar_settings, "SomethingNew", 7);
    options_.card_profile = &profile;
    boot();
    EXPECT_EQ(ks::Tuner::find_first()->mode().record.Mode, KSPROPERTY_TUNER_MODE_ATSC);
    auto tuner = machine_->driver_key("tuner")->open_subkey("DriverData");
    EXPECT_EQ(tuner->get_dword("TunerMode"), KSPROPERTY_TUNER_MODE_ATSC);
    EXPECT_EQ(tuner->get_dword("TunerType"), 5u) << "the others as the INF installs them";
    EXPECT_EQ(
        machine_->driver_key("crossbar")->open_subkey("DriverData")->get_dword("SomethingNew"), 7u);
}

TEST_F(MachineTest, TheShutdownReportGivesEachStopAndEachUnload) {
    boot();
    ASSERT_TRUE(ks::Tuner::find_first()->set_frequency(61250000).ok());
    machine::ShutdownReport report = machine_->shutdown();
    ASSERT_EQ(report.stops.size(), 2u);
    EXPECT_EQ(report.stops[0].function, "tuner");
    EXPECT_EQ(report.stops[1].function, "crossbar");
    for (const machine::DeviceStop& stop : report.stops) {
        EXPECT_EQ(stop.status, STATUS_SUCCESS) << stop.function;
        EXPECT_EQ(stop.outstanding_requests, 0u) << stop.function;
    }
    EXPECT_EQ(report.threads_left, 0u);
    ASSERT_EQ(report.unloads.size(), 2u);
    EXPECT_EQ(report.unloads[0].image, "plimtor");
    EXPECT_EQ(report.unloads[1].image, "vandik");
    EXPECT_TRUE(report.unloads[0].clean() && report.unloads[1].clean());
    EXPECT_EQ(machine_->adapter("tuner"), nullptr) << "nothing is left to talk to";
    EXPECT_EQ(machine_->image("tuner"), nullptr);
}

} // namespace
