// Lock names come from explicit names first, then from the symbol tables of the
// loaded images (dladdr), cached per address since an I2C transfer takes its bus
// mutex for every attempt. Each name is interned once and never freed, so a
// held lock and a thread's memory of a name carry a pointer, not a copy. Each
// thread also remembers the last few names it was given, so that the common
// case (the same few locks again and again) takes no lock at all; any change
// to the names makes those memories stale at once.
#include "platform/kernel/checks/lock_order.h"

#include "platform/kernel/checks/lock_order_check.h"
#include "platform/kernel/pool/pool_image_names.h"
#include "platform/kernel/scheduling/scheduler_reset.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace hk {
namespace {

struct LockOrder {
    std::mutex mutex;
    std::unordered_map<const void*, std::string> explicit_names;
    std::unordered_map<const void*, std::string> symbol_names;
    // Every name ever given out; its nodes never move, and none is erased.
    std::unordered_set<std::string> interned{std::string()};
    std::vector<std::string> order;
    std::vector<std::string> innermost;
};

std::vector<std::string> boot_order() {
    return {"startMutex", "I2CBusMutex"};
}

std::vector<std::string> boot_innermost() {
    return {"I2CBusMutex"};
}

void names_changed() {
    detail::lock_names_generation.fetch_add(1, std::memory_order_acq_rel);
}

void remember_name(const void* lock, std::uint64_t generation, const std::string* name) {
    detail::RememberedLockNames& remembered = detail::t_remembered_lock_names;
    detail::RememberedLockName& entry = remembered.names[remembered.next];
    remembered.next = (remembered.next + 1) % remembered.names.size();
    entry.lock = lock;
    entry.generation = generation;
    entry.name = name;
}

LockOrder& lock_order() {
    static LockOrder* state = [] {
        auto* fresh = new LockOrder();
        fresh->order = boot_order();
        fresh->innermost = boot_innermost();
        return fresh;
    }();
    return *state;
}

std::string demangled(const char* symbol) {
    int status = 0;
    char* plain = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    if (status != 0 || plain == nullptr)
        return symbol;
    std::string name(plain);
    std::free(plain);
    return name;
}

// The data symbol that the address lies in, with the offset when it is inside.
std::string symbol_at(const void* address) {
    hk::MappedSymbol mapped;
    if (hk::mapped_image_symbol(address, mapped)) {
        const auto start = reinterpret_cast<std::uintptr_t>(mapped.start);
        const auto at = reinterpret_cast<std::uintptr_t>(address);
        if (!mapped.data || (mapped.size != 0 && at >= start + mapped.size))
            return {};
        if (at == start)
            return mapped.name;
        char offset[32];
        std::snprintf(offset, sizeof offset, "+0x%lx", static_cast<unsigned long>(at - start));
        return mapped.name + offset;
    }
    Dl_info info{};
    ElfW(Sym)* symbol = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&symbol), RTLD_DL_SYMENT) == 0 ||
        info.dli_sname == nullptr || symbol == nullptr)
        return {};
    const int type = ELF64_ST_TYPE(symbol->st_info);
    if (type != STT_OBJECT && type != STT_TLS && type != STT_COMMON)
        return {};
    const auto start = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t size = symbol->st_size == 0 ? 1 : symbol->st_size;
    if (at < start || at >= start + size)
        return {};
    std::string name = demangled(info.dli_sname);
    if (at != start) {
        char offset[32];
        std::snprintf(offset, sizeof offset, "+0x%lx", static_cast<unsigned long>(at - start));
        name += offset;
    }
    return name;
}

std::string address_text(const void* object) {
    char at[40];
    std::snprintf(at, sizeof at, "at %p", object);
    return at;
}

int position(const std::vector<std::string>& order, const std::string& name) {
    auto it = std::find(order.begin(), order.end(), name);
    return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

} // namespace

void name_lock(const void* lock, std::string name) {
    auto& state = lock_order();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.explicit_names[lock] = std::move(name);
    names_changed();
}

std::string lock_name(const void* lock) {
    return detail::interned_lock_name(lock);
}

namespace detail {

std::atomic<std::uint64_t> lock_names_generation{1};
constinit thread_local RememberedLockNames t_remembered_lock_names;

const std::string& look_up_lock_name(const void* lock, std::uint64_t generation) {
    const std::string* interned = nullptr;
    {
        auto& state = lock_order();
        std::lock_guard<std::mutex> guard(state.mutex);
        if (auto it = state.explicit_names.find(lock); it != state.explicit_names.end()) {
            interned = &*state.interned.insert(it->second).first;
        } else if (auto it = state.symbol_names.find(lock); it != state.symbol_names.end()) {
            interned = &*state.interned.insert(it->second).first;
        } else {
            std::string name = symbol_at(lock);
            state.symbol_names.emplace(lock, name);
            interned = &*state.interned.insert(std::move(name)).first;
        }
    }
    remember_name(lock, generation, interned);
    return *interned;
}

} // namespace detail

std::string describe_object(const void* object) {
    std::string name = lock_name(object);
    if (!name.empty())
        return "'" + name + "'";
    return address_text(object);
}

void declare_lock_order(std::vector<std::string> outermost_first) {
    auto& state = lock_order();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.order = std::move(outermost_first);
}

void declare_innermost_lock(std::string name) {
    auto& state = lock_order();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (position(state.innermost, name) < 0)
        state.innermost.push_back(std::move(name));
}

void forget_lock_names() {
    auto& state = lock_order();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.symbol_names.clear();
    names_changed();
}

namespace detail {

void reset_lock_order() {
    auto& state = lock_order();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.explicit_names.clear();
    state.symbol_names.clear();
    state.order = boot_order();
    state.innermost = boot_innermost();
    names_changed();
}

void check_against_held_locks(const Thread* self, const void* lock, const std::string& name,
                              const char* call) {
    std::string violation;
    {
        auto& state = lock_order();
        std::lock_guard<std::mutex> guard(state.mutex);
        const int wanted = name.empty() ? -1 : position(state.order, name);
        for (const auto& level : self->levels) {
            if (level.kind == LevelKind::Raise || level.name->empty())
                continue;
            const std::string& held_name = *level.name;
            if (position(state.innermost, held_name) >= 0) {
                violation = "'" + held_name +
                            "' is the innermost lock: nothing may be acquired while it is held "
                            "(acquiring " +
                            (name.empty() ? address_text(lock) : "'" + name + "'") + ")";
                break;
            }
            const int held = position(state.order, held_name);
            if (wanted >= 0 && held > wanted) {
                violation = "lock order: '" + name + "' must be acquired before '" + held_name +
                            "', but '" + held_name + "' is held";
                break;
            }
        }
    }
    if (!violation.empty())
        bug_check(call, violation);
}

} // namespace detail
} // namespace hk
