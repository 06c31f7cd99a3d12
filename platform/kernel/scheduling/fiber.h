// Execution contexts that one OS thread switches between in-process: a fiber
// with a stack of its own, or the OS thread's native context (its own stack).
// A switch saves the callee-saved registers on the stack it leaves and loads
// them from the one it enters, with no system call, so a hand-over between
// simulated threads costs about as much as a function call. AddressSanitizer
// and ThreadSanitizer are told of every switch and of every fiber's birth and
// end, so the sanitized runs check fibers as they check threads.
#pragma once

#include <cstddef>

namespace hk::detail {

class Fiber {
  public:
    using Entry = void (*)(void* arg);

    // An OS thread's native context, bound to an OS thread by bind_here.
    Fiber() = default;
    // A fiber that runs entry(arg) from the first switch to it. entry must
    // never return: a fiber ends by leave_for.
    Fiber(Entry entry, void* arg);
    ~Fiber(); // never called on the running fiber
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    // Makes this native context the calling OS thread's.
    void bind_here();

    // Switches the calling OS thread from `from`, the context it runs now, to
    // `to`; returns once another switch comes back to `from`.
    static void switch_to(Fiber& from, Fiber& to);
    // Switches from the running fiber `from` for good; `to` deletes it.
    [[noreturn]] static void leave_for(Fiber* from, Fiber& to);

    // The usable size of a fiber's stack; a guard page lies below it.
    static std::size_t stack_size();

  private:
    [[noreturn]] static void begin(void* from, void* self);
    static void resumed(Fiber& self, void* from);
    static void before_switch(Fiber* from, Fiber& to);

    void* sp_ = nullptr; // saved stack pointer while not running
    void* mapping_ = nullptr;
    std::size_t mapped_ = 0;
    // The stack as the sanitizers know it; for a native context, learned at
    // its first switch away.
    const void* stack_bottom_ = nullptr;
    std::size_t stack_bytes_ = 0;
    void* fake_stack_ = nullptr;
    void* tsan_fiber_ = nullptr;
    Entry entry_ = nullptr;
    void* arg_ = nullptr;
    bool native_ = true;
    bool ended_ = false;
};

} // namespace hk::detail
