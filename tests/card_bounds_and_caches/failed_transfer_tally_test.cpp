// The trace tallies the transactions a device did not acknowledge as they
// happen, so that a reader's count since its mark is exact whatever the limit
// lets go: transactions begun after the mark, each once, a read's own
// acknowledges not counted, one still open at the mark left out.
#include "card/trace/trace_recorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint8_t kDemodulator = 0x14;
constexpr std::uint8_t kTunerModule = 0xC2;

// One transaction: its address, whether that was acknowledged, and the
// acknowledges of the bytes that follow it.
struct Transfer {
    std::uint8_t address = kDemodulator;
    bool address_acked = true;
    std::vector<bool> acks;
};

std::uint64_t begin(card::TraceRecorder& trace, const Transfer& t) {
    card::I2cTransactionRecord record;
    record.address = t.address;
    record.read = (t.address & 1) != 0;
    record.address_acked = t.address_acked;
    return trace.begin_transaction(std::move(record));
}

void bytes(card::TraceRecorder& trace, std::uint64_t seq, const std::vector<bool>& acks) {
    for (bool ack : acks)
        trace.append_byte(seq, 0x5A, ack, 0);
}

void transfer(card::TraceRecorder& trace, const Transfer& t) {
    const std::uint64_t seq = begin(trace, t);
    bytes(trace, seq, t.acks);
    trace.end_transaction(seq, card::TransactionEnd::Stop, 0);
}

std::uint64_t failed_at(const card::FailedTransferTally::Since& since, std::uint8_t address) {
    return since.by_device[address >> 1];
}

struct TallyCase {
    const char* name;
    std::vector<Transfer> transfers;
    std::uint64_t demod = 0;
    std::uint64_t tuner = 0;
};

class FailedTransferTallyCases : public ::testing::TestWithParam<TallyCase> {};

// The same at every limit: a ring that keeps all, one that keeps one record,
// and none at all.
TEST_P(FailedTransferTallyCases, CountsEachFailedTransactionOnceAtAnyLimit) {
    for (std::size_t limit : {std::size_t(1'000), std::size_t(1), std::size_t(0)}) {
        card::TraceRecorder trace;
        trace.set_limit(limit);
        transfer(trace, {kDemodulator, false, {}}); // before the mark: never counted
        const std::uint64_t mark = trace.mark_failed_transfers();
        for (const Transfer& t : GetParam().transfers)
            transfer(trace, t);
        const card::FailedTransferTally::Since since = trace.failed_transfers_since(mark);
        EXPECT_EQ(failed_at(since, kDemodulator), GetParam().demod) << "limit " << limit;
        EXPECT_EQ(failed_at(since, kTunerModule), GetParam().tuner) << "limit " << limit;
        EXPECT_FALSE(since.uncertain);
        trace.unmark_failed_transfers(mark);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, FailedTransferTallyCases,
    ::testing::Values(
        TallyCase{"all_acknowledged",
                  {{kDemodulator, true, {true, true}}, {kTunerModule, true, {true}}},
                  0,
                  0},
        TallyCase{"address_refused", {{kTunerModule, false, {}}, {kTunerModule, false, {}}}, 0, 2},
        TallyCase{"data_byte_refused_twice_counts_once",
                  {{kDemodulator, true, {true, false, false}}},
                  1,
                  0},
        TallyCase{
            "read_ends_with_the_masters_nack", {{kDemodulator | 1, true, {true, false}}}, 0, 0},
        TallyCase{"refused_read_address", {{kDemodulator | 1, false, {}}}, 1, 0},
        TallyCase{
            "by_device",
            {{kDemodulator, true, {false}}, {kTunerModule, false, {}}, {kDemodulator, false, {}}},
            2,
            1}),
    [](const ::testing::TestParamInfo<TallyCase>& info) { return info.param.name; });

// A transaction open at the mark belongs to what came before, even when a
// byte after the mark fails it; an inner mark taken while it is open does
// not change what an outer one counts.
TEST(FailedTransferTally, ATransactionOpenAtTheMarkIsNotCounted) {
    card::TraceRecorder trace;
    trace.set_limit(4);
    const std::uint64_t outer = trace.mark_failed_transfers();
    const std::uint64_t open = begin(trace, {kDemodulator, true, {}});
    bytes(trace, open, {true});
    const std::uint64_t inner = trace.mark_failed_transfers();
    bytes(trace, open, {false}); // fails the open one, after the inner mark
    trace.end_transaction(open, card::TransactionEnd::Stop, 0);
    for (int i = 0; i < 10; ++i)
        transfer(trace, {kTunerModule, false, {}});

    EXPECT_EQ(failed_at(trace.failed_transfers_since(inner), kDemodulator), 0u);
    EXPECT_EQ(failed_at(trace.failed_transfers_since(inner), kTunerModule), 10u);
    EXPECT_EQ(failed_at(trace.failed_transfers_since(outer), kDemodulator), 1u);
    EXPECT_EQ(failed_at(trace.failed_transfers_since(outer), kTunerModule), 10u);
    trace.unmark_failed_transfers(inner);
    trace.unmark_failed_transfers(outer);
}

// A byte for a transaction that is neither the open one nor kept any more
// may have failed it: the count says it is a lower bound.
TEST(FailedTransferTally, AByteForATransactionNoLongerKeptMakesTheCountUncertain) {
    card::TraceRecorder trace;
    trace.set_limit(1);
    const std::uint64_t mark = trace.mark_failed_transfers();
    const std::uint64_t first = begin(trace, {kDemodulator, true, {}});
    transfer(trace, {kTunerModule, true, {true}}); // the limit lets the first go
    bytes(trace, first, {true});
    EXPECT_FALSE(trace.failed_transfers_since(mark).uncertain) << "an acknowledged byte";
    bytes(trace, first, {false});
    EXPECT_TRUE(trace.failed_transfers_since(mark).uncertain);
    trace.unmark_failed_transfers(mark);
}

// A kept transaction that is not the open one is judged by its record.
TEST(FailedTransferTally, AKeptOlderTransactionIsJudgedByItsRecord) {
    card::TraceRecorder trace;
    const std::uint64_t mark = trace.mark_failed_transfers();
    const std::uint64_t first = begin(trace, {kDemodulator, true, {}});
    transfer(trace, {kTunerModule, true, {true}});
    bytes(trace, first, {false, false});
    const card::FailedTransferTally::Since since = trace.failed_transfers_since(mark);
    EXPECT_EQ(failed_at(since, kDemodulator), 1u);
    EXPECT_FALSE(since.uncertain);
    trace.unmark_failed_transfers(mark);
}

} // namespace
