// i2cOpen: one claim of the bus at a time under a non-zero cookie, refused to
// every other open while it is held (the other client's only after waiting
// for the bus up to the card's claim wait), released only by its own cookie.
#include "card_fixture.h"

#include "card/faults/fault_plan_apply.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using card::ClientFunction;
using cardtest::CardTest;

class I2cClaimTest : public CardTest {
  protected:
    ULONG open(PDEVICE_OBJECT device, ULONG open_value, I2CAccessBlock& block) {
        block.ClockRate = 100000;
        return i2c_.i2cOpen(device, open_value, &block);
    }

    I2CInterfaceRecord i2c_ = i2c_interface();
};

TEST_F(I2cClaimTest, GrantsOneClaimAndRefusesEveryOtherOpenWhileHeld) {
    I2CAccessBlock tuner{};
    EXPECT_EQ(open(card_->tuner_device(), 1, tuner), 0u);
    EXPECT_EQ(tuner.Status, 0u);
    EXPECT_NE(tuner.Cookie, 0u);
    EXPECT_TRUE(card_->i2c_claimed());

    // Refused with the call itself succeeding: the answer is "busy" in Status.
    // The holder's own second claim is refused at once, the other client's
    // once the claim wait is over.
    const struct {
        PDEVICE_OBJECT device;
        hk::VirtualTime waited;
    } others[] = {{card_->tuner_device(), 0}, {card_->crossbar_device(), 50 * hk::kMillisecond}};
    for (const auto& other : others) {
        const hk::VirtualTime before = hk::now();
        I2CAccessBlock second{};
        EXPECT_EQ(open(other.device, 1, second), 0u);
        EXPECT_EQ(second.Status, card::kCaptureBusy);
        EXPECT_EQ(second.Cookie, 0u);
        EXPECT_EQ(hk::now() - before, other.waited);
    }
}

// The other client's claim is held until the bus is released, and granted then.
TEST_F(I2cClaimTest, AClaimWaitsForTheOtherClientsRelease) {
    I2CAccessBlock tuner{};
    ASSERT_EQ(open(card_->tuner_device(), 1, tuner), 0u);
    hk::SimThread releaser("tuner", [&] {
        LARGE_INTEGER interval;
        interval.QuadPart = -20 * hk::kMillisecond;
        KeDelayExecutionThread(KernelMode, FALSE, &interval);
        I2CAccessBlock release{};
        release.Cookie = tuner.Cookie;
        open(card_->tuner_device(), 0, release);
    });
    const hk::VirtualTime before = hk::now();
    I2CAccessBlock crossbar{};
    EXPECT_EQ(open(card_->crossbar_device(), 1, crossbar), 0u);
    EXPECT_EQ(crossbar.Status, 0u);
    EXPECT_NE(crossbar.Cookie, 0u);
    EXPECT_EQ(hk::now() - before, 20 * hk::kMillisecond);
    releaser.join();
}

// Two claims waiting at once: each release hands the bus on, so the second
// waiter gets it at the first one's release, not at the end of its wait.
TEST_F(I2cClaimTest, WaitingClaimsGetTheBusInTurn) {
    I2CAccessBlock tuner{};
    ASSERT_EQ(open(card_->tuner_device(), 1, tuner), 0u);
    auto delay = [](hk::VirtualTime time) {
        LARGE_INTEGER interval;
        interval.QuadPart = -time;
        KeDelayExecutionThread(KernelMode, FALSE, &interval);
    };
    struct Claimant {
        ClientFunction client;
        PDEVICE_OBJECT device;
        ULONG status = 0xFFFF;
        hk::VirtualTime granted_at = -1;
    };
    Claimant claimants[] = {{ClientFunction::Crossbar, card_->crossbar_device()},
                            {ClientFunction::Tvcard, nullptr}};
    std::vector<std::unique_ptr<hk::SimThread>> threads;
    for (Claimant& c : claimants) {
        threads.push_back(std::make_unique<hk::SimThread>("claimant", [&, this] {
            I2CAccessBlock block{};
            block.ClockRate = 100000;
            card_->capture().i2c_open(c.client, 1, &block);
            c.status = block.Status;
            c.granted_at = hk::now();
            if (block.Status != 0)
                return;
            delay(5 * hk::kMillisecond);
            I2CAccessBlock release{};
            release.Cookie = block.Cookie;
            release.ClockRate = 100000;
            card_->capture().i2c_open(c.client, 0, &release);
        }));
    }
    const hk::VirtualTime start = hk::now();
    delay(10 * hk::kMillisecond);
    I2CAccessBlock release{};
    release.Cookie = tuner.Cookie;
    ASSERT_EQ(open(card_->tuner_device(), 0, release), 0u);
    for (auto& thread : threads)
        thread->join();
    std::vector<hk::VirtualTime> granted;
    for (const Claimant& c : claimants) {
        EXPECT_EQ(c.status, 0u) << card::client_name(c.client);
        granted.push_back(c.granted_at - start);
    }
    std::sort(granted.begin(), granted.end());
    EXPECT_EQ(granted,
              (std::vector<hk::VirtualTime>{10 * hk::kMillisecond, 15 * hk::kMillisecond}));
}

// The wait is a setting: 0 refuses at once, and a fault plan's refusal is
// given at once whatever the setting.
TEST_F(I2cClaimTest, WithoutAWaitOrUnderAFaultTheRefusalComesAtOnce) {
    I2CAccessBlock tuner{};
    ASSERT_EQ(open(card_->tuner_device(), 1, tuner), 0u);
    card::CardSettings settings = card_->settings();
    settings.i2c_claim_wait = 0;
    card_->set_settings(settings);
    hk::VirtualTime before = hk::now();
    I2CAccessBlock refused{};
    EXPECT_EQ(open(card_->crossbar_device(), 1, refused), 0u);
    EXPECT_EQ(refused.Status, card::kCaptureBusy);
    EXPECT_EQ(hk::now(), before);

    settings.i2c_claim_wait = 50 * hk::kMillisecond;
    card_->set_settings(settings);
    card::FaultPlan plan;
    card::BusOpenFault fault;
    fault.client = ClientFunction::Crossbar;
    plan.add(fault, card::FaultTrigger::always());
    card::apply_fault_plan(*card_, plan);
    I2CAccessBlock injected{};
    EXPECT_EQ(open(card_->crossbar_device(), 1, injected), card::kInjectedFaultCode);
    EXPECT_EQ(hk::now(), before);
    card::clear_fault_plan(*card_);
}

TEST_F(I2cClaimTest, ReleaseNeedsTheCookieOfTheClaimAndItsClient) {
    I2CAccessBlock tuner{};
    open(card_->tuner_device(), 1, tuner);

    I2CAccessBlock wrong{};
    wrong.Cookie = tuner.Cookie + 1;
    EXPECT_EQ(open(card_->tuner_device(), 0, wrong), card::kCaptureBadCookie);
    I2CAccessBlock foreign{};
    foreign.Cookie = tuner.Cookie;
    EXPECT_EQ(open(card_->crossbar_device(), 0, foreign), card::kCaptureBadCookie);
    EXPECT_TRUE(card_->i2c_claimed()) << "a refused release leaves the claim alone";

    I2CAccessBlock release{};
    release.Cookie = tuner.Cookie;
    EXPECT_EQ(open(card_->tuner_device(), 0, release), 0u);
    EXPECT_EQ(release.Status, 0u);
    EXPECT_FALSE(card_->i2c_claimed());

    // The next claim gets a new cookie; the old one names nothing now.
    I2CAccessBlock crossbar{};
    EXPECT_EQ(open(card_->crossbar_device(), 1, crossbar), 0u);
    EXPECT_EQ(crossbar.Status, 0u);
    EXPECT_NE(crossbar.Cookie, 0u);
    EXPECT_NE(crossbar.Cookie, tuner.Cookie);
    I2CAccessBlock stale{};
    stale.Cookie = tuner.Cookie;
    EXPECT_EQ(open(card_->tuner_device(), 0, stale), card::kCaptureBadCookie);
}

TEST_F(I2cClaimTest, AccessesNeedTheClaimsCookie) {
    card_->add_device<card::RegisterFileDevice>(0x14, "regs", 256);
    cardtest::Access address{I2C_COMMAND_WRITE, 0x14, I2C_FLAGS_START | I2C_FLAGS_ACK};
    EXPECT_EQ(access(i2c_, 0, address, 100000), card::kCaptureBadCookie) << "no claim";

    ULONG cookie = claim_i2c(i2c_);
    EXPECT_EQ(access(i2c_, cookie + 1, address, 100000), card::kCaptureBadCookie);
    I2CAccessBlock block{};
    block.Command = I2C_COMMAND_WRITE;
    block.Cookie = cookie;
    block.Data = 0x14;
    block.Flags = I2C_FLAGS_START;
    block.ClockRate = 100000;
    EXPECT_EQ(i2c_.i2cAccess(card_->crossbar_device(), &block), card::kCaptureBadCookie)
        << "a cookie is good only through the client that got it";

    EXPECT_TRUE(card_->trace().transactions().empty()) << "refused accesses reach no bus";
    EXPECT_EQ(hk::now(), 0) << "and take no bus time";
    EXPECT_EQ(access(i2c_, cookie, address, 100000), card::kCaptureOk);
    EXPECT_EQ(card_->trace().transactions().size(), 1u);
}

TEST_F(I2cClaimTest, MalformedCallsAreRefusedWithTheirReason) {
    I2CAccessBlock block{};
    EXPECT_EQ(open(card_->tuner_device(), 2, block), card::kCaptureBadCommand);
    EXPECT_FALSE(card_->i2c_claimed());
    EXPECT_EQ(i2c_.i2cOpen(card_->tuner_device(), 1, nullptr), card::kCaptureBadParameter);
    EXPECT_EQ(i2c_.i2cOpen(nullptr, 1, &block), card::kCaptureBadParameter);

    // A device object of another driver is not a client of this capture driver.
    PDRIVER_OBJECT other = hk::create_driver_object("other");
    PDEVICE_OBJECT stranger = hk::create_device_object(other, 16, 1, "stranger");
    EXPECT_EQ(open(stranger, 1, block), card::kCaptureBadParameter);
    hk::delete_device_object(stranger);
    hk::delete_driver_object(other);

    ULONG cookie = claim_i2c(i2c_);
    EXPECT_EQ(access(i2c_, cookie, {7, 0x14, I2C_FLAGS_START}, 100000), card::kCaptureBadCommand);
    EXPECT_EQ(access(i2c_, cookie, {I2C_COMMAND_WRITE, 0x14, I2C_FLAGS_START}, 50000),
              card::kCaptureBadClockRate);
    EXPECT_TRUE(card_->trace().transactions().empty());
}

// The bus is worked at APC_LEVEL or below, like every operation that may take
// bus time: a claim or release above it stops the run even when it takes none.
TEST_F(I2cClaimTest, ClaimsAndReleasesAtApcLevelGoOnAndAboveItStopTheRun) {
    KIRQL old;
    KeRaiseIrql(APC_LEVEL, &old);
    ULONG cookie = claim_i2c(i2c_);
    EXPECT_EQ(release_i2c(i2c_, cookie), card::kCaptureOk);
    KeLowerIrql(old);
    EXPECT_EQ(hk::now(), 0);

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const kStop =
        "BUG CHECK: hk::spend_time on thread 'test': taking bus time at DISPATCH_LEVEL, above "
        "APC_LEVEL";
    const struct {
        const char* name;
        bool claim_first;
        bool leave_transaction_open;
    } cases[] = {
        {"claim", false, false},
        {"release", true, false},
        {"release that sends the stop", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto raised_open = [&] {
            ULONG held = 0;
            if (c.claim_first)
                held = claim_i2c(i2c_);
            if (c.leave_transaction_open)
                access(i2c_, held, {I2C_COMMAND_WRITE, 0xC2, I2C_FLAGS_START}, 100000);
            KIRQL before;
            KeRaiseIrql(DISPATCH_LEVEL, &before);
            I2CAccessBlock block{};
            block.Cookie = held;
            open(card_->tuner_device(), c.claim_first ? 0 : 1, block);
        };
        EXPECT_DEATH(raised_open(), kStop);
    }
}

TEST_F(I2cClaimTest, EveryOpenIsTraced) {
    ULONG cookie = claim_i2c(i2c_, 400000);
    I2CAccessBlock busy{};
    open(card_->crossbar_device(), 1, busy);
    release_i2c(i2c_, cookie);

    auto claims = card_->trace().claims();
    ASSERT_EQ(claims.size(), 3u);
    EXPECT_EQ(claims[0].client, "tuner");
    EXPECT_EQ(claims[0].open, 1u);
    EXPECT_EQ(claims[0].cookie, cookie);
    EXPECT_EQ(claims[0].clock_rate, 400000u);
    EXPECT_EQ(claims[0].status, 0u);
    EXPECT_EQ(claims[1].client, "crossbar");
    EXPECT_EQ(claims[1].status, card::kCaptureBusy);
    EXPECT_EQ(claims[2].open, 0u);
    EXPECT_EQ(claims[2].cookie, cookie);
    EXPECT_EQ(claims[2].result, 0u);
    EXPECT_LT(claims[0].seq, claims[1].seq);
    EXPECT_LT(claims[1].seq, claims[2].seq);
}

} // namespace
