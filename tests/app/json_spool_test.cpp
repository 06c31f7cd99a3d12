// A result's long lists kept out of memory: the document written with its
// spools is byte for byte what nlohmann's dump() gives with the lists in
// place, compact and indented, at any depth, however long the list, with
// or without a temporary folder to keep it in.
#include "app/tvcard/output/json_spool.h"

#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace tvcard {
namespace {

using nlohmann::json;

std::string dumped(const json& value, int indent) {
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

std::string written(const json& value, int indent, const JsonSpools& spools = {}) {
    std::ostringstream out;
    write_json(out, value, indent, spools);
    return out.str();
}

// A poll-like element, different each time.
json element(int i) {
    return {{"time_100ns", 2500000LL * i},
            {"locked", i % 3 != 0},
            {"quality_snr_db", 45.1 - i * 0.1},
            {"state", i % 2 ? "running, locked" : "in reset"},
            {"flags", {{"shifted_taps", true}, {"list", json::array({i, -i})}}},
            {"empty", json::object()}};
}

TEST(JsonSpool, WritesWhatDumpGivesForDocumentsWithoutSpools) {
    const json documents[] = {
        json::object(),
        json::array(),
        json(nullptr),
        json(-17),
        json(18446744073709551615ull),
        json(0.1),
        json(1e300),
        json("tab\there \"quoted\" \\ and \xE2\x82\xAC"),
        json("not UTF-8: \xC3\x28"),
        {{"brackets\", colons: {}[] in \"keys\"", "and {\"values\": [1, 2]}, \\"}},
        {{"b", json::array()}, {"a", json::object()}, {"c", {1, 2.5, "x", nullptr, true}}},
        {{"results", {{{"line", 1}, {"output", {{"polls", json::array({element(1)})}}}}}}},
        json::array({json::array({json::array()}), json::object({{"k", json::array({1})}})}),
    };
    for (const json& document : documents)
        for (const int indent : {-1, 2, 4}) {
            SCOPED_TRACE(dumped(document, -1) + " at indent " + std::to_string(indent));
            EXPECT_EQ(written(document, indent), dumped(document, indent));
        }
}

// The same list in place and spooled, as a watch's result and inside a
// script's results, of lengths that stay in memory and that go to the file.
TEST(JsonSpool, ASpooledListIsWrittenAsTheListInPlace) {
    for (const int length : {0, 1, 3, 2000}) {
        auto spool = std::make_shared<JsonSpool>();
        json list = json::array();
        for (int i = 0; i < length; ++i) {
            list.push_back(element(i));
            spool->push_back(element(i));
        }
        EXPECT_EQ(spool->size(), std::size_t(length));
        const auto document = [](const json& polls) {
            json watch = {{"command", "watch"}, {"polls", polls}, {"interrupted", false}};
            return json{{"command", "run"},
                        {"results", {{{"line", 2}, {"output", watch}}, {{"line", 3}}}}};
        };
        for (const int indent : {-1, 2}) {
            SCOPED_TRACE(std::to_string(length) + " elements at indent " + std::to_string(indent));
            EXPECT_EQ(written(document(spool->stand_in()), indent, {spool}),
                      dumped(document(list), indent));
        }
    }
}

// A watch dumps each poll once and hands the spool that text.
TEST(JsonSpool, ElementsHandedOverAsTheirTextAreWrittenAsTheElements) {
    for (const int length : {1, 2000}) {
        auto spool = std::make_shared<JsonSpool>();
        json list = json::array();
        for (int i = 0; i < length; ++i) {
            list.push_back(element(i));
            if (i % 2 == 0)
                spool->push_back_text(dumped(element(i), -1));
            else
                spool->push_back(element(i));
        }
        EXPECT_EQ(spool->size(), std::size_t(length));
        const json with_stand_in = {{"polls", spool->stand_in()}};
        for (const int indent : {-1, 2}) {
            SCOPED_TRACE(std::to_string(length) + " elements at indent " + std::to_string(indent));
            EXPECT_EQ(written(with_stand_in, indent, {spool}), dumped({{"polls", list}}, indent));
        }
    }
}

TEST(JsonSpool, ALongListLeavesLittleInMemory) {
    JsonSpool spool;
    for (int i = 0; i < 20000; ++i)
        spool.push_back(element(i));
    // 20,000 elements are about 3 MB of JSON.
    EXPECT_LT(spool.memory_bytes(), 256u * 1024);
}

TEST(JsonSpool, WithoutATemporaryFolderTheListStaysInMemoryAndIsWrittenAllTheSame) {
    const char* before = std::getenv("TMPDIR");
    const std::optional<std::string> kept =
        before ? std::optional<std::string>(before) : std::nullopt;
    const std::string missing = (tests::scratch_directory("app_tests") / "missing").string();
    ::setenv("TMPDIR", missing.c_str(), 1);
    auto spool = std::make_shared<JsonSpool>();
    json list = json::array();
    for (int i = 0; i < 2000; ++i) {
        list.push_back(element(i));
        spool->push_back(element(i));
    }
    if (kept)
        ::setenv("TMPDIR", kept->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_GT(spool->memory_bytes(), 64u * 1024);
    const json document = {{"polls", spool->stand_in()}};
    EXPECT_EQ(written(document, -1, {spool}), dumped(json{{"polls", list}}, -1));
}

} // namespace
} // namespace tvcard
