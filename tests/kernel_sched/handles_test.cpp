// The kernel handle table that threads and registry keys share.
#include "tests/kernel_sched/kernel_fixture.h"

namespace kernel_test {
namespace {

class Key : public hk::KernelObject {
  public:
    explicit Key(int* closed) : closed_(closed) {}
    ~Key() override { ++*closed_; }
    const char* kind() const override { return "Key"; }

  private:
    int* closed_;
};

class Handles : public KernelTest {};

TEST_F(Handles, InsertReferenceAndClose) {
    int closed = 0;
    HANDLE a = hk::insert_handle(std::make_shared<Key>(&closed));
    HANDLE b = hk::insert_handle(std::make_shared<Key>(&closed));
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(hk::open_handle_count(), 2u);
    EXPECT_STREQ(hk::reference_handle(a)->kind(), "Key");

    EXPECT_EQ(ZwClose(a), STATUS_SUCCESS);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(hk::reference_handle(a), nullptr);
    EXPECT_EQ(ZwClose(a), STATUS_INVALID_HANDLE);
    EXPECT_EQ(hk::close_handle(nullptr), STATUS_INVALID_HANDLE);
    EXPECT_EQ(hk::open_handle_count(), 1u);

    // A reference keeps the object after its handle is closed.
    auto kept = hk::reference_handle(b);
    EXPECT_EQ(hk::close_handle(b), STATUS_SUCCESS);
    EXPECT_EQ(closed, 1);
    kept.reset();
    EXPECT_EQ(closed, 2);
}

TEST_F(Handles, ClosedValuesAreNotReusedAndResetClosesEverything) {
    int closed = 0;
    HANDLE first = hk::insert_handle(std::make_shared<Key>(&closed));
    hk::close_handle(first);
    HANDLE second = hk::insert_handle(std::make_shared<Key>(&closed));
    EXPECT_NE(first, second);
    hk::insert_handle(std::make_shared<Key>(&closed));
    hk::reset();
    EXPECT_EQ(closed, 3);
    EXPECT_EQ(hk::open_handle_count(), 0u);
    EXPECT_EQ(hk::insert_handle(nullptr), nullptr);
}

} // namespace
} // namespace kernel_test
