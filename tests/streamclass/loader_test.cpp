// Loading driver images: lookup by name, driver-wide variables by symbol,
// settings applied before DriverEntry, a fresh copy of the driver's state per
// load, and the leak report at unload.
#include "tests/streamclass/class_driver_fixture.h"

#include "platform/streamclass/sc_status.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sctest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class LoaderTest : public ClassDriverTest {};

TEST_F(LoaderTest, LoadsByNameAndRunsDriverEntry) {
    auto image = load();
    EXPECT_EQ(image->name(), "scfixture");
    EXPECT_EQ(fs::path(image->path()), fs::path(ldr::Image::image_directory()) / "scfixture.so");
    EXPECT_EQ(image->entry_status(), STATUS_SUCCESS);
    EXPECT_EQ(var<NTSTATUS>("RegisterStatus"), STATUS_SUCCESS);
    ASSERT_NE(image->driver_object(), nullptr);
    EXPECT_EQ(hk::driver_name(image->driver_object()), "scfixture");
    const UNICODE_STRING* path = image->registry_path();
    std::u16string text(path->Buffer, path->Length / sizeof(WCHAR));
    EXPECT_EQ(text, u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Services\\scfixture");
}

TEST_F(LoaderTest, VariablesAreReadAndWrittenInPlace) {
    auto image = load();
    LONG& level = image->variable<LONG>("DebugLevel");
    EXPECT_EQ(level, -1);
    level = 1;
    EXPECT_EQ(image->variable<LONG>("DebugLevel"), 1);
    EXPECT_EQ(image->variable_bytes("DebugLevel").size(), sizeof(LONG));
}

TEST_F(LoaderTest, EveryLoadStartsFromTheInitialValues) {
    auto first = ldr::Image::load("scfixture");
    first->variable<LONG>("DebugLevel") = 3;
    EXPECT_TRUE(first->unload().clean());
    first.reset();

    auto second = ldr::Image::load("scfixture");
    EXPECT_EQ(second->variable<LONG>("DebugLevel"), -1);
}

TEST_F(LoaderTest, TwoCopiesLoadedTogetherKeepTheirOwnVariables) {
    auto first = ldr::Image::load("scfixture");
    auto second = ldr::Image::load("scfixture");
    first->variable<LONG>("DebugLevel") = 5;
    EXPECT_EQ(second->variable<LONG>("DebugLevel"), -1);
    EXPECT_NE(first->driver_object(), second->driver_object());
    EXPECT_EQ(first->name(), "scfixture");
    EXPECT_EQ(second->name(), "scfixture#2");
}

TEST_F(LoaderTest, OptionsAreWrittenBeforeDriverEntryRuns) {
    // A registration record of the wrong size can only come from a setting
    // that DriverEntry already saw.
    auto image = load(ldr::LoadOptions{{"DebugLevel", 1}, {"FixtureRecordSize", 8}});
    EXPECT_EQ(image->variable<LONG>("DebugLevel"), 1);
    EXPECT_EQ(image->entry_status(), STATUS_REVISION_MISMATCH);
}

struct BadLookup {
    const char* what;
    ldr::LoadOptions options;
    const char* message;
};

TEST_F(LoaderTest, BadSettingsAreRefusedWithAClearMessage) {
    const BadLookup cases[] = {
        {"unknown variable", {{"NoSuchVariable", 1}}, "has no variable 'NoSuchVariable'"},
        {"value too wide", {{"DebugLevel", std::int64_t{1} << 40}}, "does not fit in the 4-byte"},
        {"a function", {{"DriverEntry", 1}}, "'DriverEntry' is not a variable"},
        {"an array", {{"CommandLog", 1}}, "is 128 bytes, not an integer"},
        {"a kernel symbol", {{"KeDelayExecutionThread", 1}}, "has no variable"},
    };
    for (const BadLookup& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ldr::Image::load("scfixture", c.options);
            ADD_FAILURE() << "loaded";
        } catch (const ldr::LoadError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

TEST_F(LoaderTest, VariableOfAnotherSizeIsRefused) {
    auto image = load();
    try {
        image->variable<std::int64_t>("DebugLevel");
        ADD_FAILURE() << "read an 8-byte value from a 4-byte variable";
    } catch (const ldr::LoadError& error) {
        EXPECT_THAT(error.what(), HasSubstr("'DebugLevel' is 4 bytes, not 8"));
    }
    EXPECT_EQ(image->find_symbol("ExAllocatePoolWithTag"), nullptr); // imported, not its own
    EXPECT_NE(image->find_symbol("DriverEntry"), nullptr);
}

TEST_F(LoaderTest, MissingImageIsALoadError) {
    try {
        ldr::Image::load("no_such_driver");
        ADD_FAILURE() << "loaded";
    } catch (const ldr::LoadError& error) {
        EXPECT_THAT(error.what(), HasSubstr("no_such_driver.so"));
    }
}

TEST_F(LoaderTest, ImageDirectoryCanBeOverriddenFromTheEnvironment) {
    fs::path dir = fs::temp_directory_path() / ("sc-image-dir-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(fs::path(ldr::Image::image_directory()) / "scfixture.so", dir / "moved.so",
                  fs::copy_options::overwrite_existing);
    ::setenv("TVCARD_IMAGE_DIR", dir.c_str(), 1);
    std::shared_ptr<ldr::Image> image;
    EXPECT_NO_THROW(image = ldr::Image::load("moved"));
    ::unsetenv("TVCARD_IMAGE_DIR");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->name(), "moved");
    EXPECT_EQ(fs::path(image->path()), dir / "moved.so");
    EXPECT_EQ(image->entry_status(), STATUS_SUCCESS);
    image.reset();
    fs::remove_all(dir);
}

TEST_F(LoaderTest, UnloadReportsWhatTheImageLeftInThePool) {
    start(ldr::LoadOptions{{"FixtureLeak", 1}});
    adapter_.reset();
    ldr::UnloadReport report = image_->unload();
    ASSERT_EQ(report.leaks.size(), 1u);
    EXPECT_EQ(report.leaks[0].bytes, FIXTURE_POOL_BYTES);
    EXPECT_EQ(report.leaks[0].tag_text, "Fixt");
    EXPECT_EQ(report.leaks[0].pool, NonPagedPool);
    EXPECT_EQ(report.leaked_bytes(), std::size_t{FIXTURE_POOL_BYTES});
    EXPECT_THAT(report.message,
                StartsWith("scfixture: 1 pool allocation (24 bytes) still live at unload\n"
                           "  24 bytes, tag 'Fixt', NonPagedPool, at 0x"));
    EXPECT_FALSE(image_->loaded());
}

TEST_F(LoaderTest, CleanUnloadAndAnEarlierCopysLeakIsNotCharged) {
    start(ldr::LoadOptions{{"FixtureLeak", 1}});
    adapter_.reset();
    EXPECT_FALSE(image_->unload().clean());
    image_.reset();

    start();
    adapter_.reset();
    ldr::UnloadReport report = image_->unload();
    EXPECT_TRUE(report.clean()) << report.message;
    EXPECT_EQ(report.message, "");
}

TEST_F(LoaderTest, UnloadWhileADeviceExistsIsRefused) {
    start();
    EXPECT_THROW(image_->unload(), ldr::LoadError);
    EXPECT_TRUE(image_->loaded());
    adapter_.reset();
    EXPECT_TRUE(image_->unload().clean());
}

} // namespace
} // namespace sctest
