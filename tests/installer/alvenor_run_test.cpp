// The install routine as a user sees it: which devices end up installed, in
// what order, and what the routine answers.
#include "installer/install_drivers.h"
#include "tests/installer/win32_sandbox.h"

#include <functional>

namespace installer_test {
namespace {

const std::string kMedia = "D:\\cards";

std::string inf_at(const std::string& name) {
    return kMedia + "\\" + name;
}

class InstallRunTest : public ::testing::Test {
  protected:
    void SetUp() override { media_ = sandbox_.drive_d / "cards"; }

    int run_in_media() {
        sandbox_.enter(media_);
        return InstallDrivers();
    }

    Win32Sandbox sandbox_;
    std::filesystem::path media_;
};

TEST_F(InstallRunTest, AllThreeInfsInstallFourDevicesInOrder) {
    sandbox_.make_media(media_);
    EXPECT_EQ(run_in_media(), INSTALL_SUCCEEDED);

    EXPECT_EQ(sandbox_.installed_ids(),
              (std::vector<std::string>{kVideoId, kAudioId, kTunerId, kCrossbarId}));
    EXPECT_EQ(sandbox_.recorded_calls(), (std::vector<std::string>{
                                             "GetCurrentDirectoryA(300)",
                                             find_call(inf_at("sedrin.inf")),
                                             install_call(kVideoId, inf_at("sedrin.inf")),
                                             install_call(kAudioId, inf_at("sedrin.inf")),
                                             find_call(inf_at("plimtor.inf")),
                                             install_call(kTunerId, inf_at("plimtor.inf")),
                                             find_call(inf_at("vandik.inf")),
                                             install_call(kCrossbarId, inf_at("vandik.inf")),
                                         }));
    const auto devices = sandbox_.devices();
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].service, "sedrin");
    EXPECT_EQ(devices[1].service, "sedrin");
    EXPECT_EQ(devices[2].service, "plimtor");
    EXPECT_EQ(devices[3].service, "vandik");
}

struct MissingInfCase {
    const char* name;
    const char* missing;
    std::vector<std::string> installed;
    std::vector<std::string> calls_after_directory;
};

class MissingInfTest : public InstallRunTest,
                       public ::testing::WithParamInterface<MissingInfCase> {};

TEST_P(MissingInfTest, StopsWithMinusOneAfterTheStagesBefore) {
    std::vector<std::string> infs;
    for (const std::string& inf : kAllInfs) {
        if (inf != GetParam().missing) {
            infs.push_back(inf);
        }
    }
    sandbox_.make_media(media_, infs);
    EXPECT_EQ(run_in_media(), INSTALL_INF_MISSING);

    EXPECT_EQ(sandbox_.installed_ids(), GetParam().installed);
    std::vector<std::string> expected = {"GetCurrentDirectoryA(300)"};
    expected.insert(expected.end(), GetParam().calls_after_directory.begin(),
                    GetParam().calls_after_directory.end());
    EXPECT_EQ(sandbox_.recorded_calls(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, MissingInfTest,
    ::testing::Values(
        MissingInfCase{"Capture", "sedrin.inf", {}, {find_call(inf_at("sedrin.inf"))}},
        // The crossbar INF is never looked at.
        MissingInfCase{
            "Tuner",
            "plimtor.inf",
            {kVideoId, kAudioId},
            {find_call(inf_at("sedrin.inf")), install_call(kVideoId, inf_at("sedrin.inf")),
             install_call(kAudioId, inf_at("sedrin.inf")), find_call(inf_at("plimtor.inf"))}},
        MissingInfCase{
            "Crossbar",
            "vandik.inf",
            {kVideoId, kAudioId, kTunerId},
            {find_call(inf_at("sedrin.inf")), install_call(kVideoId, inf_at("sedrin.inf")),
             install_call(kAudioId, inf_at("sedrin.inf")), find_call(inf_at("plimtor.inf")),
             install_call(kTunerId, inf_at("plimtor.inf")), find_call(inf_at("vandik.inf"))}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    std::function<void(const std::filesystem::path& media)> break_media;
    std::vector<std::string> installed;
    std::vector<std::string> install_calls;
};

class InstallFailureTest : public InstallRunTest,
                           public ::testing::WithParamInterface<FailureCase> {};

std::vector<std::string> install_calls_of(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
        if (call.rfind("UpdateDriverForPlugAndPlayDevicesA", 0) == 0) {
            out.push_back(call);
        }
    }
    return out;
}

// Removes the model line that serves the identifier from an INF.
void drop_model(const std::filesystem::path& inf, const std::string& device) {
    std::string text = read_text(inf);
    std::size_t at;
    while ((at = text.find(device)) != std::string::npos) {
        const std::size_t start = text.rfind('\n', at) + 1;
        text.erase(start, text.find('\n', at) + 1 - start);
    }
    write_text(inf, text);
}

TEST_P(InstallFailureTest, StopsWithMinusTwoAtTheFailedInstall) {
    sandbox_.make_media(media_);
    GetParam().break_media(media_);
    EXPECT_EQ(run_in_media(), INSTALL_FAILED);

    EXPECT_EQ(sandbox_.installed_ids(), GetParam().installed);
    EXPECT_EQ(install_calls_of(sandbox_.recorded_calls()), GetParam().install_calls);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, InstallFailureTest,
    ::testing::Values(
        // The audio function is not attempted after the video function failed.
        FailureCase{"VideoFunction",
                    [](const auto& media) { drop_model(media / "sedrin.inf", "DEV_036E"); },
                    {},
                    {install_call(kVideoId, inf_at("sedrin.inf"))}},
        FailureCase{"AudioFunction",
                    [](const auto& media) { drop_model(media / "sedrin.inf", "DEV_0878"); },
                    {kVideoId},
                    {install_call(kVideoId, inf_at("sedrin.inf")),
                     install_call(kAudioId, inf_at("sedrin.inf"))}},
        FailureCase{"CaptureDriverFileMissing",
                    [](const auto& media) { std::filesystem::remove(media / "sedrin.sys"); },
                    {},
                    {install_call(kVideoId, inf_at("sedrin.inf"))}},
        FailureCase{"Tuner",
                    [](const auto& media) { std::filesystem::remove(media / "plimtor.sys"); },
                    {kVideoId, kAudioId},
                    {install_call(kVideoId, inf_at("sedrin.inf")),
                     install_call(kAudioId, inf_at("sedrin.inf")),
                     install_call(kTunerId, inf_at("plimtor.inf"))}},
        FailureCase{"Crossbar",
                    [](const auto& media) { std::filesystem::remove(media / "vandik.sys"); },
                    {kVideoId, kAudioId, kTunerId},
                    {install_call(kVideoId, inf_at("sedrin.inf")),
                     install_call(kAudioId, inf_at("sedrin.inf")),
                     install_call(kTunerId, inf_at("plimtor.inf")),
                     install_call(kCrossbarId, inf_at("vandik.inf"))}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace installer_test
