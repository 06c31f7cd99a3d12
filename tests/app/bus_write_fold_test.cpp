// The writes to one address read a little at a time, as a tune reads the PLL
// writes across its wait for lock: at every look the fold gives what reading
// the whole stretch at once gives, a write still going included, and the
// trace need keep only what the fold has not read yet.
#include "app/tvcard/commands/bus_writes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace tvcard {
namespace {

constexpr std::uint8_t kTunerModule = 0xC2;
constexpr std::uint8_t kDemodulator = 0x14;

// One transaction on the bus: address byte as sent, its bytes and their
// acknowledges, when it began.
struct BusTransfer {
    std::uint8_t address;
    std::vector<std::uint8_t> bytes;
    hk::VirtualTime time;
    bool acked = true;
};

// PLL writes (one refused at a byte) and a read of the tuner's status, among
// the demodulator's traffic.
const std::vector<BusTransfer> kPllTraffic = {
    {kTunerModule, {0x06, 0xB0, 0xCE, 0xA3}, 100},
    {kDemodulator, {0x5E}, 110},
    {kTunerModule | 1, {0x40}, 120},
    {kDemodulator, {0x57, 0x38}, 130},
    {kTunerModule, {0x06, 0xB0, 0x8E, 0xA3}, 140, false},
    {kDemodulator, {0xD4}, 150},
    {kDemodulator, {0x5E}, 160},
    {kTunerModule, {0x06, 0xB0, 0x8E, 0xA3}, 170},
    {kDemodulator, {0xD4}, 180},
};

// Records a transfer a byte at a time; `each(now)` is called after its
// start, after each byte and after its end.
template <typename Each>
void record_transfer(card::TraceRecorder& trace, const BusTransfer& transfer, Each each) {
    card::I2cTransactionRecord t;
    t.time = transfer.time;
    t.address = transfer.address;
    t.read = (transfer.address & 1) != 0;
    t.address_acked = true;
    const std::uint64_t seq = trace.begin_transaction(t);
    each(transfer.time);
    hk::VirtualTime at = transfer.time;
    for (std::size_t i = 0; i < transfer.bytes.size(); ++i) {
        const bool ack = transfer.acked || i + 1 < transfer.bytes.size();
        trace.append_byte(seq, transfer.bytes[i], ack, ++at);
        each(at);
    }
    trace.end_transaction(seq, card::TransactionEnd::Stop, ++at);
    each(at);
}

void expect_same_writes(const std::vector<BusWrite>& got, const std::vector<BusWrite>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].time, want[i].time);
        EXPECT_EQ(got[i].address, want[i].address);
        EXPECT_EQ(got[i].bytes, want[i].bytes);
        EXPECT_EQ(got[i].acknowledged, want[i].acknowledged);
    }
}

TEST(BusWriteFold, EveryLookGivesWhatTheWholeStretchGives) {
    // From the start, and from a mark after the first write: that one is not read.
    for (const bool from_start : {true, false}) {
        SCOPED_TRACE(from_start ? "from the start" : "from a mark");
        card::TraceRecorder trace;
        std::uint64_t mark = 0;
        std::optional<BusWriteFold> fold;
        if (from_start)
            fold.emplace(trace, kTunerModule, mark, 0);
        for (const BusTransfer& transfer : kPllTraffic) {
            record_transfer(trace, transfer, [&](hk::VirtualTime now) {
                if (fold)
                    expect_same_writes(fold->look(now), writes_to(trace, kTunerModule, mark));
            });
            if (!fold) {
                mark = trace.last_transaction_seq();
                fold.emplace(trace, kTunerModule, mark, transfer.time);
            }
        }
        const std::vector<BusWrite> all = fold->look(200);
        ASSERT_EQ(all.size(), from_start ? 3u : 2u);
        EXPECT_FALSE(all[all.size() - 2].acknowledged) << "the refused byte";
        EXPECT_TRUE(all.back().acknowledged);
        EXPECT_EQ(all.back().bytes, (std::vector<std::uint8_t>{0x06, 0xB0, 0x8E, 0xA3}));
    }
}

TEST(BusWriteFold, WhatWasReadNeedNotStayInTheTrace) {
    // A ring of two transactions, looked at between transfers as a wait
    // does: every write is still there at the end, though the trace let go.
    card::TraceRecorder trace;
    trace.set_limit(2);
    BusWriteFold fold(trace, kTunerModule, 0, 0);
    for (const BusTransfer& transfer : kPllTraffic)
        record_transfer(trace, transfer, [&](hk::VirtualTime now) { fold.fold(now); });
    const std::vector<BusWrite> all = fold.look(200);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].time, 100);
    EXPECT_EQ(all[1].time, 140);
    EXPECT_EQ(all[2].time, 170);
    EXPECT_EQ(trace.transactions().size(), 2u) << "the fold held the ring past its limit";
    EXPECT_EQ(writes_to(trace, kTunerModule, 0).size(), 1u) << "the trace alone lost the others";
}

} // namespace
} // namespace tvcard
