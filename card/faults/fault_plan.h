// Fault plans: what fails on the card and in the kernel, and when, so that
// every failure path of the drivers can be reached on purpose and the same run
// repeats byte for byte.
//
// A plan is a list of faults. Each fault names one kind of event (an i2cOpen,
// a byte on the I2C bus, a query-interface request, a pool allocation ...),
// optionally narrowed (one client, one device address, one value name, one
// tag), and a trigger that says which of the matching events fail:
// - by occurrence: the `at`-th matching event (1 = the first after the plan
//   was armed) and the `count` - 1 after it; count 0 means every one from `at` on;
// - by probability: each matching event fails with probability p, drawn from
//   a generator of our own with a fixed seed (the same seed, the same events);
//   `count` then limits the failures (0: no limit).
//
// Each kind is described once, in the table of fault_kinds.h: its name and
// members in plans, how it is read and written, its description, its checks
// and where it is armed.
//
// Plans are built in code (tests) or read from JSON (fault_plan_json.h), and
// armed with apply_fault_plan (fault_plan_apply.h), which also keeps the record
// of the faults that fired.
#pragma once

#include "card/card_settings.h"
#include "card/trace/trace_records.h"

#include "platform/kernel/pool/pool.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace card {

// The result (or Status) an injected bus failure gives when the plan names no
// code of its own: a value none of the capture driver's real answers carries
// (capture_status.h), so a trace shows the failure was injected.
inline constexpr ULONG kInjectedFaultCode = 0xFA;

// Seed of probability triggers that name none.
inline constexpr std::uint64_t kDefaultFaultSeed = 0x5EED0F1A;

struct FaultTrigger {
    // Occurrence form: the first failing occurrence, from 1.
    std::uint64_t at = 1;
    // Failures in a row (occurrence form) or at most (probability form); 0: no end.
    std::uint64_t count = 1;
    // Set: the probability form, 0 < p <= 1.
    std::optional<double> probability;
    // Probability form only; the plan's seed when unset.
    std::optional<std::uint64_t> seed;

    // The `at`-th matching occurrence and the `count` - 1 after it.
    static FaultTrigger nth(std::uint64_t at, std::uint64_t count = 1);
    // Every matching occurrence.
    static FaultTrigger always();
    // Each matching occurrence with probability p, at most `limit` times (0: no limit).
    static FaultTrigger random(double p, std::uint64_t seed, std::uint64_t limit = 0);

    bool operator==(const FaultTrigger&) const = default;
};

// How a failed open looks to the driver.
enum class OpenFailure {
    Refused,    // i2cOpen/gpioOpen returns the code
    Status,     // returns 0 with the code in Status; a claim grants nothing (Cookie 0)
    ZeroCookie, // a claim is granted (0, Status 0) with Cookie 0, and held until a
                // release names cookie 0; the code is not used. Claims only.
};

// i2cOpen or gpioOpen with open 1 (a claim), or with `release` open 0. A
// failing release still ends the claim (a capture driver that kept the bus
// after saying no would hold it for good): it only answers as failed.
struct BusOpenFault {
    ClaimBus bus = ClaimBus::I2c;
    OpenFailure failure = OpenFailure::Refused;
    ULONG code = kInjectedFaultCode;
    std::optional<ClientFunction> client;
    bool release = false;
    bool operator==(const BusOpenFault&) const = default;
};

// Which byte of an I2C transaction goes unacknowledged.
enum class I2cByte : int {
    Address,  // the address byte of any transaction, read or write
    Register, // the first byte after the address of a write transaction (a
              // register-addressed chip's register number)
    Data,     // any later byte of a write transaction
};

// A byte the addressed device does not acknowledge: i2cAccess fails. The
// device does not see the byte (nor, for the address, the transaction).
struct I2cNoAckFault {
    I2cByte byte = I2cByte::Address;
    std::optional<std::uint8_t> device; // write-form address (bit 0 clear); any when unset
    std::optional<ClientFunction> client;
    bool operator==(const I2cNoAckFault&) const = default;
};

// A gpioAccess command that fails: it returns the code and changes nothing
// (no pin opened, no line moved, no value read).
struct GpioAccessFault {
    GpioOperation operation = GpioOperation::Write; // OpenPins, Write or Read
    ULONG code = kInjectedFaultCode;
    std::optional<ClientFunction> client;
    bool operator==(const GpioAccessFault&) const = default;
};

// A query-interface request answered otherwise than the card's settings say.
struct QueryFault {
    QueryKind interface = QueryKind::I2cInterface; // I2cInterface, GpioInterface or VideoCommand
    AnswerMode mode = AnswerMode::EmptyRecord;     // any but Synchronous
    hk::VirtualTime pending_delay = 0;             // Pending only
    std::optional<ClientFunction> client;
    bool operator==(const QueryFault&) const = default;
};

// Pool or IRP allocations (ExAllocatePoolWithTag, IoAllocateIrp) refused by
// the host kernel, narrowed by what was asked for, its tag and the image.
struct PoolAllocationFault {
    std::optional<hk::AllocationKind> kind; // any when unset
    std::optional<ULONG> tag;
    std::optional<std::string> image; // "plimtor", "vandik"
    bool operator==(const PoolAllocationFault&) const = default;
};

// PsCreateSystemThread fails with STATUS_INSUFFICIENT_RESOURCES. The kernel
// counts these from the plan's arming only, so the trigger must be the
// occurrence form with `at` 1.
struct ThreadCreationFault {
    bool operator==(const ThreadCreationFault&) const = default;
};

enum class RegistryFailure {
    Missing,   // the query finds no value
    WrongType, // a REG_DWORD answers as REG_SZ holding its decimal text; any other
               // type answers as REG_DWORD of its first four bytes
    TooLong,   // the data padded with zero bytes to `length` bytes
};

// The longest value a TooLong fault makes, so a plan cannot exhaust memory.
inline constexpr std::size_t kMaxTooLongBytes = 1u << 20;

// A registry value of a card device's "DriverData" key, as ZwQueryValueKey
// answers it. A value the registry does not hold stays missing whatever the
// failure (there is nothing to retype or lengthen).
struct RegistryFault {
    std::optional<std::string> value; // value name (without case); every value when unset
    RegistryFailure failure = RegistryFailure::Missing;
    std::size_t length = 64; // TooLong only: far beyond the drivers' 10-byte reads
    std::optional<ClientFunction> client;
    bool operator==(const RegistryFault&) const = default;
};

// StreamClassRegisterFilterWithNoKSPins fails with `status` and records
// nothing. Like thread creations, these count from the arming only (`at` 1).
struct FilterRegistrationFault {
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    bool operator==(const FilterRegistrationFault&) const = default;
};

using FaultSite =
    std::variant<BusOpenFault, I2cNoAckFault, GpioAccessFault, QueryFault, PoolAllocationFault,
                 ThreadCreationFault, RegistryFault, FilterRegistrationFault>;

struct Fault {
    FaultSite what;
    FaultTrigger when;
    bool operator==(const Fault&) const = default;
};

struct FaultPlan {
    std::vector<Fault> faults;
    // Seed of the probability triggers that name none; each fault draws from
    // a generator of its own, so adding a fault does not move the others.
    std::uint64_t seed = kDefaultFaultSeed;

    FaultPlan& add(FaultSite what, FaultTrigger when = {});
    bool empty() const { return faults.empty(); }
    bool operator==(const FaultPlan&) const = default;
};

// The kind's name as plans write it ("i2c_open", "i2c_nack", "registry" ...).
std::string fault_kind_name(const FaultSite& what);
// One line for reports: "i2c_nack address of 0xC2 at 2", "registry TunerType
// missing every time", "allocation irp of plimtor with p=0.25 (seed 7)".
std::string describe_fault(const Fault& fault);

// Why a plan cannot be armed as it stands (a probability outside (0, 1], a
// thread or filter fault not at the next occurrence ...), naming the fault by
// its index; empty when it can.
std::optional<std::string> fault_plan_problem(const FaultPlan& plan);

// One fault that fired.
struct FiredFault {
    std::size_t fault = 0;        // index in the plan
    std::string description;      // describe_fault of it
    std::uint64_t occurrence = 0; // the matching occurrence that failed, from 1
    hk::VirtualTime time = 0;
    std::string detail; // what failed: "tuner i2cOpen refused, result 0xFA", ...
};

} // namespace card
