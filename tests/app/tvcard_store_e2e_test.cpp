// The card as alvenor installs it: alvenor run as a process in a folder
// holding the shipped INF files and driver files, then tvcard booting from
// the device store it wrote, settings edited in the store reaching the
// drivers and what the drivers write coming back to the store.
#include "tests/app/tvcard_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace {

using ::testing::HasSubstr;
using json = nlohmann::json;

class InstalledCard : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::path dir = test_directory();
        media_ = dir / "media";
        store_ = dir / "store";
        std::filesystem::remove_all(media_);
        std::filesystem::remove_all(store_);
        std::filesystem::create_directories(media_);
        for (const char* inf : {"sedrin.inf", "plimtor.inf", "vandik.inf"})
            std::filesystem::copy_file(std::filesystem::path(TVCARD_INF_DIR) / inf, media_ / inf);
        for (const char* sys : {"sedrin.sys", "plimtor.sys", "vandik.sys"})
            std::ofstream(media_ / sys, std::ios::binary) << "MZ stand-in driver file";
        TvcardRun installed = run_program(ALVENOR_EXE, {}, media_, environment());
        ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
    }

    std::vector<std::string> environment() const {
        return {"TVCARD_DEVICE_STORE=" + store_.string(), "TVCARD_DRIVES=C:=/",
                "XDG_STATE_HOME=" + (test_directory() / "state").string()};
    }

    // The .reg file the store keeps the driver key of `service` in.
    std::filesystem::path key_file(const std::string& service) const {
        json doc = json::parse(read_file(store_ / "devices.json"));
        for (const json& device : doc["devices"])
            if (device["service"] == service)
                return store_ / device["driver_key_file"].get<std::string>();
        ADD_FAILURE() << service << " is not installed in " << store_;
        return {};
    }

    void replace_in(const std::filesystem::path& file, const std::string& from,
                    const std::string& to) {
        std::string text = read_file(file);
        std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " not in " << file << ":\n" << text;
        text.replace(at, from.size(), to);
        std::ofstream(file, std::ios::binary) << text;
    }

    TvcardRun tvcard(std::vector<std::string> arguments, bool name_the_store = true) {
        if (name_the_store)
            arguments.insert(arguments.begin(), {"--store", store_.string()});
        return run_tvcard(arguments, "", environment());
    }

    std::filesystem::path media_;
    std::filesystem::path store_;
};

TEST_F(InstalledCard, InfoShowsBothFiltersWithTheirSettingsFromTheStore) {
    TvcardRun run = tvcard({"info"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Registered as the devices start: the crossbar's first.
    EXPECT_THAT(run.out, HasSubstr("filter 0: crossbar (driver vandik), 7 pins\n"));
    EXPECT_THAT(run.out, HasSubstr("filter 1: tuner (driver plimtor), 2 pins\n"));
    EXPECT_THAT(run.out, HasSubstr("  tuner (driver plimtor): " + key_file("plimtor").string()));
    EXPECT_THAT(run.out, HasSubstr("  crossbar (driver vandik): " + key_file("vandik").string()));
}

TEST_F(InstalledCard, TheHostsOwnStoreIsUsedWithoutBeingNamed) {
    TvcardRun run = tvcard({"--json", "info"}, false);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    json doc = json::parse(run.out);
    ASSERT_EQ(doc["devices"].size(), 2u);
    EXPECT_EQ(doc["devices"][0]["settings"], key_file("plimtor").string());
    EXPECT_EQ(doc["devices"][1]["settings"], key_file("vandik").string());
}

TEST_F(InstalledCard, AnInputEditedInTheStoreReachesTheTuner) {
    replace_in(key_file("plimtor"), "\"TunerInput\"=dword:00000000",
               "\"TunerInput\"=dword:00000001");
    TvcardRun run = tvcard({"status"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("InputIndex         1 (inside connector)"));
}

TEST_F(InstalledCard, AnUnknownTunerTypeInTheStoreStopsTheTunerAndNamesTheFile) {
    replace_in(key_file("plimtor"), "\"TunerType\"=dword:00000005", "\"TunerType\"=dword:00000009");
    TvcardRun run = tvcard({"info"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("its setting TunerType is 9"));
    EXPECT_THAT(run.err, HasSubstr("in " + key_file("plimtor").string()));
}

TEST_F(InstalledCard, WhatTheTunerWritesBackIsSavedInTheStore) {
    TvcardRun run = tvcard({"input", "inside"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_THAT(run.err,
                HasSubstr("saved the tuner's changed settings to " + key_file("plimtor").string()));
    EXPECT_THAT(read_file(key_file("plimtor")), HasSubstr("\"TunerInput\"=dword:00000001"));
    TvcardRun again = tvcard({"status"});
    EXPECT_THAT(again.out, HasSubstr("InputIndex         1 (inside connector)"));
}

// A key that is not its record's (an install killed between its two writes)
// is reported, not booted on.
TEST_F(InstalledCard, AHalfUpdatedStoreIsReportedWithTheRepair) {
    replace_in(key_file("plimtor"), "\"DriverVersion\"=\"", "\"DriverVersion\"=\"9.");
    TvcardRun run = tvcard({"info"});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr("the device store " + store_.string() + " is half-updated: " +
                                   key_file("plimtor").string() + " holds DriverVersion \"9."));
    EXPECT_THAT(run.err, HasSubstr("(an install did not finish)"));
    EXPECT_THAT(run.err, HasSubstr("Install the card again with alvenor; that repairs it."));
}

TEST_F(InstalledCard, AStoreThatIsNotThereIsAUsageError) {
    TvcardRun run =
        run_tvcard({"--store", (media_ / "nowhere").string(), "info"}, "", environment());
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err,
                HasSubstr("the device store " + (media_ / "nowhere").string() + " does not exist"));
}

TEST_F(InstalledCard, AStoreWithoutTheTunerIsAUsageError) {
    std::filesystem::path other = test_directory() / "sedrin-only";
    std::filesystem::remove_all(other);
    std::filesystem::create_directories(other);
    std::filesystem::copy_file(media_ / "sedrin.inf", other / "sedrin.inf");
    std::filesystem::copy_file(media_ / "sedrin.sys", other / "sedrin.sys");
    std::filesystem::path lone_store = test_directory() / "lone-store";
    std::filesystem::remove_all(lone_store);
    TvcardRun installed =
        run_program(ALVENOR_EXE, {}, other,
                    {"TVCARD_DEVICE_STORE=" + lone_store.string(), "TVCARD_DRIVES=C:=/"});
    ASSERT_EQ(installed.exit_code, 0) << installed.err;
    TvcardRun run = run_tvcard({"--store", lone_store.string(), "info"}, "", environment());
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_THAT(run.err, HasSubstr("has no tuner installed (service plimtor)"));
}

} // namespace
