// The pool itself: every block is a malloc'ed piece of host memory with a
// record of who asked for it. Freed blocks are kept aside for a while (filled
// with kPoolFreedByte) so that a second free of the same pointer is told apart
// from a free of a pointer the pool never gave out.
#include "platform/kernel/pool/pool.h"

#include "platform/kernel/pool/pool_faults.h"
#include "platform/kernel/pool/pool_image_names.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace hk {
namespace {

struct FreedBlock {
    void* memory;
    PoolAllocation info;
};

// Freed blocks stay out of malloc's hands until the quarantine holds more than this.
constexpr std::size_t kQuarantineBlocks = 4096;
constexpr std::size_t kQuarantineBytes = 16u << 20;

struct PoolState {
    std::mutex mutex;
    std::map<std::uintptr_t, PoolAllocation> live; // by address, for inner-pointer lookups
    std::deque<FreedBlock> quarantine;
    std::map<std::uintptr_t, PoolAllocation> freed; // what the quarantine holds
    std::size_t quarantine_bytes = 0;
    std::uint64_t serial = 0;
    PoolCounters counters;
};

PoolState& state() {
    static PoolState* pool = new PoolState(); // outlives every static destructor
    return *pool;
}

std::uintptr_t key(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

const char* pool_type_name(POOL_TYPE type) {
    return type == PagedPool ? "PagedPool" : "NonPagedPool";
}

const char* kind_name(AllocationKind kind) {
    return kind == AllocationKind::Irp ? "IRP" : "pool block";
}

std::string thread_name() {
    return current_thread_registered() ? current_thread_name() : "(not a simulated thread)";
}

std::string describe(const PoolAllocation& block) {
    char text[256];
    std::snprintf(text, sizeof text, "%s %p (%zu bytes %s, tag '%s', allocated by %s)",
                  kind_name(block.kind), block.address, block.size, pool_type_name(block.type),
                  tag_text(block.tag).c_str(), block.image.c_str());
    return text;
}

std::string irql_text(KIRQL irql) {
    return "IRQL " + std::to_string(irql);
}

void check_allocation_irql(const char* call, POOL_TYPE type) {
    require_registered(call);
    if (type != NonPagedPool && type != PagedPool)
        bug_check(call, "unknown pool type " + std::to_string(static_cast<int>(type)));
    KIRQL irql = KeGetCurrentIrql();
    if (irql > DISPATCH_LEVEL)
        bug_check(call, "pool allocation at " + irql_text(irql) + ", above DISPATCH_LEVEL");
    if (type == PagedPool && irql >= DISPATCH_LEVEL)
        bug_check(call, "paged pool allocated at " + irql_text(irql) +
                            " (DISPATCH_LEVEL or above), where paged memory cannot be touched");
}

std::string free_irql_reason(const PoolAllocation& block, KIRQL irql) {
    if (irql > DISPATCH_LEVEL)
        return describe(block) + " freed at " + irql_text(irql) + ", above DISPATCH_LEVEL";
    if (block.type == PagedPool && irql >= DISPATCH_LEVEL)
        return describe(block) + " freed at " + irql_text(irql) +
               " (DISPATCH_LEVEL or above), where paged memory cannot be touched";
    return {};
}

// Drops the oldest quarantined blocks for good once the quarantine is full.
void trim_quarantine(PoolState& pool) {
    while (pool.quarantine.size() > kQuarantineBlocks || pool.quarantine_bytes > kQuarantineBytes) {
        FreedBlock oldest = pool.quarantine.front();
        pool.quarantine.pop_front();
        pool.quarantine_bytes -= oldest.info.size;
        pool.freed.erase(key(oldest.memory));
        std::free(oldest.memory);
    }
}

// The block that contains `p` other than at its start, if any.
const PoolAllocation* block_containing(const std::map<std::uintptr_t, PoolAllocation>& blocks,
                                       const void* p) {
    auto after = blocks.upper_bound(key(p));
    if (after == blocks.begin())
        return nullptr;
    const PoolAllocation& block = std::prev(after)->second;
    if (key(p) < key(block.address) + block.size)
        return &block;
    return nullptr;
}

// Moves a live block to the quarantine, filled with the freed pattern.
void release(PoolState& pool, std::map<std::uintptr_t, PoolAllocation>::iterator live) {
    PoolAllocation info = std::move(live->second);
    pool.live.erase(live);
    ++pool.counters.frees;
    --pool.counters.live_blocks;
    pool.counters.live_bytes -= info.size;
    void* memory = const_cast<void*>(info.address);
    std::memset(memory, kPoolFreedByte, info.size);
    pool.quarantine_bytes += info.size;
    pool.freed[key(memory)] = info;
    pool.quarantine.push_back(FreedBlock{memory, std::move(info)});
    trim_quarantine(pool);
}

// Why `block` cannot be freed: a second free, a pointer into a block, or one
// the pool never gave out.
std::string bad_free_reason(PoolState& pool, const void* block, std::string_view freer) {
    std::string who = " by " + std::string(freer);
    auto freed = pool.freed.find(key(block));
    if (freed != pool.freed.end())
        return describe(freed->second) + " freed twice" + who;
    if (const PoolAllocation* inner = block_containing(pool.live, block)) {
        char offset[96];
        std::snprintf(offset, sizeof offset, "pointer %p is %zu bytes into ", block,
                      static_cast<std::size_t>(key(block) - key(inner->address)));
        return offset + describe(*inner) + ", not its start; freed" + who;
    }
    char text[128];
    std::snprintf(text, sizeof text, "%p was never allocated from the pool; freed", block);
    return text + who;
}

} // namespace

std::string tag_text(ULONG tag) {
    std::string text(4, '.');
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>(tag >> (8 * i));
        if (c >= 0x20 && c < 0x7f)
            text[i] = static_cast<char>(c);
    }
    return text;
}

void* pool_allocate_for(const char* call, POOL_TYPE type, std::size_t size, ULONG tag,
                        AllocationKind kind, const void* caller) {
    check_allocation_irql(call, type);
    std::string image = image_name_of(caller);
    if (pool_fault_refuses(kind, tag, image, type, size)) {
        PoolState& pool = state();
        std::lock_guard lock(pool.mutex);
        ++pool.counters.injected_failures;
        return nullptr;
    }
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, kPoolFillByte, size);

    PoolAllocation info;
    info.address = memory;
    info.size = size;
    info.type = type;
    info.tag = tag;
    info.kind = kind;
    info.image = std::move(image);
    info.thread = thread_name();
    info.time = now();

    PoolState& pool = state();
    std::lock_guard lock(pool.mutex);
    info.serial = ++pool.serial;
    ++pool.counters.allocations;
    ++pool.counters.live_blocks;
    pool.counters.live_bytes += size;
    pool.live.emplace(key(memory), std::move(info));
    return memory;
}

void pool_free_for(const char* call, void* block, AllocationKind kind, const void* caller) {
    require_registered(call);
    if (block == nullptr)
        bug_check(call, "null pointer freed by " + image_name_of(caller));
    KIRQL irql = KeGetCurrentIrql();
    PoolState& pool = state();
    std::string refusal;
    {
        std::lock_guard lock(pool.mutex);
        auto live = pool.live.find(key(block));
        if (live == pool.live.end())
            refusal = bad_free_reason(pool, block, image_name_of(caller));
        else if (live->second.kind != kind)
            refusal = describe(live->second) + (live->second.kind == AllocationKind::Irp
                                                    ? " must be freed with IoFreeIrp"
                                                    : " is not an IRP");
        else
            refusal = free_irql_reason(live->second, irql);
        if (refusal.empty())
            release(pool, live);
    }
    if (!refusal.empty())
        bug_check(call, refusal);
}

bool pool_is_live(const void* block, AllocationKind kind) {
    PoolState& pool = state();
    std::lock_guard lock(pool.mutex);
    auto live = pool.live.find(key(block));
    return live != pool.live.end() && live->second.kind == kind;
}

std::vector<PoolAllocation> pool_live_allocations() {
    PoolState& pool = state();
    std::vector<PoolAllocation> blocks;
    {
        std::lock_guard lock(pool.mutex);
        for (const auto& [address, info] : pool.live)
            blocks.push_back(info);
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const PoolAllocation& a, const PoolAllocation& b) { return a.serial < b.serial; });
    return blocks;
}

std::vector<PoolAllocation> pool_live_allocations(const std::string& image_name) {
    std::vector<PoolAllocation> blocks = pool_live_allocations();
    std::erase_if(blocks, [&](const PoolAllocation& b) { return b.image != image_name; });
    return blocks;
}

std::string pool_leak_report(const std::string& image_name) {
    std::string report;
    for (const PoolAllocation& block : pool_live_allocations(image_name)) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "%s: %zu bytes %s tag '%s'%s at %" PRId64 ".%07" PRId64 " s on thread '%s'\n",
                      block.image.c_str(), block.size, pool_type_name(block.type),
                      tag_text(block.tag).c_str(),
                      block.kind == AllocationKind::Irp ? " (IRP)" : "", block.time / kSecond,
                      block.time % kSecond, block.thread.c_str());
        report += line;
    }
    return report;
}

PoolCounters pool_counters() {
    PoolState& pool = state();
    std::lock_guard lock(pool.mutex);
    return pool.counters;
}

namespace {
[[maybe_unused]] const bool pool_reset_hooked = (on_reset(pool_reset), true);
} // namespace

void pool_reset() {
    PoolState& pool = state();
    {
        std::lock_guard lock(pool.mutex);
        for (auto& [address, info] : pool.live)
            std::free(reinterpret_cast<void*>(address));
        for (FreedBlock& freed : pool.quarantine)
            std::free(freed.memory);
        pool.live.clear();
        pool.quarantine.clear();
        pool.freed.clear();
        pool.quarantine_bytes = 0;
        pool.serial = 0;
        pool.counters = PoolCounters{};
    }
    pool_faults_reset();
}

} // namespace hk

extern "C" PVOID NTAPI ExAllocatePoolWithTag(POOL_TYPE PoolType, SIZE_T NumberOfBytes, ULONG Tag) {
    return hk::pool_allocate_for("ExAllocatePoolWithTag", PoolType, NumberOfBytes, Tag,
                                 hk::AllocationKind::Pool, __builtin_return_address(0));
}

extern "C" VOID NTAPI ExFreePool(PVOID P) {
    hk::pool_free_for("ExFreePool", P, hk::AllocationKind::Pool, __builtin_return_address(0));
}
