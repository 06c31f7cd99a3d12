// A reinstall killed at every step of its two writes (the driver key's file,
// then devices.json): the store is left either whole, or with a key that its
// record says is not its own, which tools report and the next install repairs.
#include "platform/kernel/files/replace_file.h"
#include "tests/installer/pnp_test_support.h"

#include <sys/wait.h>
#include <unistd.h>

namespace installer_test {
namespace {

// The version of the store's one device, from its record and from its key.
std::pair<std::string, std::string> versions(const Win32Sandbox& sandbox) {
    const auto devices = sandbox.devices();
    EXPECT_EQ(devices.size(), 1u);
    const auto key = win32host::load_driver_key(devices.at(0));
    EXPECT_TRUE(key.ok());
    return {devices.at(0).driver_version, key.value()->get_string("DriverVersion").value_or("")};
}

TEST(StoreKills, AReinstallKilledAnywhereLeavesAStoreThatIsWholeOrSaysSo) {
    const std::string newer = changed(kTestInf, {{"2.1.0.7", "2.2.0.0"}});
    int half_updated = 0;
    for (int kill_at = 1;; ++kill_at) {
        SCOPED_TRACE("killed at fault point " + std::to_string(kill_at));
        Win32Sandbox sandbox;
        ASSERT_TRUE(install(kTestId, write_package(sandbox, kTestInf)));
        const std::string inf = write_package(sandbox, newer, "newer.inf");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int seen = 0;
            hostfiles::set_replace_step_hook([&](std::string_view) {
                if (++seen == kill_at)
                    ::_exit(9);
                return 0;
            });
            install(kTestId, inf);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        const auto [recorded, held] = versions(sandbox);
        const auto device = sandbox.devices().at(0);
        const auto disagreement =
            win32host::driver_key_disagreement(device, *win32host::load_driver_key(device).value());
        if (recorded == held) {
            EXPECT_FALSE(disagreement) << *disagreement;
        } else {
            ++half_updated;
            ASSERT_TRUE(disagreement) << recorded << " against " << held;
            EXPECT_NE(disagreement->find("DriverVersion \"2.2.0.0\" where devices.json records "
                                         "\"2.1.0.7\""),
                      std::string::npos)
                << *disagreement;
        }
        // The next install repairs whatever the kill left.
        ASSERT_TRUE(install(kTestId, inf)) << win32host::last_pnp_install_report().message;
        EXPECT_EQ(versions(sandbox),
                  std::make_pair(std::string("2.2.0.0"), std::string("2.2.0.0")));
        if (WEXITSTATUS(status) == 0)
            break; // the install ran to its end: every point has been tried
    }
    EXPECT_GT(half_updated, 0) << "a kill between the two writes leaves them disagreeing";
}

} // namespace
} // namespace installer_test
