// The trace keeps the newest records of each kind up to the card's limit (none
// at 0), counts every one it was given, and hands out what came after a mark.
#include "card/trace/trace_writers.h"

#include "tests/card_models/model_fixture.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using modeltest::BusClient;

// The tuner module's write address; nobody answers there on a bare card, so
// each write is one refused transaction of one access.
constexpr std::uint8_t kAbsent = 0xC2;

class TraceLimitTest : public modeltest::ModelTest {
  protected:
    void use_limit(std::size_t limit) {
        card::CardSettings settings;
        settings.trace_limit = limit;
        card_ = std::make_unique<card::Card>(settings);
        bus_ = std::make_unique<BusClient>(*card_);
    }
    // Transaction n carries the address byte n * 2 + 0x10.
    void write_transactions(int count) {
        for (int n = 0; n < count; ++n)
            bus_->write(static_cast<std::uint8_t>(0x10 + 2 * n), {});
    }
    std::vector<std::uint8_t> addresses() const {
        std::vector<std::uint8_t> out;
        for (const card::I2cTransactionRecord& t : card_->trace().transactions())
            out.push_back(t.address);
        return out;
    }
    std::unique_ptr<BusClient> bus_;
};

struct LimitCase {
    const char* name;
    std::size_t limit;
    std::vector<std::uint8_t> kept; // address bytes of the transactions kept
};

class TraceLimitCases : public TraceLimitTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TraceLimitCases, KeepsTheNewestAndCountsAll) {
    use_limit(GetParam().limit);
    write_transactions(5);
    const card::TraceRecorder& trace = card_->trace();
    EXPECT_EQ(addresses(), GetParam().kept);
    EXPECT_EQ(trace.transaction_count(), 5u);
    EXPECT_EQ(trace.access_count(), 5u);
    const std::size_t kept = GetParam().kept.size();
    // Five transactions, five accesses and ten claims, less what was kept.
    EXPECT_EQ(trace.dropped(), (5 - kept) * 2 + 10 - std::min<std::size_t>(10, GetParam().limit));
    EXPECT_EQ(trace.accesses().size(), kept);
    // A claim and a release per write.
    EXPECT_EQ(trace.claims().size(), std::min<std::size_t>(10, GetParam().limit));
    // The accesses kept are those of the transactions kept.
    for (const card::I2cAccessRecord& a : trace.accesses())
        EXPECT_TRUE(std::count(GetParam().kept.begin(), GetParam().kept.end(), a.data_in & 0xFF))
            << a.data_in;
}

INSTANTIATE_TEST_SUITE_P(Limits, TraceLimitCases,
                         ::testing::Values(LimitCase{"Off", 0, {}},
                                           LimitCase{"Three", 3, {0x14, 0x16, 0x18}},
                                           LimitCase{"Default",
                                                     card::TraceRecorder::kDefaultLimit,
                                                     {0x10, 0x12, 0x14, 0x16, 0x18}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraceLimitTest, TheDefaultKeepsAMillionOfEachKind) {
    EXPECT_EQ(card::CardSettings{}.trace_limit, 1'000'000u);
    EXPECT_EQ(card_->trace().limit(), 1'000'000u);
}

TEST_F(TraceLimitTest, LoweringTheLimitDropsTheOldestAtOnce) {
    use_limit(100);
    write_transactions(4);
    card::CardSettings settings = card_->settings();
    settings.trace_limit = 2;
    card_->set_settings(settings);
    EXPECT_EQ(addresses(), (std::vector<std::uint8_t>{0x14, 0x16}));
    EXPECT_EQ(card_->settings().trace_limit, 2u);
    write_transactions(1);
    EXPECT_EQ(addresses(), (std::vector<std::uint8_t>{0x16, 0x10}));
}

TEST_F(TraceLimitTest, SinceAMarkHandsOutOnlyWhatCameAfter) {
    use_limit(100);
    write_transactions(2);
    const std::uint64_t mark = card_->trace().last_seq();
    bus_->write(0x40, {});
    const auto after = card_->trace().transactions_since(mark);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].address, 0x40);
    EXPECT_GT(after[0].seq, mark);
    const auto accesses = card_->trace().accesses_since(mark);
    ASSERT_EQ(accesses.size(), 1u);
    EXPECT_EQ(accesses[0].transaction_seq, after[0].seq);
    EXPECT_EQ(card_->trace().transactions_since(0).size(), 3u);
    EXPECT_TRUE(card_->trace().transactions_since(card_->trace().last_seq()).empty());
}

// The visits in place see what transactions_since() hands out, and the visit
// of one device only its transactions (either direction), through the limit's
// drops and a clear.
struct DeviceVisitCase {
    const char* name;
    std::size_t limit;
    bool clear_first;
    std::vector<std::uint8_t> to_0x20; // address bytes seen for the device at 0x20/0x21
};

class DeviceVisitCases : public TraceLimitTest,
                         public ::testing::WithParamInterface<DeviceVisitCase> {};

TEST_P(DeviceVisitCases, SeeOnlyTheirDeviceAfterTheMark) {
    const DeviceVisitCase& c = GetParam();
    use_limit(c.limit);
    bus_->write(0x20, {});
    if (c.clear_first)
        card_->trace().clear();
    const std::uint64_t mark = card_->trace().last_transaction_seq();
    for (std::uint8_t address : {0x20, 0x40, 0x21, 0x42, 0x20})
        bus_->write(address, {});
    std::vector<std::uint8_t> seen;
    card_->trace().visit_transactions_to(
        0x20, mark, 0, [&](const card::I2cTransactionRecord& t) { seen.push_back(t.address); });
    EXPECT_EQ(seen, c.to_0x20);

    std::vector<std::uint64_t> visited;
    card_->trace().visit_transactions_since(
        mark, [&](const card::I2cTransactionRecord& t) { visited.push_back(t.seq); });
    std::vector<std::uint64_t> copied;
    for (const card::I2cTransactionRecord& t : card_->trace().transactions_since(mark))
        copied.push_back(t.seq);
    EXPECT_EQ(visited, copied);
}

INSTANTIATE_TEST_SUITE_P(
    Visits, DeviceVisitCases,
    ::testing::Values(DeviceVisitCase{"AllKept", 100, false, {0x20, 0x21, 0x20}},
                      DeviceVisitCase{"AfterAClear", 100, true, {0x20, 0x21, 0x20}},
                      DeviceVisitCase{"OldestDropped", 3, false, {0x21, 0x20}},
                      DeviceVisitCase{"NoneKept", 0, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A long run at a small limit, three devices in turn and a reader keeping a
// stretch for a while (the ring grows past the limit, then comes back): after
// every transaction each device's visit from every mark sees exactly what the
// kept transactions to it are, oldest first.
TEST_F(TraceLimitTest, DeviceVisitsMatchTheKeptTransactionsThroughALongRun) {
    use_limit(4);
    const std::uint8_t order[] = {0x20, 0x40, 0x21, 0x20, 0x60, 0x61, 0x41, 0x20};
    std::vector<std::uint64_t> marks{0};
    std::optional<card::TraceKeep> keep;
    for (int n = 0; n < 60; ++n) {
        if (n == 20)
            keep.emplace(card_->trace(), hk::now());
        if (n == 35)
            keep.reset();
        bus_->write(order[n % std::size(order)], {});
        marks.push_back(card_->trace().last_transaction_seq() - 1);
        const std::vector<card::I2cTransactionRecord> kept = card_->trace().transactions();
        for (std::uint8_t device : {0x20, 0x40, 0x60}) {
            for (std::uint64_t mark : marks) {
                std::vector<std::uint64_t> expected;
                for (const card::I2cTransactionRecord& t : kept)
                    if ((t.address >> 1) == (device >> 1) && t.seq > mark)
                        expected.push_back(t.seq);
                std::vector<std::uint64_t> seen;
                card_->trace().visit_transactions_to(
                    device, mark, 0,
                    [&](const card::I2cTransactionRecord& t) { seen.push_back(t.seq); });
                ASSERT_EQ(seen, expected) << "after " << n + 1 << " transactions, device "
                                          << int(device) << ", mark " << mark;
            }
        }
    }
    EXPECT_EQ(card_->trace().transactions().size(), 4u);
}

TEST_F(TraceLimitTest, ADeviceVisitStartsAtATime) {
    use_limit(100);
    card_->trace().clear();
    bus_->write(0x20, {});
    const hk::VirtualTime later = hk::now(); // after the first write's bus time
    bus_->write(0x20, {0x01});
    std::vector<hk::VirtualTime> times;
    card_->trace().visit_transactions_to(
        0x20, 0, later, [&](const card::I2cTransactionRecord& t) { times.push_back(t.time); });
    ASSERT_EQ(times.size(), 1u);
    EXPECT_GE(times[0], later);
}

// A reader that keeps the transactions from a time on finds them all, however
// many came past the limit; once it lets go the trace is back at its limit.
TEST_F(TraceLimitTest, AKeptStretchOutlivesTheLimit) {
    use_limit(2);
    write_transactions(3);
    std::optional<card::TraceKeep> keep;
    keep.emplace(card_->trace(), hk::now());
    const std::uint64_t mark = card_->trace().last_transaction_seq();
    write_transactions(5);
    std::vector<std::uint8_t> seen;
    card_->trace().visit_transactions_since(
        mark, [&](const card::I2cTransactionRecord& t) { seen.push_back(t.address); });
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{0x10, 0x12, 0x14, 0x16, 0x18}));
    keep->move_to(hk::now());
    write_transactions(1);
    EXPECT_EQ(addresses(), (std::vector<std::uint8_t>{0x18, 0x10}));
    keep.reset();
    write_transactions(2);
    EXPECT_EQ(addresses(), (std::vector<std::uint8_t>{0x10, 0x12}));
    EXPECT_EQ(card_->trace().transaction_count(), 11u);
}

TEST_F(TraceLimitTest, ClearStartsTheCountsAgain) {
    use_limit(100);
    write_transactions(3);
    card_->trace().clear();
    EXPECT_EQ(card_->trace().transaction_count(), 0u);
    EXPECT_EQ(card_->trace().access_count(), 0u);
    write_transactions(1);
    EXPECT_EQ(card_->trace().transaction_count(), 1u);
    EXPECT_EQ(addresses(), (std::vector<std::uint8_t>{0x10}));
}

// A transaction the limit dropped while it was open takes no more bytes; the
// next one is kept whole.
TEST_F(TraceLimitTest, ADroppedOpenTransactionTakesNoBytes) {
    using modeltest::kStandard;
    using modeltest::P;
    using modeltest::S;
    using modeltest::W;
    use_limit(1);
    const ULONG cookie = bus_->claim(kStandard);
    bus_->access(cookie, W, 0x20, S, kStandard);
    card_->trace().set_limit(0);
    EXPECT_TRUE(card_->trace().transactions().empty());
    card_->trace().set_limit(1);
    bus_->access(cookie, W, 0x05, 0, kStandard);
    bus_->access(cookie, W, 0x22, S, kStandard);
    bus_->access(cookie, W, 0x01, P, kStandard);
    bus_->release(cookie);
    const auto kept = card_->trace().transactions();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].address, 0x22);
    EXPECT_TRUE(kept[0].repeated_start);
    EXPECT_EQ(kept[0].bytes, (std::vector<std::uint8_t>{0x01}));
    EXPECT_EQ(kept[0].acks, (std::vector<bool>{false}));
    EXPECT_EQ(kept[0].end, card::TransactionEnd::Stop);
    EXPECT_EQ(card_->trace().transaction_count(), 2u);
}

// The acknowledges are kept as bytes but still read out as JSON booleans.
TEST(TraceRecorderBytes, AcksGoOutAsBooleans) {
    card::TraceRecorder trace;
    card::I2cTransactionRecord record;
    record.address = 0x30;
    const std::uint64_t seq = trace.begin_transaction(record);
    trace.append_byte(seq, 0x01, true, 5);
    trace.append_byte(seq, 0x02, false, 9);
    trace.end_transaction(seq, card::TransactionEnd::Stop, 10);

    const card::I2cTransactionRecord kept = trace.transactions().at(0);
    EXPECT_EQ(kept.acks, (std::vector<bool>{true, false}));
    EXPECT_FALSE(kept.acks == (std::vector<bool>{true, true}));
    EXPECT_FALSE(kept.acks == (std::vector<bool>{true}));

    std::ostringstream out;
    card::write_jsonl_trace(out, trace);
    const nlohmann::json line = nlohmann::json::parse(out.str());
    EXPECT_EQ(line["acks"], nlohmann::json::array({true, false}));
    EXPECT_EQ(line["bytes"], nlohmann::json::array({1, 2}));
    EXPECT_EQ(line["end_time"], 10);
    EXPECT_EQ(line["end"], "stop");
}

// Short transactions and long ones (a coefficient block, a long read) keep
// every byte and acknowledge in order, in the trace and in its copies.
TEST(TraceRecorderBytes, EveryLengthKeepsItsBytesAndAcksInOrder) {
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 40u}) {
        card::TraceRecorder trace;
        const std::uint64_t seq = trace.begin_transaction(card::I2cTransactionRecord{});
        std::vector<std::uint8_t> bytes;
        std::vector<bool> acks;
        for (std::size_t i = 0; i < length; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(0xA0 + i));
            acks.push_back(i % 3 != 1);
            trace.append_byte(seq, bytes.back(), acks.back(), static_cast<hk::VirtualTime>(i));
        }
        const card::I2cTransactionRecord kept = trace.transactions().at(0);
        const card::I2cTransactionRecord copy = kept;
        EXPECT_EQ(kept.bytes, bytes) << length << " bytes";
        EXPECT_EQ(kept.acks, acks) << length << " bytes";
        EXPECT_TRUE(copy.acks == kept.acks) << length << " bytes";
        EXPECT_EQ(std::vector<bool>(copy.acks.begin(), copy.acks.end()), acks)
            << length << " bytes";
        if (length > 0) {
            card::AckList other = kept.acks;
            other.push_back(true);
            EXPECT_FALSE(other == kept.acks) << length << " bytes";
        }
    }
}

} // namespace

// The bytes and the end of a transaction reach its record wherever the ring
// put it: the newest, an older one still open, one the ring moved when the
// limit changed or it grew for a reader, and none once it was dropped.
struct OpenRecordCase {
    const char* name;
    // Given the trace and the seq of transaction A (begun at time 0, address
    // 0x30), does what happens before A's byte 0x55 and its end.
    std::function<void(card::TraceRecorder&, std::uint64_t)> meanwhile;
    std::vector<std::uint8_t> addresses; // of the transactions kept, oldest first
    std::vector<std::vector<std::uint8_t>> bytes;
};

void PrintTo(const OpenRecordCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenRecordCases : public ::testing::TestWithParam<OpenRecordCase> {};

TEST_P(OpenRecordCases, BytesReachTheirTransaction) {
    card::TraceRecorder trace;
    trace.set_limit(4);
    card::I2cTransactionRecord a;
    a.address = 0x30;
    const std::uint64_t seq = trace.begin_transaction(a);
    GetParam().meanwhile(trace, seq);
    trace.append_byte(seq, 0x55, true, 20);
    trace.end_transaction(seq, card::TransactionEnd::Stop, 30);

    std::vector<std::uint8_t> addresses;
    std::vector<std::vector<std::uint8_t>> bytes;
    for (const card::I2cTransactionRecord& t : trace.transactions()) {
        addresses.push_back(t.address);
        bytes.emplace_back(t.bytes.data(), t.bytes.data() + t.bytes.size());
        if (t.address == 0x30) {
            EXPECT_EQ(t.end, card::TransactionEnd::Stop);
            EXPECT_EQ(t.end_time, 30);
        }
    }
    EXPECT_EQ(addresses, GetParam().addresses);
    EXPECT_EQ(bytes, GetParam().bytes);
}

card::I2cTransactionRecord transaction_at(std::uint8_t address, hk::VirtualTime time) {
    card::I2cTransactionRecord record;
    record.address = address;
    record.time = time;
    return record;
}

const OpenRecordCase kOpenRecordCases[] = {
    {"TheNewest", [](card::TraceRecorder&, std::uint64_t) {}, {0x30}, {{0x55}}},
    {"OlderThanAnOpenOne",
     [](card::TraceRecorder& trace, std::uint64_t) {
         const std::uint64_t b = trace.begin_transaction(transaction_at(0x32, 5));
         trace.append_byte(b, 0x66, true, 6);
     },
     {0x30, 0x32},
     {{0x55}, {0x66}}},
    {"MovedByANewLimit",
     [](card::TraceRecorder& trace, std::uint64_t) { trace.set_limit(100); },
     {0x30},
     {{0x55}}},
    {"MovedWhenTheRingGrewForAReader",
     [](card::TraceRecorder& trace, std::uint64_t seq) {
         trace.keep_from(0);
         for (std::uint8_t n = 0; n < 4; ++n)
             trace.begin_transaction(transaction_at(static_cast<std::uint8_t>(0x40 + 2 * n), 1));
         // A again, after the ring was rebuilt with more room.
         trace.append_byte(seq, 0x77, true, 7);
         trace.stop_keeping(0);
     },
     {0x30, 0x40, 0x42, 0x44, 0x46},
     {{0x77, 0x55}, {}, {}, {}, {}}},
    {"DroppedByTheLimit",
     [](card::TraceRecorder& trace, std::uint64_t) {
         for (std::uint8_t n = 0; n < 4; ++n)
             trace.begin_transaction(transaction_at(static_cast<std::uint8_t>(0x40 + 2 * n), 1));
     },
     {0x40, 0x42, 0x44, 0x46},
     {{}, {}, {}, {}}},
    {"DroppedByAClear",
     [](card::TraceRecorder& trace, std::uint64_t) {
         trace.clear();
         trace.begin_transaction(transaction_at(0x48, 2));
     },
     {0x48},
     {{}}},
};

INSTANTIATE_TEST_SUITE_P(Slots, OpenRecordCases, ::testing::ValuesIn(kOpenRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// Everything a transaction's record says, for comparing two records whole.
std::string describe(const card::I2cTransactionRecord& t) {
    std::ostringstream out;
    out << t.seq << ' ' << t.time << ' ' << t.end_time << ' ' << t.client << " rs"
        << t.repeated_start << ' ' << int(t.address) << " r" << t.read << " a" << t.address_acked
        << " [" << t.device << "] end" << int(t.end) << " bytes";
    for (std::uint8_t b : t.bytes)
        out << ' ' << int(b);
    out << " acks";
    for (bool a : t.acks)
        out << ' ' << a;
    return out.str();
}

// One transaction as the bus records it, from its start to its end.
struct Recorded {
    card::TransactionStart start;
    std::size_t bytes;
    std::optional<card::TransactionEnd> end; // none: left open
};

void record(card::TraceRecorder& trace, const Recorded& r) {
    const std::uint64_t seq = trace.begin_transaction(r.start);
    for (std::size_t i = 0; i < r.bytes; ++i)
        trace.append_byte(seq, static_cast<std::uint8_t>(0x80 + i), i % 2 == 0,
                          r.start.end_time + static_cast<hk::VirtualTime>(i + 1));
    if (r.end)
        trace.end_transaction(seq, *r.end, r.start.end_time + 100);
}

card::TransactionStart start_of(hk::VirtualTime time, const char* client, bool repeated,
                                std::uint8_t address, bool acked, const char* device) {
    card::TransactionStart s;
    s.time = time;
    s.end_time = time + 3;
    s.client = client;
    s.repeated_start = repeated;
    s.address = address;
    s.read = (address & 1) != 0;
    s.address_acked = acked;
    s.device = device;
    return s;
}

} // namespace

// At its limit the trace writes each new record over the oldest one's slot.
// What it keeps must be what a trace with room for everything keeps of the
// same transactions, with nothing left over from the record written over: its
// long list of bytes, its device, its flags, its end. The visits by device see
// the records where they now are.
TEST(TraceRecorderSlots, ARecordWrittenOverKeepsNothingOfTheOld) {
    const std::vector<Recorded> run = {
        {start_of(10, "tuner", false, 0x14, true, "demodulator"), 20, card::TransactionEnd::Stop},
        {start_of(20, "crossbar", true, 0x15, true, "demodulator"), 17,
         card::TransactionEnd::RepeatedStart},
        {start_of(30, "tuner", false, 0xC2, false, ""), 1, std::nullopt},
        {start_of(40, "tuner", false, 0x14, true, "demodulator"), 0,
         card::TransactionEnd::Released},
        {start_of(50, "tuner", true, 0x43, false, ""), 2, card::TransactionEnd::Stop},
    };
    for (std::size_t limit : {1u, 2u, 3u}) {
        card::TraceRecorder small;
        small.set_limit(limit);
        card::TraceRecorder whole;
        for (const Recorded& r : run) {
            record(small, r);
            record(whole, r);
        }
        const std::vector<card::I2cTransactionRecord> all = whole.transactions();
        std::vector<std::string> expected;
        for (std::size_t i = all.size() - limit; i < all.size(); ++i)
            expected.push_back(describe(all[i]));
        std::vector<std::string> kept;
        for (const card::I2cTransactionRecord& t : small.transactions())
            kept.push_back(describe(t));
        EXPECT_EQ(kept, expected) << "limit " << limit;
        EXPECT_EQ(small.dropped(), run.size() - limit) << "limit " << limit;

        for (std::uint8_t address : {0x14, 0xC2, 0x42}) {
            std::vector<std::string> seen;
            small.visit_transactions_to(address, 0, 0, [&](const card::I2cTransactionRecord& t) {
                seen.push_back(describe(t));
            });
            std::vector<std::string> wanted;
            for (std::size_t i = all.size() - limit; i < all.size(); ++i)
                if ((all[i].address & 0xFE) == address)
                    wanted.push_back(describe(all[i]));
            EXPECT_EQ(seen, wanted) << "limit " << limit << " address " << int(address);
        }
    }
}
