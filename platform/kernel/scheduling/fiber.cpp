// The switch itself is a few instructions of x86-64 assembly (the host kernel
// runs only there: the drivers' calling convention is the Windows x64 one):
// push the callee-saved registers, the SSE and x87 control words, store the
// stack pointer, load the other one, pop the same. glibc's swapcontext would
// also save and restore the signal mask, a system call at every switch that
// alone costs more than the whole hand-over may.
//
// Stacks are mapped with a guard page below them, so an overflow faults at
// once instead of writing over a neighbour; a few freed ones are kept for the
// next fiber, since simulated threads come and go by the thousand in a run.
#include "platform/kernel/scheduling/fiber.h"

#include "platform/kernel/hk_core.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define HK_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HK_FIBER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define HK_FIBER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HK_FIBER_TSAN 1
#endif
#endif

#if defined(HK_FIBER_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(HK_FIBER_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

#if !defined(__x86_64__)
#error "the fiber switch is written for x86-64"
#endif

extern "C" {
// Saves the running context on its stack, stores its stack pointer in *save,
// continues the context whose stack pointer is `to`, and hands it `transfer`
// (the return value of its own call, or the first argument of a new fiber).
void* hk_fiber_switch_stack(void** save, void* to, void* transfer);
// Where a new fiber's first switch lands: calls r13(transfer, r12).
void hk_fiber_trampoline();
}

asm(R"(
    .text
    .p2align 4
    .globl hk_fiber_switch_stack
    .hidden hk_fiber_switch_stack
    .type hk_fiber_switch_stack, @function
hk_fiber_switch_stack:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $16, %rsp
    fnstcw (%rsp)
    stmxcsr 8(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    fldcw (%rsp)
    ldmxcsr 8(%rsp)
    addq $16, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    movq %rdx, %rax
    ret
    .size hk_fiber_switch_stack, .-hk_fiber_switch_stack

    .p2align 4
    .globl hk_fiber_trampoline
    .hidden hk_fiber_trampoline
    .type hk_fiber_trampoline, @function
hk_fiber_trampoline:
    .cfi_startproc
    .cfi_undefined rip
    movq %rax, %rdi
    movq %r12, %rsi
    xorl %ebp, %ebp
    callq *%r13
    ud2
    .cfi_endproc
    .size hk_fiber_trampoline, .-hk_fiber_trampoline
)");

namespace hk::detail {
namespace {

// Deep enough for driver code with the host kernel's checks and messages
// under it; the sanitizers' red zones and the debug builds they come in need
// several times that. Pages are only committed where a fiber reaches.
#if defined(HK_FIBER_ASAN) || defined(HK_FIBER_TSAN)
constexpr std::size_t kStackSize = 4u << 20;
#else
constexpr std::size_t kStackSize = 1u << 20;
#endif
constexpr std::size_t kKeptStacks = 16;

std::size_t page_size() {
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

struct StackPool {
    std::mutex mutex;
    std::vector<void*> free; // mappings of kStackSize plus the guard page
};

StackPool& stack_pool() {
    // Never destroyed: fibers may end while the process exits.
    static StackPool* pool = new StackPool();
    return *pool;
}

void* take_stack() {
    {
        auto& pool = stack_pool();
        std::lock_guard guard(pool.mutex);
        if (!pool.free.empty()) {
            void* mapping = pool.free.back();
            pool.free.pop_back();
            return mapping;
        }
    }
    const std::size_t bytes = kStackSize + page_size();
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        bug_check("hk::SimThread",
                  "no memory for a simulated thread's stack: " + std::string(std::strerror(errno)));
    if (mprotect(mapping, page_size(), PROT_NONE) != 0)
        bug_check("hk::SimThread", "the guard page of a simulated thread's stack cannot be set: " +
                                       std::string(std::strerror(errno)));
    return mapping;
}

void give_back_stack(void* mapping) {
#if defined(HK_FIBER_ASAN)
    // The ended fiber's frames never returned: their red zones are still poisoned.
    __asan_unpoison_memory_region(static_cast<char*>(mapping) + page_size(), kStackSize);
#endif
    {
        auto& pool = stack_pool();
        std::lock_guard guard(pool.mutex);
        if (pool.free.size() < kKeptStacks) {
            pool.free.push_back(mapping);
            return;
        }
    }
    munmap(mapping, kStackSize + page_size());
}

} // namespace

std::size_t Fiber::stack_size() {
    return kStackSize;
}

void Fiber::bind_here() {
    stack_bottom_ = nullptr;
    stack_bytes_ = 0;
    fake_stack_ = nullptr;
#if defined(HK_FIBER_TSAN)
    tsan_fiber_ = __tsan_get_current_fiber();
#endif
}

Fiber::Fiber(Entry entry, void* arg) : entry_(entry), arg_(arg), native_(false) {
    mapping_ = take_stack();
    mapped_ = kStackSize + page_size();
    auto* bottom = static_cast<char*>(mapping_) + page_size();
    stack_bottom_ = bottom;
    stack_bytes_ = kStackSize;
    // The first switch pops this frame: the two control words, r15 to rbp,
    // then returns into the trampoline with the stack aligned for its call.
    auto* top = reinterpret_cast<std::uintptr_t*>(bottom + kStackSize);
    std::uintptr_t* frame = top - 11;
    std::memset(frame, 0, 11 * sizeof *frame);
    const std::uint16_t x87_control = 0x037F;
    const std::uint32_t sse_control = 0x1F80;
    std::memcpy(&frame[0], &x87_control, sizeof x87_control);
    std::memcpy(&frame[1], &sse_control, sizeof sse_control);
    frame[4] = reinterpret_cast<std::uintptr_t>(&Fiber::begin); // r13
    frame[5] = reinterpret_cast<std::uintptr_t>(this);          // r12
    frame[8] = reinterpret_cast<std::uintptr_t>(&hk_fiber_trampoline);
    sp_ = frame;
#if defined(HK_FIBER_TSAN)
    tsan_fiber_ = __tsan_create_fiber(0);
#endif
}

Fiber::~Fiber() {
    if (native_)
        return;
#if defined(HK_FIBER_TSAN)
    __tsan_destroy_fiber(tsan_fiber_);
#endif
    give_back_stack(mapping_);
}

void Fiber::before_switch(Fiber* from, Fiber& to) {
#if defined(HK_FIBER_ASAN)
    // A null save slot tells AddressSanitizer the fiber left is gone.
    __sanitizer_start_switch_fiber(from->ended_ ? nullptr : &from->fake_stack_, to.stack_bottom_,
                                   to.stack_bytes_);
#else
    (void)from;
#endif
#if defined(HK_FIBER_TSAN)
    __tsan_switch_to_fiber(to.tsan_fiber_, 0);
#else
    (void)to;
#endif
}

// First thing in a context that a switch has entered: finishes the
// sanitizers' side of the switch and frees the fiber left when it ended.
void Fiber::resumed(Fiber& self, void* transfer) {
    auto* from = static_cast<Fiber*>(transfer);
#if defined(HK_FIBER_ASAN)
    const void* bottom = nullptr;
    std::size_t bytes = 0;
    __sanitizer_finish_switch_fiber(self.fake_stack_, &bottom, &bytes);
    if (from->native_ && from->stack_bottom_ == nullptr) {
        from->stack_bottom_ = bottom;
        from->stack_bytes_ = bytes;
    }
#else
    (void)self;
#endif
    if (from->ended_)
        delete from;
}

void Fiber::switch_to(Fiber& from, Fiber& to) {
    before_switch(&from, to);
    void* transfer = hk_fiber_switch_stack(&from.sp_, to.sp_, &from);
    resumed(from, transfer);
}

void Fiber::leave_for(Fiber* from, Fiber& to) {
    from->ended_ = true;
    before_switch(from, to);
    void* unused = nullptr;
    hk_fiber_switch_stack(&unused, to.sp_, from);
    __builtin_unreachable();
}

void Fiber::begin(void* from, void* self) {
    auto* fiber = static_cast<Fiber*>(self);
    resumed(*fiber, from);
    fiber->entry_(fiber->arg_);
    bug_check("hk::SimThread", "a fiber's entry returned instead of leaving");
}

} // namespace hk::detail
