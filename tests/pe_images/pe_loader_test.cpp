// The PE loader on a small image made for the purpose: what a good image does
// once loaded (imports bound, relocations applied, CR8 carried out on the
// simulated thread's IRQL, variables by name, a private copy per load,
// protections), and the clear refusal of each way an image can be wrong.
#include "tests/pe_images/mini_pe.h"
#include "tests/support/scratch_directory.h"

#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/hk_core.h"
#include "platform/kernel/pool/pool_image_names.h"
#include "platform/loader/image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <unistd.h>

namespace petest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class PeLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        scope_.emplace("test");
        hk::reset();
        dir_ = tests::scratch_directory("pe_loader_tests");
    }
    void TearDown() override {
        hk::reset();
        scope_.reset();
    }

    std::shared_ptr<ldr::Image> load(const std::vector<std::uint8_t>& bytes, bool with_map = true,
                                     const ldr::LoadOptions& options = {}) {
        return ldr::Image::load(write_image(dir_, "mini", bytes, with_map).string(), options);
    }

    std::string load_error(const std::vector<std::uint8_t>& bytes) {
        try {
            load(bytes);
        } catch (const ldr::LoadError& error) {
            return error.what();
        }
        return "(loaded)";
    }

    fs::path dir_;
    std::optional<hk::ThreadScope> scope_;
};

TEST_F(PeLoaderTest, DriverEntryRunsWithItsImportsRelocationsAndIrql) {
    auto image = load(build());
    EXPECT_EQ(image->kind(), ldr::ImageKind::Windows);
    EXPECT_EQ(image->name(), "mini");
    // The level read while raised through CR8, and back at PASSIVE_LEVEL after.
    EXPECT_EQ(image->entry_status(), 2);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    const auto prints = hk::debug_records(hk::DebugRecordKind::Print);
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].text, "mini: DriverEntry\n");
    EXPECT_EQ(prints[0].image, "mini");
    EXPECT_EQ(image->driver_object()->DriverStart, image->load_address());
    EXPECT_TRUE(image->unload().clean());
}

TEST_F(PeLoaderTest, VariablesByNameFromTheLinkMapAndAFreshCopyPerLoad) {
    auto first = load(build(), true, ldr::LoadOptions{{"DebugLevel", 3}});
    auto second = load(build());
    EXPECT_EQ(first->variable<LONG>("DebugLevel"), 3);
    EXPECT_EQ(second->variable<LONG>("DebugLevel"), -1);
    EXPECT_NE(first->load_address(), second->load_address());
    EXPECT_EQ(second->name(), "mini#2");
    EXPECT_THAT([&] { first->variable<LONG>("TrackingTime"); },
                ::testing::ThrowsMessage<ldr::LoadError>(HasSubstr("no variable 'TrackingTime'")));
}

TEST_F(PeLoaderTest, WithoutALinkMapVariablesAreUnknownButTheImageRuns) {
    auto image = load(build(), false);
    EXPECT_EQ(image->entry_status(), 2);
    EXPECT_THAT([&] { image->variable<LONG>("DebugLevel"); },
                ::testing::ThrowsMessage<ldr::LoadError>(HasSubstr("no link map beside")));
}

TEST_F(PeLoaderTest, CodeIsNotWritable) {
    auto image = load(build());
    auto* code = static_cast<volatile std::uint8_t*>(image->find_symbol("DriverEntry"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code[0], 0x48);
    EXPECT_DEATH(code[0] = 0xC3, "");
}

struct PrivilegedCase {
    const char* name;
    std::vector<std::uint8_t> body;
    const char* message;
};

class PrivilegedInstructionTest : public PeLoaderTest,
                                  public ::testing::WithParamInterface<PrivilegedCase> {};

TEST_P(PrivilegedInstructionTest, IsABugCheckNamingBytesAndImageOffset) {
    const auto bytes = build(MiniPe{GetParam().body});
    EXPECT_DEATH(load(bytes), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrivilegedInstructionTest,
    ::testing::Values(
        // hlt, right after the DbgPrint call at .text+0x11
        PrivilegedCase{"Halt",
                       {0xF4},
                       "BUG CHECK: privileged instruction .*bytes F4 48 83 C4 28 C3 "
                       "00 00 at mini.sys\\+0x1011 \\(DriverEntry\\+0x11\\)"},
        // mov rax, cr0: a control register other than CR8
        PrivilegedCase{"OtherControlRegister",
                       {0x0F, 0x20, 0xC0},
                       "BUG CHECK: privileged instruction .*bytes 0F 20 C0 .*mini.sys\\+0x1011"},
        // ud2
        PrivilegedCase{"Undefined", {0x0F, 0x0B}, "BUG CHECK: illegal instruction .*bytes 0F 0B"},
        // mov cr8 to DISPATCH_LEVEL and return there: the loader's own check
        PrivilegedCase{"ReturnsRaised",
                       {0xB9, 0x02, 0x00, 0x00, 0x00, 0x44, 0x0F, 0x22, 0xC1},
                       "BUG CHECK: DriverEntry .*'mini' returned at IRQL 2"},
        // mov cr8 with a value CR8 cannot hold
        PrivilegedCase{"TooHigh",
                       {0xB9, 0x20, 0x00, 0x00, 0x00, 0x44, 0x0F, 0x22, 0xC1},
                       "BUG CHECK: mov cr8 .*IRQL 32 does not fit"},
        // a read through a null pointer
        PrivilegedCase{"NullRead",
                       {0x31, 0xC0, 0x8B, 0x00},
                       "BUG CHECK: page fault .*access to \\(nil\\) by the instruction at "
                       "mini.sys\\+0x1013"}),
    [](const ::testing::TestParamInfo<PrivilegedCase>& info) { return info.param.name; });

struct BrokenCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
    const char* message; // after "cannot load driver image 'mini.sys': "
};

class BrokenImageTest : public PeLoaderTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenImageTest, IsRefusedNamingFileOffsetAndFault) {
    auto bytes = build();
    GetParam().spoil(bytes);
    EXPECT_THAT(
        load_error(bytes),
        MatchesRegex(std::string("cannot load driver image 'mini.sys': ") + GetParam().message));
}

MiniPe named(const char* import, const char* module = "ntoskrnl.exe") {
    MiniPe pe;
    pe.import_name = import;
    pe.module_name = module;
    return pe;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenImageTest,
    ::testing::Values(
        BrokenCase{"TruncatedInHeaders", [](auto& b) { b.resize(100); },
                   "offset 0x58: the file ends inside the optional header .*"},
        BrokenCase{"TruncatedInSections", [](auto& b) { b.resize(0x500); },
                   "offset 0x184: section 1 '.data' \\(file offset 0x400, 0x200 bytes\\) lies "
                   "outside the file of 0x500 bytes"},
        BrokenCase{"NotPe", [](auto& b) { b[0] = 'X'; }, "offset 0x0: no MZ signature.*"},
        BrokenCase{"X86", [](auto& b) { put16(b, kFileHeader, 0x14C); },
                   "offset 0x44: machine 0x14C is an x86 image.*"},
        BrokenCase{"NotNative", [](auto& b) { put16(b, kOptionalHeader + 68, 2); },
                   "offset 0x9C: subsystem 2 is not native.*"},
        BrokenCase{"NoEntryPoint", [](auto& b) { put32(b, kOptionalHeader + 16, 0); },
                   "offset 0x68: no entry point"},
        BrokenCase{"EntryInData", [](auto& b) { put32(b, kOptionalHeader + 16, kDataRva); },
                   "offset 0x68: entry point rva 0x2000 is not inside a code section"},
        BrokenCase{"OverlappingSections",
                   [](auto& b) { put32(b, kSectionTable + 40 + 12, kTextRva); },
                   "offset 0x.*: section 1 '.data' overlaps section '.text' in the image"},
        BrokenCase{"SectionPastImage",
                   [](auto& b) { put32(b, kSectionTable + 3 * 40 + 12, 0x5000); },
                   "offset 0x.*: section 3 '.reloc' \\(rva 0x5000, 0x200 bytes\\) runs past the "
                   "image's 0x5000 bytes"},
        BrokenCase{"RelocationType", [](auto& b) { put16(b, kRelocEntryFile, 0x3000 | 0x10); },
                   "offset 0x808: relocation type 3 at rva 0x2010 is not one x64 images use"},
        BrokenCase{"RelocationPastSection",
                   [](auto& b) { put16(b, kRelocEntryFile, 0xA000 | 0x1FC); },
                   "offset 0x808: relocation at rva 0x21FC runs past section '.data'"},
        BrokenCase{"RelocationBlockTooLong", [](auto& b) { put32(b, kRelocFile + 4, 0x40); },
                   "offset 0x800: relocation block of 0x40 bytes does not fit the relocation "
                   "directory"},
        BrokenCase{"UnknownImport", [](auto& b) { b = build(named("KeBugCheckEx")); },
                   "offset 0x662: imports KeBugCheckEx from ntoskrnl.exe, which the host "
                   "kernel does not export"},
        BrokenCase{"UnknownModule",
                   [](auto& b) { b = build(named("WdfVersionBind", "WDFLDR.SYS")); },
                   "offset 0x662: imports WdfVersionBind from WDFLDR.SYS, a module the host "
                   "kernel does not provide"},
        BrokenCase{"ImportByOrdinal", [](auto& b) { put32(b, kIdataFile + 0x30 + 4, 0x80000000u); },
                   "offset 0x630: import by ordinal .* from ntoskrnl.exe; the host kernel "
                   "resolves imports by name"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

// The images of the Windows build, when it has run: their entry is their
// DriverEntry, their variables start from the drivers' initial values and an
// address in them is named by image, offset and symbol.
TEST_F(PeLoaderTest, TheShippedImagesLoadWithTheirSymbols) {
    const char* chosen = std::getenv("TVCARD_WINDOWS_IMAGES");
    const fs::path images =
        chosen != nullptr ? fs::path(chosen) : fs::path(ldr::Image::default_windows_directory());
    if (!fs::exists(images / "plimtor.sys") || !fs::exists(images / "vandik.sys")) {
        if (chosen != nullptr)
            FAIL() << "no Windows images in " << images;
        GTEST_SKIP() << "no Windows images in " << images << " (make windows builds them)";
    }
    for (const char* name : {"plimtor", "vandik"}) {
        auto image = ldr::Image::load((images / (std::string(name) + ".sys")).string());
        EXPECT_EQ(image->name(), name);
        EXPECT_EQ(image->variable<LONG>("DebugLevel"), -1) << name;
        EXPECT_EQ(image->variable<ULONG>("BreakOnError"), 1u) << name;
        void* entry = image->find_symbol("DriverEntry");
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(reinterpret_cast<void*>(image->driver_object()->DriverInit), entry);
        EXPECT_THAT(
            hk::mapped_image_location(static_cast<char*>(entry) + 4),
            MatchesRegex(std::string(name) + "\\.sys\\+0x[0-9A-F]+ \\(DriverEntry\\+0x4\\)"));
        EXPECT_EQ(hk::image_name_of(entry), name);
    }
}

TEST_F(PeLoaderTest, ModuleNamesMatchWithoutCase) {
    auto image = load(build(named("DbgPrint", "NTOSKRNL.EXE")));
    EXPECT_EQ(image->entry_status(), 2);
}

} // namespace
} // namespace petest
