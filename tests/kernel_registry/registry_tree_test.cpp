// The in-memory registry tree as the host side uses it: names without case,
// nested keys, deletion, typed values and the checks on names.
#include "platform/kernel/registry/registry_tree.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using hk::RegistryKey;
using hk::RegistryValue;
using Bytes = std::vector<std::uint8_t>;

TEST(RegistryTree, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
    auto root = RegistryKey::create_root("0000");
    auto data = root->create_subkey("DriverData");
    EXPECT_EQ(root->open_subkey("DRIVERDATA"), data);
    EXPECT_EQ(root->create_subkey("driverdata"), data) << "creating an existing key opens it";
    EXPECT_EQ(data->name(), "DriverData");

    data->set_dword("TunerType", 5);
    data->set_dword("TUNERTYPE", 6);
    ASSERT_EQ(data->values().size(), 1u);
    EXPECT_EQ(data->values()[0].name, "TunerType");
    EXPECT_EQ(data->get_dword("tunertype"), 6u);

    // Latin-1 letters fold as well.
    data->set_string("Émission", "x");
    EXPECT_EQ(data->get_string("éMISSION"), "x");
}

TEST(RegistryTree, PathsSpanSeveralLevels) {
    auto root = RegistryKey::create_root("0000");
    auto c = root->create_subkey("A\\B\\C");
    EXPECT_EQ(c->path(), "0000\\A\\B\\C");
    EXPECT_EQ(c->depth(), 3u);
    EXPECT_EQ(root->open_subkey("a\\b\\c"), c);
    EXPECT_EQ(root->open_subkey("A\\X"), nullptr);
    EXPECT_EQ(c->parent(), root->open_subkey("A\\B"));
    ASSERT_EQ(root->subkeys().size(), 1u);
}

TEST(RegistryTree, SubkeysAndValuesListInCreationOrder) {
    auto root = RegistryKey::create_root("0000");
    for (const char* name : {"Zeta", "Alpha", "Mu"}) {
        root->create_subkey(name);
        root->set_dword(name, 1);
    }
    std::vector<std::string> keys, values;
    for (const auto& k : root->subkeys())
        keys.push_back(k->name());
    for (const auto& v : root->values())
        values.push_back(v.name);
    EXPECT_EQ(keys, (std::vector<std::string>{"Zeta", "Alpha", "Mu"}));
    EXPECT_EQ(values, keys);
    root->delete_value("alpha");
    root->set_dword("Alpha", 2);
    EXPECT_EQ(root->values().back().name, "Alpha") << "a value set again after deletion is new";
}

TEST(RegistryTree, DeletingAKeyRemovesItsSubtreeAndLeavesHeldKeysEmpty) {
    auto root = RegistryKey::create_root("0000");
    auto deep = root->create_subkey("A\\B");
    deep->set_dword("V", 1);
    auto a = root->open_subkey("A");

    EXPECT_TRUE(root->delete_subkey("a"));
    EXPECT_FALSE(root->delete_subkey("A")) << "nothing left to delete";
    EXPECT_EQ(root->open_subkey("A"), nullptr);
    EXPECT_TRUE(a->deleted());
    EXPECT_TRUE(deep->deleted());
    EXPECT_TRUE(deep->values().empty());
    EXPECT_FALSE(root->deleted());
    EXPECT_THROW(deep->set_dword("V", 2), std::logic_error);
    EXPECT_THROW(a->create_subkey("New"), std::logic_error);
    EXPECT_EQ(deep->store_value("V", RegistryValue::dword(3)), hk::kStatusKeyDeleted);
}

struct TypedCase {
    const char* label;
    RegistryValue value;
    ULONG type;
    Bytes bytes;
};

class TypedValues : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedValues, StoreTheBytesAQueryReturns) {
    const auto& c = GetParam();
    EXPECT_EQ(c.value.type, c.type);
    EXPECT_EQ(c.value.data, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, TypedValues,
    ::testing::Values(
        TypedCase{"dword", RegistryValue::dword(0x0A0B0C0D), REG_DWORD, {0x0D, 0x0C, 0x0B, 0x0A}},
        TypedCase{"qword",
                  RegistryValue::qword(0x0102030405060708ull),
                  REG_QWORD,
                  {8, 7, 6, 5, 4, 3, 2, 1}},
        TypedCase{"string", RegistryValue::string("Hi"), REG_SZ, {'H', 0, 'i', 0, 0, 0}},
        TypedCase{"empty_string", RegistryValue::string(""), REG_SZ, {0, 0}},
        TypedCase{"non_bmp",
                  RegistryValue::string("\xF0\x9F\x98\x80"),
                  REG_SZ,
                  {0x3D, 0xD8, 0x00, 0xDE, 0, 0}},
        TypedCase{"expand",
                  RegistryValue::expand_string("%A%"),
                  REG_EXPAND_SZ,
                  {'%', 0, 'A', 0, '%', 0, 0, 0}},
        TypedCase{"multi",
                  RegistryValue::multi_string({"a", "bc"}),
                  REG_MULTI_SZ,
                  {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}},
        TypedCase{"empty_multi", RegistryValue::multi_string({}), REG_MULTI_SZ, {0, 0}},
        TypedCase{"binary", RegistryValue::binary({1, 2, 3}), REG_BINARY, {1, 2, 3}},
        TypedCase{"other_type", RegistryValue::binary({9}, 0x12345678), 0x12345678, {9}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RegistryTree, TypedReadingsNeedTheMatchingTypeAndShape) {
    EXPECT_EQ(RegistryValue::dword(7).as_dword(), 7u);
    EXPECT_EQ((RegistryValue{REG_DWORD, {1, 2, 3}}).as_dword(), std::nullopt);
    EXPECT_EQ((RegistryValue{REG_BINARY, {1, 0, 0, 0}}).as_dword(), std::nullopt);
    EXPECT_EQ(RegistryValue::qword(9).as_qword(), 9u);
    EXPECT_EQ(RegistryValue::string("abc").as_string(), "abc");
    EXPECT_EQ(RegistryValue::expand_string("%P%").as_string(), "%P%");
    EXPECT_EQ((RegistryValue{REG_SZ, {'a', 0, 'b'}}).as_string(), std::nullopt) << "odd length";
    EXPECT_EQ((RegistryValue{REG_SZ, {'a', 0, 0, 0, 'b', 0}}).as_string(), "a")
        << "text ends at the first terminator";
    EXPECT_EQ((RegistryValue{REG_SZ, {0x00, 0xD8}}).as_string(), std::nullopt) << "lone surrogate";
    EXPECT_EQ(RegistryValue::multi_string({"x", "yz"}).as_multi_string(),
              (std::vector<std::string>{"x", "yz"}));
    EXPECT_EQ(RegistryValue::binary({1}).as_string(), std::nullopt);
}

TEST(RegistryTree, MultiStringMembersMustBeNonEmpty) {
    EXPECT_THROW(RegistryValue::multi_string({"a", ""}), std::invalid_argument);
    EXPECT_THROW(RegistryValue::string("\xFF"), std::invalid_argument);
}

struct NameCase {
    const char* label;
    std::string path;
    const char* reason; // empty: acceptable
};

class KeyPaths : public ::testing::TestWithParam<NameCase> {};

TEST_P(KeyPaths, AreCheckedWithAClearReason) {
    const auto& c = GetParam();
    const auto error = hk::registry_key_path_error(c.path);
    auto root = RegistryKey::create_root("0000");
    if (std::string(c.reason).empty()) {
        EXPECT_EQ(error, std::nullopt);
        EXPECT_NE(root->create_subkey(c.path), nullptr);
        return;
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(c.reason), std::string::npos) << *error;
    try {
        root->create_subkey(c.path);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), *error);
    }
    EXPECT_TRUE(root->subkeys().empty()) << "nothing was created";
}

std::string levels(std::size_t n) {
    std::string p = "k";
    for (std::size_t i = 1; i < n; ++i)
        p += "\\k";
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Registry, KeyPaths,
    ::testing::Values(NameCase{"plain", "DriverData", ""},
                      NameCase{"two_levels", "DriverData\\Sub", ""},
                      NameCase{"name_of_255", std::string(255, 'n'), ""},
                      NameCase{"levels_512", levels(512), ""}, NameCase{"empty", "", "empty"},
                      NameCase{"empty_level", "A\\\\B", "empty level"},
                      NameCase{"trailing_backslash", "A\\", "empty level"},
                      NameCase{"name_of_256", std::string(256, 'n'), "longer than 255"},
                      NameCase{"levels_513", levels(513), "deeper than 512"},
                      NameCase{"bad_utf8", "A\xC3", "not valid UTF-8"},
                      NameCase{"nul", std::string("A\0B", 3), "\"A\\x00B\" holds a NUL"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RegistryTree, KeysNestNoDeeperThan512LevelsBelowTheRoot) {
    auto root = RegistryKey::create_root("0000");
    auto deep = root->create_subkey(levels(511));
    EXPECT_NE(deep->create_subkey("last"), nullptr);
    EXPECT_THROW(deep->open_subkey("last")->create_subkey("one_more"), std::invalid_argument);
}

TEST(RegistryTree, ValueNamesMayBeEmptyButNotOverLong) {
    auto root = RegistryKey::create_root("0000");
    root->set_string("", "default");
    EXPECT_EQ(root->get_string(""), "default");
    root->set_dword(std::string(16383, 'v'), 1);
    EXPECT_THROW(root->set_dword(std::string(16384, 'v'), 1), std::invalid_argument);
    EXPECT_NE(hk::registry_value_name_error(std::string(16384, 'v')), std::nullopt);
}

TEST(RegistryTree, ClonesAreDeepAndIndependent) {
    auto root = RegistryKey::create_root("0000");
    root->create_subkey("DriverData")->set_dword("TunerType", 5);
    root->set_string("DriverDesc", "Tuner");
    auto copy = root->clone();
    EXPECT_TRUE(copy->same_contents(*root));
    copy->open_subkey("DriverData")->set_dword("TunerType", 6);
    EXPECT_FALSE(copy->same_contents(*root));
    EXPECT_EQ(root->open_subkey("DriverData")->get_dword("TunerType"), 5u);
}

TEST(RegistryTree, SameContentsIgnoresOrderAndCase) {
    auto a = RegistryKey::create_root("0000");
    a->set_dword("One", 1);
    a->set_dword("Two", 2);
    a->create_subkey("Sub");
    auto b = RegistryKey::create_root("other");
    b->create_subkey("SUB");
    b->set_dword("two", 2);
    b->set_dword("one", 1);
    EXPECT_TRUE(a->same_contents(*b));
    b->set_value("one", RegistryValue::binary({1, 0, 0, 0}));
    EXPECT_FALSE(a->same_contents(*b)) << "the type is part of a value";
}

} // namespace
