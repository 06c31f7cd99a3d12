// The kernel-side faults of a plan: registry values as the NT calls answer
// them, pool and IRP allocations by kind, tag, image and probability, and
// system thread creations.
#include "app/machine/fault_arming.h"
#include "card/faults/fault_plan_apply.h"
#include "card/faults/fault_plan_injector.h"

#include "platform/kernel/registry/device_registry.h"
#include "platform/kernel/hk_core.h"
#include "platform/kernel/pool/pool.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using card::ClientFunction;
using card::FaultPlan;
using card::FaultTrigger;
using card::RegistryFailure;

class KernelFaultTest : public ::testing::Test {
  protected:
    KernelFaultTest() {
        hk::reset();
        scope_ = std::make_unique<hk::ThreadScope>("test");
        card_ = std::make_unique<card::Card>();
        for (ClientFunction client : {ClientFunction::Tuner, ClientFunction::Crossbar}) {
            auto key = hk::RegistryKey::create_root("0000");
            auto data = key->create_subkey("DriverData");
            data->set_dword("TunerType", 5);
            data->set_string("Label", "card");
            hk::bind_driver_key(card_->device_below(client), key);
            data_[client == ClientFunction::Tuner ? 0 : 1] = data;
        }
    }
    ~KernelFaultTest() override {
        for (ClientFunction client : {ClientFunction::Tuner, ClientFunction::Crossbar})
            hk::unbind_driver_key(card_->device_below(client));
        card_.reset();
        scope_.reset();
        hk::reset();
    }

    hk::RegistryKey& data(ClientFunction client) {
        return *data_[client == ClientFunction::Tuner ? 0 : 1];
    }

    // What ZwQueryValueKey would answer.
    std::optional<hk::RegistryValue> query(ClientFunction client, std::string_view name) {
        auto named = data(client).query_value(name);
        if (!named)
            return std::nullopt;
        return named->value;
    }

    card::RegistryFault registry(std::optional<std::string> value, RegistryFailure failure,
                                 std::optional<ClientFunction> client = std::nullopt) {
        card::RegistryFault f;
        f.value = std::move(value);
        f.failure = failure;
        f.client = client;
        return f;
    }

    std::unique_ptr<hk::ThreadScope> scope_;
    std::unique_ptr<card::Card> card_;
    std::shared_ptr<hk::RegistryKey> data_[2];
};

// ---------------------------------------------------------------- registry

TEST_F(KernelFaultTest, AValueGoesMissingAtItsSecondQueryOnly) {
    machine::apply_fault_plan(
        *card_,
        FaultPlan().add(registry("tunertype", RegistryFailure::Missing), FaultTrigger::nth(2)));
    EXPECT_TRUE(query(ClientFunction::Tuner, "Label").has_value())
        << "another value is not counted";
    EXPECT_EQ(query(ClientFunction::Tuner, "TunerType"), hk::RegistryValue::dword(5));
    EXPECT_EQ(query(ClientFunction::Tuner, "TunerType"), std::nullopt);
    EXPECT_EQ(query(ClientFunction::Tuner, "TunerType"), hk::RegistryValue::dword(5));
    EXPECT_EQ(data(ClientFunction::Tuner).get_dword("TunerType"), 5u) << "the store is untouched";
    const auto fired = machine::fired_faults(*card_);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].occurrence, 2u);
    EXPECT_EQ(fired[0].detail, "tuner \"TunerType\" answered missing");
}

struct RetypeCase {
    const char* name;
    hk::RegistryValue stored;
    RegistryFailure failure;
    std::optional<hk::RegistryValue> answered;
};

class RegistryFailureTest : public ::testing::TestWithParam<RetypeCase> {};

TEST_P(RegistryFailureTest, MakesOfTheStoredValueWhatTheFaultSays) {
    card::RegistryFault f;
    f.failure = GetParam().failure;
    f.length = 12;
    EXPECT_EQ(card::apply_registry_failure(f, GetParam().stored), GetParam().answered);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RegistryFailureTest,
    ::testing::Values(
        RetypeCase{"MissingDword", hk::RegistryValue::dword(7), RegistryFailure::Missing,
                   std::nullopt},
        RetypeCase{"DwordAsItsText", hk::RegistryValue::dword(300), RegistryFailure::WrongType,
                   hk::RegistryValue::string("300")},
        RetypeCase{"TextAsADwordOfItsFirstBytes", hk::RegistryValue::string("AB"),
                   RegistryFailure::WrongType, hk::RegistryValue::dword(0x00420041)},
        RetypeCase{"ShortBinaryAsADwordPadded", hk::RegistryValue::binary({0x01, 0x02}),
                   RegistryFailure::WrongType, hk::RegistryValue::dword(0x0201)},
        RetypeCase{"DwordPaddedToTheLength", hk::RegistryValue::dword(0x11223344),
                   RegistryFailure::TooLong,
                   hk::RegistryValue::binary({0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0, 0, 0, 0},
                                             REG_DWORD)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KernelFaultTest, AValueNotStoredStaysMissingWhateverTheFault) {
    machine::apply_fault_plan(
        *card_,
        FaultPlan().add(registry("TunerMode", RegistryFailure::TooLong), FaultTrigger::always()));
    EXPECT_EQ(query(ClientFunction::Tuner, "TunerMode"), std::nullopt);
    const auto fired = machine::fired_faults(*card_);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].detail, "tuner \"TunerMode\" is not stored: answered missing");
}

TEST_F(KernelFaultTest, AClientsFaultLeavesTheOtherDevicesKeyAloneAndClearingGivesItBack) {
    machine::apply_fault_plan(
        *card_,
        FaultPlan().add(registry(std::nullopt, RegistryFailure::Missing, ClientFunction::Crossbar),
                        FaultTrigger::always()));
    EXPECT_TRUE(query(ClientFunction::Tuner, "TunerType").has_value());
    EXPECT_FALSE(query(ClientFunction::Crossbar, "TunerType").has_value());
    EXPECT_FALSE(query(ClientFunction::Crossbar, "Label").has_value());
    machine::clear_fault_plan(*card_);
    EXPECT_TRUE(query(ClientFunction::Crossbar, "TunerType").has_value());
}

// ---------------------------------------------------------------- allocations

PIRP allocate_irp() {
    return IoAllocateIrp(1, FALSE);
}

TEST_F(KernelFaultTest, TheSecondAndThirdIrpsAreRefusedAndRecordedAsFired) {
    card::PoolAllocationFault irps;
    irps.kind = hk::AllocationKind::Irp;
    machine::apply_fault_plan(*card_, FaultPlan().add(irps, FaultTrigger::nth(2, 2)));
    std::vector<bool> got;
    for (int i = 0; i < 5; ++i) {
        PIRP irp = allocate_irp();
        got.push_back(irp != nullptr);
        if (irp != nullptr)
            IoFreeIrp(irp);
    }
    EXPECT_EQ(got, (std::vector<bool>{true, false, false, true, true}));
    const auto fired = machine::fired_faults(*card_);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].occurrence, 2u);
    EXPECT_EQ(fired[1].occurrence, 3u);
    EXPECT_NE(fired[0].detail.find("IRP of"), std::string::npos) << fired[0].detail;
    EXPECT_NE(fired[0].detail.find("tag 'Irp ' refused"), std::string::npos) << fired[0].detail;
}

TEST_F(KernelFaultTest, ATagOrAnImageThatDoesNotMatchFailsNothing) {
    card::PoolAllocationFault tagged;
    tagged.tag = NT_MAKE_TAG('W', 'd', 'm', ' ');
    card::PoolAllocationFault imaged;
    imaged.image = "vandik";
    machine::apply_fault_plan(
        *card_,
        FaultPlan().add(tagged, FaultTrigger::always()).add(imaged, FaultTrigger::always()));
    PIRP irp = allocate_irp();
    EXPECT_NE(irp, nullptr);
    IoFreeIrp(irp);
    EXPECT_TRUE(machine::fired_faults(*card_).empty());
}

TEST_F(KernelFaultTest, ProbabilityDrawsNameTheAllocationsThatFail) {
    card::PoolAllocationFault irps;
    irps.kind = hk::AllocationKind::Irp;
    FaultPlan plan;
    plan.add(irps, FaultTrigger::random(0.3, 99));
    const std::vector<std::uint64_t> drawn = card::allocation_fault_occurrences(plan, 0);
    machine::apply_fault_plan(*card_, plan);
    std::vector<std::uint64_t> failed;
    for (std::uint64_t n = 1; n <= 60; ++n) {
        PIRP irp = allocate_irp();
        if (irp == nullptr)
            failed.push_back(n);
        else
            IoFreeIrp(irp);
    }
    std::vector<std::uint64_t> expected;
    for (std::uint64_t n : drawn)
        if (n <= 60)
            expected.push_back(n);
    EXPECT_EQ(failed, expected);
    EXPECT_GT(failed.size(), 5u);
    EXPECT_LT(failed.size(), 35u);
    std::vector<std::uint64_t> recorded;
    for (const card::FiredFault& f : machine::fired_faults(*card_))
        recorded.push_back(f.occurrence);
    EXPECT_EQ(recorded, failed);
}

TEST_F(KernelFaultTest, ArmingAPlanReplacesAllocationFaultsArmedBefore) {
    hk::fail_nth_allocation(1);
    machine::apply_fault_plan(*card_, FaultPlan());
    PIRP irp = allocate_irp();
    EXPECT_NE(irp, nullptr);
    IoFreeIrp(irp);
}

// ---------------------------------------------------------------- threads

VOID NTAPI ReturnAtOnce(PVOID) {}

NTSTATUS create_thread() {
    HANDLE handle = nullptr;
    const NTSTATUS status = PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr,
                                                 nullptr, ReturnAtOnce, nullptr);
    if (NT_SUCCESS(status)) {
        ZwClose(handle);
        LARGE_INTEGER interval;
        interval.QuadPart = -hk::kMillisecond; // lets it end
        KeDelayExecutionThread(KernelMode, FALSE, &interval);
    }
    return status;
}

TEST_F(KernelFaultTest, TheNextThreadCreationsFailForTheirCount) {
    machine::apply_fault_plan(
        *card_, FaultPlan().add(card::ThreadCreationFault{}, FaultTrigger::nth(1, 2)));
    EXPECT_EQ(create_thread(), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(create_thread(), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(create_thread(), STATUS_SUCCESS);
    EXPECT_EQ(hk::live_thread_count(), 1u);
}

TEST_F(KernelFaultTest, ClearingThePlanEndsThreadCreationFaults) {
    machine::apply_fault_plan(*card_,
                              FaultPlan().add(card::ThreadCreationFault{}, FaultTrigger::always()));
    EXPECT_EQ(create_thread(), STATUS_INSUFFICIENT_RESOURCES);
    machine::clear_fault_plan(*card_);
    EXPECT_EQ(create_thread(), STATUS_SUCCESS);
}

} // namespace
