// The kernel debugger's side of the host kernel: everything the drivers print
// with DbgPrint, every DbgBreakPoint and every class-driver assertion, kept
// with the virtual time and the simulated thread, plus the "debugger
// attached" setting that KD_DEBUGGER_ENABLED reads.
#pragma once

#include "platform/kernel/hk_core.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hk {

enum class DebugRecordKind { Print, Break, Assert };

struct DebugRecord {
    DebugRecordKind kind = DebugRecordKind::Print;
    VirtualTime time = 0;
    std::string thread; // simulated thread that made the call
    std::string image;  // image whose code made the call ("plimtor", ...)
    // Print: the formatted text, exactly as the debugger shows it.
    // Assert: the assertion text. Break: empty.
    std::string text;
    // Assert only: where the assertion is, and the value passed with it.
    std::string file;
    unsigned long line = 0;
    unsigned long value = 0;
    // Break and Assert: whether a debugger was attached and took the stop.
    bool debugger_attached = false;
};

// Every record since boot or the last clear, oldest first.
std::vector<DebugRecord> debug_records();
// Records of one kind.
std::vector<DebugRecord> debug_records(DebugRecordKind kind);
// The debugger's output: the text of every Print record, concatenated. The
// drivers print a prefix and a body as two calls, so lines come out whole here.
std::string debug_text();
std::size_t debug_break_count();
void clear_debug_log();

// Called for every new record, on the thread that made it (tvcard echoes the
// driver's output with it). Null removes the sink.
using DebugSink = std::function<void(const DebugRecord&)>;
void set_debug_sink(DebugSink sink);

// Whether a kernel debugger is attached (default: not). With none attached a
// break is recorded and the run goes on.
// Also kept in KdDebuggerEnabled, the kernel's exported flag, which images of
// the platform's build read in place.
void set_debugger_attached(bool attached);
bool debugger_attached();
// What the attached debugger does at a break or assertion (for instance tvcard
// waiting for the user). Without a handler the debugger continues at once.
using DebuggerHandler = std::function<void(const DebugRecord&)>;
void set_debugger_handler(DebuggerHandler handler);

// The class driver's StreamClassDebugAssert records through this. When a
// debugger is attached the handler is called as at a break.
void record_debug_assert(std::string_view file, unsigned long line, std::string_view text,
                         unsigned long value = 0, const void* caller = nullptr);

// Boot state: no records, no sink, no handler, no debugger attached.
void debug_log_reset();

} // namespace hk

// The kernel's debugger-attached flag as ntoskrnl.exe exports it (data).
extern "C" BOOLEAN KdDebuggerEnabled;
