// The drivers' DebugLevel read and changed in the running images: what each
// loaded image holds, a new level heard at the driver's very next message,
// one driver set apart from the other, and no level where no image is loaded.
#include "app/ksclient/filter.h"
#include "app/ksclient/tuner.h"
#include "tests/app/machine_fixture.h"

#include "platform/kernel/debug/debug_log.h"

#include <gmock/gmock.h>

#include <optional>

namespace {

using ::testing::ElementsAre;
using ::testing::Field;

auto level_of(const char* function, const char* image, std::int32_t level) {
    return ::testing::AllOf(Field(&machine::DriverDebugLevel::function, function),
                            Field(&machine::DriverDebugLevel::image, image),
                            Field(&machine::DriverDebugLevel::level, level));
}

// What the tuner prints for an input change on the Philips 1236D, by level.
const char* const kInputInsideAtTrace =
    "plimtor: TunerSetTunerInput\n"
    "plimtor: TunerSetPhilips1236DCntrlBytes\n"
    "plimtor: Tuner Input = inside connector, Tuner Mode = TV\n";
const char* const kInputInsideAtDetail =
    "plimtor: TunerSetTunerInput\n"
    "plimtor: Philips 1236 tuner\n"
    "plimtor: TunerSetPhilips1236DCntrlBytes\n"
    "plimtor: ulTunerInput = 1\n"
    "plimtor: ulTunerMode  = 1\n"
    "plimtor: Tuner Input = inside connector, Tuner Mode = TV\n";

class MachineDebugLevelTest : public MachineTest {
  protected:
    void boot_listening() {
        options_.debug_sink = [this](const hk::DebugRecord& r) { seen_ += r.text; };
        boot();
        seen_.clear();
    }

    // What the tuner driver printed for one input change.
    std::string printed_for_input(ULONG input) {
        seen_.clear();
        EXPECT_EQ(ks::Tuner::find_first()->set_input(input).status, STATUS_SUCCESS);
        return seen_;
    }

    std::string printed_for_crossbar_caps() {
        seen_.clear();
        std::vector<ks::Filter> crossbars = ks::find_filters(KSCATEGORY_CROSSBAR);
        EXPECT_EQ(crossbars.size(), 1u);
        if (crossbars.empty())
            return seen_;
        auto reply = crossbars[0].get<KSPROPERTY_CROSSBAR_CAPS_S>(PROPSETID_VIDCAP_CROSSBAR,
                                                                  KSPROPERTY_CROSSBAR_CAPS);
        EXPECT_EQ(reply.status, STATUS_SUCCESS);
        return seen_;
    }

    std::string seen_;
};

TEST_F(MachineDebugLevelTest, EachLoadedImageShowsTheLevelItWasLoadedWith) {
    const std::pair<std::optional<std::int64_t>, std::int32_t> cases[] = {
        {std::nullopt, -1}, {0, 0}, {1, 1}, {2, 2}};
    for (const auto& [option, level] : cases) {
        options_.debug_level = option;
        boot();
        EXPECT_THAT(machine_->debug_levels(), ElementsAre(level_of("tuner", "plimtor", level),
                                                          level_of("crossbar", "vandik", level)))
            << "--debug-level " << (option ? std::to_string(*option) : "not given");
        EXPECT_EQ(machine_->debug_level("tuner"), level);
        EXPECT_TRUE(machine_->shutdown().clean());
        machine_.reset();
    }
}

TEST_F(MachineDebugLevelTest, ANewLevelIsHeardAtTheDriversNextMessage) {
    boot_listening();
    EXPECT_EQ(printed_for_input(1), "");

    EXPECT_EQ(machine_->set_debug_level(1), 2u);
    EXPECT_EQ(printed_for_input(1), kInputInsideAtDetail);
    EXPECT_EQ(machine_->set_debug_level(0), 2u);
    EXPECT_EQ(printed_for_input(1), kInputInsideAtTrace);
    EXPECT_EQ(machine_->set_debug_level(-1), 2u);
    EXPECT_EQ(printed_for_input(1), "");
    EXPECT_THAT(machine_->debug_levels(),
                ElementsAre(level_of("tuner", "plimtor", -1), level_of("crossbar", "vandik", -1)));
}

TEST_F(MachineDebugLevelTest, OneDriverIsSetWithoutTheOther) {
    boot_listening();
    ASSERT_TRUE(machine_->set_debug_level("crossbar", 2));
    EXPECT_EQ(machine_->debug_level("crossbar"), 2);
    EXPECT_EQ(machine_->debug_level("tuner"), -1);
    EXPECT_EQ(printed_for_crossbar_caps(), "morvid: AdapterReceivePacket()\n"
                                           "morvid: AdapterGetXBarProperty()\n"
                                           "morvid: GetXBarCaps()\n");
    EXPECT_EQ(printed_for_input(1), "") << "the tuner stays silent";

    ASSERT_TRUE(machine_->set_debug_level("tuner", 1));
    ASSERT_TRUE(machine_->set_debug_level("crossbar", 1));
    EXPECT_EQ(printed_for_input(1), kInputInsideAtDetail);
    // The crossbar's trace lines are level 2; a caps request has no warning.
    EXPECT_EQ(printed_for_crossbar_caps(), "");
}

TEST_F(MachineDebugLevelTest, AFunctionWithoutALoadedImageHasNoLevel) {
    options_.with_crossbar = false;
    boot();
    EXPECT_THAT(machine_->debug_levels(), ElementsAre(level_of("tuner", "plimtor", -1)));
    EXPECT_EQ(machine_->debug_level("crossbar"), std::nullopt);
    EXPECT_FALSE(machine_->set_debug_level("crossbar", 1));
    EXPECT_EQ(machine_->set_debug_level(1), 1u);
    EXPECT_EQ(machine_->debug_level("tuner"), 1);

    EXPECT_TRUE(machine_->shutdown().clean());
    EXPECT_TRUE(machine_->debug_levels().empty());
    EXPECT_EQ(machine_->debug_level("tuner"), std::nullopt);
    EXPECT_FALSE(machine_->set_debug_level("tuner", 0));
    EXPECT_EQ(machine_->set_debug_level(0), 0u);
}

} // namespace
