// Pool blocks, counted strings, IRPs and prints are charged to the image whose
// code made the call, under the name the loader gave that image.
#include "platform/kernel/debug/debug_log.h"
#include "platform/kernel/pool/pool.h"
#include "platform/kernel/pool/pool_image_names.h"
#include "platform/kernel/rtl_string.h"

#include "kernel_fixture.h"

#include <dlfcn.h>

namespace {

constexpr ULONG kWdm = NT_MAKE_TAG('W', 'd', 'm', ' ');

class PoolImageTest : public KernelTest {
  protected:
    void SetUp() override {
        handle_ = dlopen(TOY_IMAGE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        allocate_ = reinterpret_cast<decltype(allocate_)>(dlsym(handle_, "ToyAllocate"));
        free_ = reinterpret_cast<decltype(free_)>(dlsym(handle_, "ToyFree"));
        print_ = reinterpret_cast<decltype(print_)>(dlsym(handle_, "ToyPrint"));
        prepare_name_ = reinterpret_cast<decltype(prepare_name_)>(dlsym(handle_, "ToyPrepareName"));
        allocate_irp_ = reinterpret_cast<decltype(allocate_irp_)>(dlsym(handle_, "ToyAllocateIrp"));
        ASSERT_TRUE(allocate_ && free_ && print_ && prepare_name_ && allocate_irp_);
    }
    void TearDown() override {
        hk::reset();
        dlclose(handle_);
    }

    void* handle_ = nullptr;
    PVOID (*allocate_)(POOL_TYPE, SIZE_T, ULONG) = nullptr;
    VOID (*free_)(PVOID) = nullptr;
    VOID (*print_)(PCSTR) = nullptr;
    NTSTATUS (*prepare_name_)(PUNICODE_STRING, PCSZ) = nullptr;
    PIRP (*allocate_irp_)(CCHAR) = nullptr;
};

TEST_F(PoolImageTest, UnregisteredImageIsKnownByItsFileName) {
    void* block = allocate_(NonPagedPool, 32, kWdm);
    ASSERT_EQ(hk::pool_live_allocations("toyimage").size(), 1u);
    EXPECT_EQ(hk::pool_live_allocations("toyimage")[0].address, block);
    free_(block);
}

TEST_F(PoolImageTest, LoaderGivenNameIsUsedForEveryKindOfCall) {
    hk::register_image_name(reinterpret_cast<void*>(allocate_), "plimtor");

    void* lock_object = allocate_(NonPagedPool, 32, kWdm);
    UNICODE_STRING name{};
    ASSERT_EQ(prepare_name_(&name, "TunerType"), STATUS_SUCCESS);
    PIRP irp = allocate_irp_(2);
    print_("plimtor: hello\n");
    void* mine = ExAllocatePoolWithTag(NonPagedPool, 8, kWdm);

    std::vector<hk::PoolAllocation> blocks = hk::pool_live_allocations("plimtor");
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].address, lock_object);
    EXPECT_EQ(blocks[1].address, name.Buffer);
    EXPECT_EQ(blocks[1].tag, hk::kStringTag);
    EXPECT_EQ(blocks[1].type, PagedPool);
    EXPECT_EQ(blocks[2].address, irp);
    EXPECT_EQ(blocks[2].kind, hk::AllocationKind::Irp);
    EXPECT_EQ(hk::debug_records()[0].image, "plimtor");
    EXPECT_EQ(hk::pool_live_allocations("kernel_resources_tests")[0].address, mine);

    EXPECT_EQ(hk::pool_leak_report("plimtor"),
              "plimtor: 32 bytes NonPagedPool tag 'Wdm ' at 0.0000000 s on thread 'test'\n"
              "plimtor: 20 bytes PagedPool tag 'Strg' at 0.0000000 s on thread 'test'\n"
              "plimtor: " +
                  std::to_string(sizeof(IRP) + 2 * sizeof(IO_STACK_LOCATION)) +
                  " bytes NonPagedPool tag 'Irp ' (IRP) at 0.0000000 s on thread 'test'\n");

    IoFreeIrp(irp);
    RtlFreeUnicodeString(&name);
    free_(lock_object);
    ExFreePool(mine);
    EXPECT_TRUE(hk::pool_live_allocations().empty());
}

TEST_F(PoolImageTest, FaultByImageHitsOnlyThatImage) {
    hk::register_image_name(reinterpret_cast<void*>(allocate_), "plimtor");
    hk::inject_allocation_fault({.image = "plimtor", .count = 0});

    void* mine = ExAllocatePoolWithTag(NonPagedPool, 8, kWdm);
    EXPECT_NE(mine, nullptr);
    EXPECT_EQ(allocate_(NonPagedPool, 8, kWdm), nullptr);
    UNICODE_STRING name{};
    EXPECT_EQ(prepare_name_(&name, "TunerType"), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(name.Buffer, nullptr);
    EXPECT_EQ(allocate_irp_(1), nullptr);
    EXPECT_EQ(hk::injected_allocation_failures().size(), 3u);
    ExFreePool(mine);
}

TEST_F(PoolImageTest, UnregisteringGivesTheFileNameBack) {
    hk::register_image_name(reinterpret_cast<void*>(allocate_), "vandik");
    EXPECT_EQ(hk::image_name_of(reinterpret_cast<void*>(free_)), "vandik");
    hk::unregister_image_name(reinterpret_cast<void*>(free_));
    EXPECT_EQ(hk::image_name_of(reinterpret_cast<void*>(allocate_)), "toyimage");
}

} // namespace
