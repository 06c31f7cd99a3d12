// Two clients on their own threads sharing the bus: the claim keeps their
// transactions whole, every byte reaches its chip in order, and in the
// deterministic mode the same scenario gives the same trace byte for byte.
#include "card/trace/trace_writers.h"

#include "card_fixture.h"

#include <sstream>

namespace {

using card::ClientFunction;
using cardtest::CardTest;

constexpr int kTransfers = 40;

void delay_ms(LONGLONG ms) {
    LARGE_INTEGER interval;
    interval.QuadPart = -ms * hk::kMillisecond;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

// One register write as the bus-access library sends it: claim (retrying a
// busy bus a millisecond later), address, register, data byte with stop, release.
void write_register(const I2CInterfaceRecord& i2c, PDEVICE_OBJECT device, UCHAR address, UCHAR reg,
                    UCHAR value) {
    I2CAccessBlock block{};
    for (;;) {
        block = {};
        block.ClockRate = 400000;
        ASSERT_EQ(i2c.i2cOpen(device, 1, &block), 0u);
        if (block.Status == 0)
            break;
        delay_ms(1);
    }
    const ULONG cookie = block.Cookie;
    const ULONG bytes[3][2] = {{address, 0x10}, {reg, 0x10}, {value, 0x12}};
    for (const auto& byte : bytes) {
        I2CAccessBlock access{};
        access.Command = I2C_COMMAND_WRITE;
        access.Cookie = cookie;
        access.Data = byte[0];
        access.Flags = byte[1];
        access.ClockRate = 400000;
        ASSERT_EQ(i2c.i2cAccess(device, &access), 0u);
    }
    I2CAccessBlock release{};
    release.Cookie = cookie;
    release.ClockRate = 100000;
    ASSERT_EQ(i2c.i2cOpen(device, 0, &release), 0u);
}

class SharedBusTest : public CardTest {
  protected:
    // The tuner's client writes registers 0.. of the chip at 0x14, the
    // crossbar's those of the chip at 0x80, at once.
    std::string run(hk::SchedulingMode mode) {
        card_.reset();
        hk::reset();
        hk::set_scheduling_mode(mode);
        card_ = std::make_unique<card::Card>();
        auto& demod = card_->add_device<card::RegisterFileDevice>(0x14, "demod", 256);
        auto& btsc = card_->add_device<card::RegisterFileDevice>(0x80, "btsc", 256);
        I2CInterfaceRecord tuner = i2c_interface(ClientFunction::Tuner);
        I2CInterfaceRecord crossbar = i2c_interface(ClientFunction::Crossbar);
        {
            hk::SimThread a("tuner requests", [&] {
                for (int i = 0; i < kTransfers; ++i)
                    write_register(tuner, card_->tuner_device(), 0x14, UCHAR(i), UCHAR(i + 1));
            });
            hk::SimThread b("crossbar requests", [&] {
                for (int i = 0; i < kTransfers; ++i)
                    write_register(crossbar, card_->crossbar_device(), 0x80, UCHAR(i),
                                   UCHAR(0x80 + i));
            });
            a.join();
            b.join();
        }
        for (int i = 0; i < kTransfers; ++i) {
            EXPECT_EQ(demod.reg(i), i + 1);
            EXPECT_EQ(btsc.reg(i), 0x80 + i);
        }
        check_transactions_whole();
        std::ostringstream text;
        card::write_text_trace(text, card_->trace());
        return text.str();
    }

    // Between a client's claim and its release only its own bytes are on the bus.
    void check_transactions_whole() {
        auto transactions = card_->trace().transactions();
        ASSERT_EQ(transactions.size(), 2u * kTransfers);
        int tuner_next = 0;
        int crossbar_next = 0;
        for (const auto& t : transactions) {
            const bool tuner = t.client == "tuner";
            EXPECT_EQ(t.address, tuner ? 0x14 : 0x80);
            int& next = tuner ? tuner_next : crossbar_next;
            ASSERT_EQ(t.bytes.size(), 2u);
            EXPECT_EQ(t.bytes[0], next) << "registers in order per client";
            EXPECT_EQ(t.end, card::TransactionEnd::Stop);
            ++next;
        }
        auto claims = card_->trace().claims();
        const card::ClaimRecord* holder = nullptr;
        for (const auto& c : claims) {
            if (c.bus != card::ClaimBus::I2c || c.status != 0 || c.result != 0)
                continue;
            if (c.open == 1) {
                EXPECT_EQ(holder, nullptr) << "two claims at once";
                holder = &c;
            } else {
                ASSERT_NE(holder, nullptr);
                EXPECT_EQ(holder->client, c.client);
                holder = nullptr;
            }
        }
    }
};

TEST_F(SharedBusTest, DeterministicModeGivesTheSameTraceEveryRun) {
    std::string first = run(hk::SchedulingMode::Deterministic);
    std::string second = run(hk::SchedulingMode::Deterministic);
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find("crossbar S W 80 A"), std::string::npos);
}

TEST_F(SharedBusTest, ParallelModeKeepsTransactionsWhole) {
    run(hk::SchedulingMode::Parallel);
    card_.reset(); // its answer threads and chips go while the mode is still parallel
    hk::set_scheduling_mode(hk::SchedulingMode::Deterministic);
}

} // namespace
