// The structured records the card keeps of everything that crossed it: bus
// claims and accesses as the drivers made them, the I2C transactions they became
// on the wire, GPIO operations and level changes, and query-interface requests.
// Every record carries its virtual time and a sequence number that orders all
// kinds together.
#pragma once

#include "platform/kernel/hk_core.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace card {

// A client's or a device's name in a record: a handle on one copy of the name
// kept for the whole run, so that the millions of records of a long trace
// neither copy nor compare strings. Reads and compares like a string.
class TraceName {
  public:
    TraceName() = default;
    // Names the bus knows ("tuner", "crossbar", the chips') cost nothing;
    // another name is copied once into the run's table of names.
    TraceName(std::string_view name);
    TraceName(const char* name) : TraceName(std::string_view(name)) {}
    TraceName(const std::string& name) : TraceName(std::string_view(name)) {}

    std::string_view view() const { return name_; }
    std::string str() const { return std::string(name_); }
    bool empty() const { return name_.empty(); }
    operator std::string_view() const { return name_; }
    operator std::string() const { return str(); }

    friend bool operator==(const TraceName& a, const TraceName& b) {
        return a.name_.data() == b.name_.data() || a.name_ == b.name_;
    }
    friend bool operator==(const TraceName& a, std::string_view b) { return a.name_ == b; }
    friend bool operator==(const TraceName& a, const char* b) { return a.name_ == b; }
    friend bool operator==(const TraceName& a, const std::string& b) { return a.name_ == b; }

    friend std::string operator+(const TraceName& a, std::string_view b) {
        return std::string(a.name_).append(b);
    }
    friend std::string operator+(const TraceName& a, const char* b) {
        return std::string(a.name_).append(b);
    }
    friend std::string operator+(const TraceName& a, const std::string& b) {
        return std::string(a.name_).append(b);
    }
    friend std::string operator+(std::string a, const TraceName& b) {
        return std::move(a.append(b.name_));
    }
    friend std::string operator+(const char* a, const TraceName& b) {
        return std::string(a).append(b.name_);
    }
    friend std::ostream& operator<<(std::ostream& out, const TraceName& name) {
        return out << name.name_;
    }

  private:
    std::string_view name_;
};

// i2cOpen and gpioOpen calls.
enum class ClaimBus { I2c, Gpio };

struct ClaimRecord {
    std::uint64_t seq = 0;
    hk::VirtualTime time = 0;
    TraceName client;
    ClaimBus bus = ClaimBus::I2c;
    ULONG open = 0;       // 1 claim, 0 release
    ULONG cookie = 0;     // granted (claim) or named (release)
    ULONG clock_rate = 0; // I2C only, as the block carried it
    ULONG result = 0;     // the operation's return value
    ULONG status = 0;     // the block's Status afterwards
};

// One i2cAccess call.
struct I2cAccessRecord {
    std::uint64_t seq = 0;
    hk::VirtualTime time = 0;     // when the access began
    hk::VirtualTime end_time = 0; // after its bus time
    TraceName client;
    ULONG command = 0;
    ULONG cookie = 0;
    ULONG data_in = 0;  // the Data word as the driver passed it
    ULONG data_out = 0; // the Data word as it went back (a read leaves the byte)
    ULONG flags = 0;
    ULONG clock_rate = 0;
    ULONG result = 0;
    // seq of the transaction the access went into, 0 when it reached none.
    std::uint64_t transaction_seq = 0;
};

// How an I2C transaction ended.
enum class TransactionEnd {
    Open,          // still going
    Stop,          // a stop condition asked for by an access
    RepeatedStart, // another start came before any stop
    Released,      // the client released the bus with the transaction open: the capture driver
                   // sent the stop
};

// A few bytes held in place, without an allocation; a longer list moves them
// all to the heap. The bytes and acknowledges of a register access fit in
// place, so the millions of transactions of a long trace allocate nothing.
template <std::size_t N>
class InPlaceBytes {
  public:
    static constexpr std::size_t kInPlace = N;

    // A byte more goes in place at the cost of a store; only the long lists
    // pay for the heap.
    void push_back(std::uint8_t byte) {
        if (size_ < N) {
            in_place_[size_++] = byte;
            return;
        }
        spill(byte);
    }
    // Empty again, and no longer on the heap: a record slot used again
    // keeps no memory of a long list it held before.
    void clear() {
        if (size_ > N)
            std::vector<std::uint8_t>().swap(spilled_);
        size_ = 0;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::uint8_t* data() const { return size_ <= N ? in_place_.data() : spilled_.data(); }

  private:
    [[gnu::noinline]] void spill(std::uint8_t byte) {
        if (size_ == N)
            spilled_.assign(in_place_.begin(), in_place_.end());
        spilled_.push_back(byte);
        ++size_;
    }

    std::uint32_t size_ = 0;
    std::array<std::uint8_t, N> in_place_{};
    std::vector<std::uint8_t> spilled_; // all of them, once there are more than N
};

// The acknowledge bits of a transaction's data bytes, one byte each: a long
// trace appends one per byte on the wire, and bytes append and copy cheaper
// than packed bits. Reads as a sequence of bools and compares with one.
class AckList {
  public:
    static constexpr std::size_t kInPlace = 16;
    using value_type = std::uint8_t;
    using const_iterator = const std::uint8_t*;
    using iterator = const_iterator;

    AckList() = default;
    AckList(std::initializer_list<bool> acks) {
        for (bool ack : acks)
            push_back(ack);
    }

    void push_back(bool ack) { bits_.push_back(ack ? 1 : 0); }
    void clear() { bits_.clear(); }
    std::size_t size() const { return bits_.size(); }
    bool empty() const { return bits_.empty(); }
    bool operator[](std::size_t i) const { return bits_.data()[i] != 0; }
    const_iterator begin() const { return bits_.data(); }
    const_iterator end() const { return bits_.data() + bits_.size(); }

    friend bool operator==(const AckList& a, const AckList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const AckList& a, const std::vector<bool>& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < b.size(); ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }

  private:
    InPlaceBytes<kInPlace> bits_;
};

// The data bytes of a transaction. Reads like a std::vector<std::uint8_t>,
// compares with one and turns into one.
class ByteList {
  public:
    static constexpr std::size_t kInPlace = 16;
    using value_type = std::uint8_t;
    using size_type = std::size_t;
    using const_iterator = const std::uint8_t*;
    using iterator = const_iterator;

    ByteList() = default;
    ByteList(std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t byte : bytes)
            push_back(byte);
    }
    ByteList(const std::vector<std::uint8_t>& bytes) { assign(bytes.begin(), bytes.end()); }
    template <typename Iterator>
    void assign(Iterator first, Iterator last) {
        *this = ByteList();
        for (; first != last; ++first)
            push_back(*first);
    }

    void push_back(std::uint8_t byte) { bytes_.push_back(byte); }
    void clear() { bytes_.clear(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::uint8_t operator[](std::size_t i) const { return data()[i]; }
    std::uint8_t at(std::size_t i) const {
        if (i >= size())
            throw std::out_of_range("ByteList::at");
        return data()[i];
    }
    std::uint8_t front() const { return data()[0]; }
    std::uint8_t back() const { return data()[size() - 1]; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }
    operator std::vector<std::uint8_t>() const { return {begin(), end()}; }

    friend bool operator==(const ByteList& a, const ByteList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const ByteList& a, const std::vector<std::uint8_t>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    InPlaceBytes<kInPlace> bytes_;
};

// One transaction on the wire: a start (or repeated start), the address byte,
// data bytes, and its end.
struct I2cTransactionRecord {
    std::uint64_t seq = 0;
    hk::VirtualTime time = 0;     // the start condition
    hk::VirtualTime end_time = 0; // the end of its last byte or stop
    TraceName client;
    bool repeated_start = false;
    std::uint8_t address = 0; // the address byte as sent: bit 0 set for a read
    bool read = false;
    bool address_acked = false;
    TraceName device; // the model that answered, "" when none did
    ByteList bytes;
    // Per data byte: for a write, whether the device acknowledged; for a read,
    // whether the capture driver (the master) acknowledged.
    AckList acks;
    TransactionEnd end = TransactionEnd::Open;
};

enum class GpioOperation { OpenPins, Write, Read, Unknown };

// "open pins", "write", "read" or "unknown": the name reports and JSON traces use.
const char* gpio_operation_name(GpioOperation operation);

// One gpioAccess call and what it did to the lines.
struct GpioRecord {
    std::uint64_t seq = 0;
    hk::VirtualTime time = 0;
    TraceName client;
    GpioOperation operation = GpioOperation::Write;
    ULONG cookie = 0;
    ULONG mask = 0;
    ULONG value = 0;         // written, or read back
    ULONG levels_before = 0; // all 32 lines
    ULONG levels_after = 0;
    ULONG result = 0;
};

enum class QueryKind { I2cInterface, GpioInterface, VideoCommand, Unknown };

// One query-interface request and its answer.
struct QueryRecord {
    std::uint64_t seq = 0;
    hk::VirtualTime time = 0;
    TraceName client;
    QueryKind kind = QueryKind::Unknown;
    USHORT size = 0;
    USHORT version = 0;
    std::string mode;      // the answer mode it got
    bool filled = false;   // the record's operations were filled in (not in an empty record)
    bool answered = false; // false while it is pending or never to be completed
    NTSTATUS status = 0;   // IoStatus.Status at completion
    ULONG command = 0;     // video command only
    ULONG value = 0;
};

} // namespace card
