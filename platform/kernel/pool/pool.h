// The host kernel's pool: ExAllocatePoolWithTag / ExFreePool with tracking by
// tag and by owning image, failure injection and the verifier checks (paged
// pool at DISPATCH_LEVEL, double free, unknown pointers).
#pragma once

#include "platform/kernel/hk_core.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hk {

// New blocks are filled with this byte so that a driver relying on zeroed pool
// reads garbage, as it would on the platform. Freed blocks get the other one.
inline constexpr unsigned char kPoolFillByte = 0xA5;
inline constexpr unsigned char kPoolFreedByte = 0xDD;

// What a block was allocated as. IRPs live in the pool like everything else
// but are only freed with IoFreeIrp.
enum class AllocationKind { Pool, Irp };

// Tag of the kernel's own IRP blocks ("Irp ").
inline constexpr ULONG kIrpTag = NT_MAKE_TAG('I', 'r', 'p', ' ');

struct PoolAllocation {
    const void* address = nullptr;
    std::size_t size = 0;
    POOL_TYPE type = NonPagedPool;
    ULONG tag = 0;
    AllocationKind kind = AllocationKind::Pool;
    std::string image;        // the image whose code asked for the block
    std::string thread;       // the simulated thread that asked
    VirtualTime time = 0;     // virtual time of the allocation
    std::uint64_t serial = 0; // 1 for the first allocation after boot, and so on
};

// The four tag bytes in memory order ("Wdm "); unprintable bytes as '.'.
std::string tag_text(ULONG tag);

// Live blocks, oldest first: all of them, or those of one image.
std::vector<PoolAllocation> pool_live_allocations();
std::vector<PoolAllocation> pool_live_allocations(const std::string& image_name);
// One line per live block of the image, for unload reports:
// "plimtor: 32 bytes NonPagedPool tag 'Wdm ' at 1.250000 s on thread 'request'".
std::string pool_leak_report(const std::string& image_name);

// Totals since boot.
struct PoolCounters {
    std::uint64_t allocations = 0; // successful
    std::uint64_t frees = 0;
    std::uint64_t injected_failures = 0;
    std::size_t live_blocks = 0;
    std::size_t live_bytes = 0;
};
PoolCounters pool_counters();

// Allocation failure injection, the way low-resources simulation does it. A
// fault matches allocations by optional kind, tag and image; it lets `skip`
// matching allocations through and then fails the next `count` of them
// (count 0: every matching allocation from then on). Allocations that would
// fail for a check (paged pool at DISPATCH_LEVEL) still stop the run.
struct AllocationFault {
    std::optional<AllocationKind> kind = std::nullopt;
    std::optional<ULONG> tag = std::nullopt;
    std::optional<std::string> image = std::nullopt;
    std::uint64_t skip = 0;
    std::uint64_t count = 1;
};
void inject_allocation_fault(const AllocationFault& fault);
// The n-th allocation from now (1 = the next one), of any kind, fails once.
void fail_nth_allocation(std::uint64_t n);
void clear_allocation_faults();

// An allocation that an injected fault refused.
struct FailedAllocation {
    std::size_t size = 0;
    POOL_TYPE type = NonPagedPool;
    ULONG tag = 0;
    AllocationKind kind = AllocationKind::Pool;
    std::string image;
    VirtualTime time = 0;
};
std::vector<FailedAllocation> injected_allocation_failures();

// Boot state: every block released, counters, faults and records cleared.
void pool_reset();

// For the kernel's own callers (IRPs, counted strings): an allocation charged
// to the image that holds `caller` and checked like ExAllocatePoolWithTag.
// `call` names the platform call in bug-check messages.
void* pool_allocate_for(const char* call, POOL_TYPE type, std::size_t size, ULONG tag,
                        AllocationKind kind, const void* caller);
// Releases a block of the given kind; bug checks a double free, an unknown
// pointer or a block of the other kind.
void pool_free_for(const char* call, void* block, AllocationKind kind, const void* caller);
// True when `block` is a live block of the kind.
bool pool_is_live(const void* block, AllocationKind kind);

} // namespace hk
