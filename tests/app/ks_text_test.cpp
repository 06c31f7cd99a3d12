// GUIDs, categories and statuses as ksclient writes and reads them.
#include "app/ksclient/guid_text.h"
#include "app/ksclient/status_text.h"

#include <gtest/gtest.h>

namespace {

TEST(GuidText, WritesTheRegistrySpellingAndReadsItBack) {
    EXPECT_EQ(ks::guid_text(KSCATEGORY_TVTUNER), "{A799A800-A46D-11D0-A18C-00A02401DCD4}");
    EXPECT_EQ(ks::guid_text(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
    for (const GUID& g : {KSCATEGORY_TVTUNER, KSCATEGORY_CROSSBAR, PROPSETID_TUNER}) {
        auto back = ks::parse_guid(ks::guid_text(g));
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(ks::same_guid(*back, g));
    }
    auto lower = ks::parse_guid("6a2e0605-28e4-11d0-a18c-00a0c9118956");
    ASSERT_TRUE(lower.has_value());
    EXPECT_TRUE(ks::same_guid(*lower, PROPSETID_TUNER));
}

TEST(GuidText, RefusesWhatIsNotAGuid) {
    for (const char* text :
         {"", "{}", "A799A800-A46D-11D0-A18C-00A02401DCD", "{A799A800-A46D-11D0-A18C-00A02401DCD4",
          "A799A800xA46D-11D0-A18C-00A02401DCD4", "G799A800-A46D-11D0-A18C-00A02401DCD4"})
        EXPECT_FALSE(ks::parse_guid(text).has_value()) << text;
}

TEST(GuidText, NamesTheCategoriesApplicationsLookUp) {
    EXPECT_EQ(ks::category_name(KSCATEGORY_TVTUNER), "KSCATEGORY_TVTUNER");
    EXPECT_EQ(ks::category_name(KSCATEGORY_CROSSBAR), "KSCATEGORY_CROSSBAR");
    EXPECT_EQ(ks::category_name(PROPSETID_TUNER), "");
    auto tuner = ks::category_by_name("KSCATEGORY_TVTUNER");
    ASSERT_TRUE(tuner.has_value());
    EXPECT_TRUE(ks::same_guid(*tuner, KSCATEGORY_TVTUNER));
    EXPECT_FALSE(ks::category_by_name("KSCATEGORY_VIDEO").has_value());
}

TEST(StatusText, NamesCodesAndShowsTheNumberOfFailures) {
    struct Case {
        NTSTATUS status;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {STATUS_SUCCESS, "STATUS_SUCCESS", "STATUS_SUCCESS"},
        {STATUS_UNSUCCESSFUL, "STATUS_UNSUCCESSFUL", "STATUS_UNSUCCESSFUL (0xC0000001)"},
        {STATUS_INVALID_PARAMETER, "STATUS_INVALID_PARAMETER",
         "STATUS_INVALID_PARAMETER (0xC000000D)"},
        {STATUS_ADAPTER_HARDWARE_ERROR, "STATUS_ADAPTER_HARDWARE_ERROR",
         "STATUS_ADAPTER_HARDWARE_ERROR (0xC00000C2)"},
        {static_cast<NTSTATUS>(0xC0001234), "0xC0001234", "0xC0001234"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ks::status_name(c.status), c.name);
        EXPECT_EQ(ks::status_text(c.status), c.text);
    }
}

} // namespace
