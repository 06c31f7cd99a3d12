// The demodulator's accesses read a little at a time: at every look the fold
// gives what reading the whole stretch at once gives, a transaction still
// going included, and it keeps what it has not read yet while the trace's
// limit lets older records go.
#include "app/tvcard/commands/demod_reading.h"

#include "card/chips/demod_chip_registers.h"
#include "platform/kernel/hk_core.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tvcard {
namespace {

// One transaction on the bus: address byte as sent, its bytes, when it began.
struct Transfer {
    std::uint8_t address;
    std::vector<std::uint8_t> bytes;
    hk::VirtualTime time;
};

constexpr std::uint8_t kWrite = card::kDemodAddress;
constexpr std::uint8_t kRead = card::kDemodAddress | 1;
constexpr std::uint8_t kTuner = 0xC2;

// A lock read saying locked, a quality latch, two error reads, a read of
// the QAM lock saying unlocked, with another device's traffic between.
const std::vector<Transfer> kTransfers = {
    {kWrite, {card::demod_reg::kVsbLock}, 100},
    {kRead, {0x00}, 110},
    {kTuner, {0x06, 0xB0}, 120},
    {kWrite, {card::demod_reg::kVsbLock}, 130},
    {kRead, {card::kVsbLockBits}, 140},
    {kWrite, {card::demod_reg::kQualitySelect, card::kQualityLatchCommand}, 150},
    {kWrite, {card::demod_reg::kErrorCount}, 160},
    {kRead, {7}, 170},
    {kWrite, {card::demod_reg::kErrorCount}, 180},
    {kRead, {5}, 190},
    {kWrite, {card::demod_reg::kQamLock}, 200},
    {kRead, {0x00}, 210},
};

void expect_same(const DemodBusView& got, const DemodBusView& want, const char* when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(got.lock_reports.size(), want.lock_reports.size());
    for (std::size_t i = 0; i < got.lock_reports.size(); ++i) {
        EXPECT_EQ(got.lock_reports[i].time, want.lock_reports[i].time);
        EXPECT_EQ(got.lock_reports[i].locked, want.lock_reports[i].locked);
    }
    EXPECT_EQ(got.errors_read, want.errors_read);
    EXPECT_EQ(got.first_quality_latch, want.first_quality_latch);
    EXPECT_EQ(got.accesses, want.accesses);
}

// Records a transfer a byte at a time; `each` is called after its start,
// after each byte and after its end.
template <typename Each>
void record(card::TraceRecorder& trace, const Transfer& transfer, Each each) {
    card::I2cTransactionRecord t;
    t.time = transfer.time;
    t.address = transfer.address;
    t.read = (transfer.address & 1) != 0;
    t.address_acked = true;
    const std::uint64_t seq = trace.begin_transaction(t);
    each();
    hk::VirtualTime at = transfer.time;
    for (std::uint8_t byte : transfer.bytes) {
        trace.append_byte(seq, byte, true, ++at);
        each();
    }
    trace.end_transaction(seq, card::TransactionEnd::Stop, ++at);
    each();
}

TEST(DemodBusFold, EveryLookGivesWhatTheWholeStretchGives) {
    // From the start, then from a mark after the first transaction and a
    // time after the second: neither of those is read.
    for (const hk::VirtualTime from : {hk::VirtualTime(0), hk::VirtualTime(115)}) {
        card::TraceRecorder trace;
        std::uint64_t mark = 0;
        std::optional<DemodBusFold> fold;
        if (from == 0)
            fold.emplace(trace, mark, from);
        for (std::size_t i = 0; i < kTransfers.size(); ++i) {
            record(trace, kTransfers[i], [&] {
                if (fold)
                    expect_same(fold->look(), demod_bus_view(trace, mark, from), "mid-way");
            });
            if (!fold) {
                mark = trace.last_transaction_seq();
                fold.emplace(trace, mark, from);
            }
        }
        const DemodBusView all = fold->look();
        expect_same(all, demod_bus_view(trace, mark, from), "at the end");
        EXPECT_EQ(all.errors_read, 12u);
        EXPECT_EQ(all.first_quality_latch, std::optional<hk::VirtualTime>(150));
        EXPECT_EQ(first_lock_report(all), std::optional<hk::VirtualTime>(140));
        EXPECT_EQ(all.lock_reports.size(), from == 0 ? 3u : 2u);
    }
}

TEST(DemodBusFold, WhatWasFoldedInNeedNotStayInTheTrace) {
    // A ring of two transactions: between looks the trace lets go of what
    // the fold has read, and the sums still count everything.
    card::TraceRecorder trace;
    trace.set_limit(2);
    DemodBusFold fold(trace, 0, 0);
    for (const Transfer& transfer : kTransfers)
        record(trace, transfer, [&] { fold.look(); });
    const DemodBusView all = fold.look();
    EXPECT_EQ(all.errors_read, 12u);
    EXPECT_EQ(all.lock_reports.size(), 3u);
    EXPECT_EQ(first_lock_report(all), std::optional<hk::VirtualTime>(140));
    EXPECT_EQ(demod_bus_view(trace, 0, 0).errors_read, 0u) << "the ring kept more than two";
}

} // namespace
} // namespace tvcard
