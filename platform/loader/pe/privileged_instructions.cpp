// A move to or from CR8 is four bytes: REX with R set (CR8 is control
// register 8), 0F, 20 (from CR8) or 22 (to CR8), and a ModRM byte whose r/m
// field, with REX.B, names the general register. The handler works on the
// registers the fault saved and resumes after the instruction.
#include "platform/loader/pe/privileged_instructions.h"

#include "platform/include/nt_kernel.h"
#include "platform/kernel/hk_core.h"
#include "platform/kernel/pool/pool_image_names.h"

#include <signal.h>
#include <ucontext.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace ldr::pe {
namespace {

struct sigaction previous_segv {};
struct sigaction previous_ill {};

// The general registers in their encoding order, as the saved context holds them.
constexpr int kRegisterSlots[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                                    REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                    REG_R12, REG_R13, REG_R14, REG_R15};

constexpr std::uint64_t kHighestTaskPriority = 15; // CR8 holds four bits

struct Cr8Move {
    bool to_cr8 = false;
    int register_slot = 0;
    int length = 0;
};

bool decode_cr8_move(const std::uint8_t* code, Cr8Move& move) {
    const std::uint8_t rex = code[0];
    if ((rex & 0xF0) != 0x40 || (rex & 0x04) == 0 || code[1] != 0x0F)
        return false;
    if (code[2] != 0x20 && code[2] != 0x22)
        return false;
    const std::uint8_t modrm = code[3];
    const int control = ((modrm >> 3) & 7) | ((rex & 0x04) << 1);
    if (control != 8)
        return false;
    move.to_cr8 = code[2] == 0x22;
    move.register_slot = kRegisterSlots[(modrm & 7) | ((rex & 0x01) << 3)];
    move.length = 4;
    return true;
}

void carry_out(const Cr8Move& move, greg_t* registers) {
    if (!move.to_cr8) {
        registers[move.register_slot] = static_cast<greg_t>(KeGetCurrentIrql());
        return;
    }
    const auto value = static_cast<std::uint64_t>(registers[move.register_slot]);
    if (value > kHighestTaskPriority)
        hk::bug_check("mov cr8",
                      "IRQL " + std::to_string(value) + " does not fit the task priority register");
    const auto irql = static_cast<KIRQL>(value);
    const KIRQL current = KeGetCurrentIrql();
    // The image's own raise and lower both end in this write: a higher level
    // is a raise, a lower one a lowering, with the checks of the host's calls.
    if (irql > current)
        KfRaiseIrql(irql);
    else if (irql < current)
        KfLowerIrql(irql);
}

std::string instruction_bytes(const std::uint8_t* code) {
    std::string text;
    for (int i = 0; i < 8 && hk::in_mapped_image(code + i); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%s%02X", i == 0 ? "" : " ", code[i]);
        text += byte;
    }
    return text;
}

[[noreturn]] void report(int signal, const siginfo_t* info, const std::uint8_t* code) {
    const std::string where = hk::mapped_image_location(code);
    if (signal == SIGILL)
        hk::bug_check("illegal instruction", "bytes " + instruction_bytes(code) + " at " + where);
    if (info->si_code == SI_KERNEL)
        hk::bug_check("privileged instruction", "bytes " + instruction_bytes(code) + " at " +
                                                    where +
                                                    " cannot run outside the processor's "
                                                    "kernel mode");
    char address[32];
    std::snprintf(address, sizeof address, "%p", info->si_addr);
    hk::bug_check("page fault", std::string("access to ") + address + " by the instruction at " +
                                    where + " (bytes " + instruction_bytes(code) + ")");
}

void pass_on(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = signal == SIGSEGV ? previous_segv : previous_ill;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler == SIG_IGN)
        return;
    if (previous.sa_handler != SIG_DFL) {
        previous.sa_handler(signal);
        return;
    }
    // Back to the default action: the instruction faults again on return and
    // the process ends as it would have without us.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
}

void on_fault(int signal, siginfo_t* info, void* context) {
    auto* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const auto* code = reinterpret_cast<const std::uint8_t*>(registers[REG_RIP]);
    if (!hk::in_mapped_image(code) || !hk::in_mapped_image(code + 3)) {
        pass_on(signal, info, context);
        return;
    }
    Cr8Move move;
    if (signal == SIGSEGV && info->si_code == SI_KERNEL && decode_cr8_move(code, move)) {
        carry_out(move, registers);
        registers[REG_RIP] += move.length;
        return;
    }
    report(signal, info, code);
}

} // namespace

void trap_privileged_instructions() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = on_fault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, &previous_segv);
        sigaction(SIGILL, &action, &previous_ill);
    });
}

} // namespace ldr::pe
