// The debugger's record of the run. Each DbgPrint call is one record (the
// drivers print prefix and body as two calls, and tests may look at either);
// breaks and class-driver assertions are records of their own kinds.
#include "platform/kernel/debug/debug_log.h"

#include "platform/kernel/debug/dbg_format.h"
#include "platform/kernel/pool/pool_image_names.h"

#include <atomic>
#include <cstdarg>
#include <mutex>

namespace hk {
namespace {

struct DebugLog {
    std::mutex mutex;
    std::vector<DebugRecord> records;
    DebugSink sink;
    DebuggerHandler handler;
    std::atomic<bool> attached{false};
};

DebugLog& debug_log() {
    static DebugLog* log = new DebugLog(); // outlives every static destructor
    return *log;
}

DebugRecord new_record(DebugRecordKind kind, const void* caller) {
    DebugRecord record;
    record.kind = kind;
    record.time = now();
    record.thread = current_thread_name();
    record.image = image_name_of(caller);
    return record;
}

// Keeps the record, then lets the sink see it and, for a stop with a debugger
// attached, the debugger. Neither is called under the log's lock, so both may
// print or look at the log.
void publish(DebugRecord record, bool stops) {
    DebugLog& log = debug_log();
    DebugSink sink;
    DebuggerHandler handler;
    {
        std::lock_guard lock(log.mutex);
        log.records.push_back(record);
        sink = log.sink;
        handler = log.handler;
    }
    if (sink)
        sink(record);
    if (stops && record.debugger_attached && handler)
        handler(record);
}

} // namespace

std::vector<DebugRecord> debug_records() {
    DebugLog& log = debug_log();
    std::lock_guard lock(log.mutex);
    return log.records;
}

std::vector<DebugRecord> debug_records(DebugRecordKind kind) {
    std::vector<DebugRecord> records = debug_records();
    std::erase_if(records, [kind](const DebugRecord& r) { return r.kind != kind; });
    return records;
}

std::string debug_text() {
    DebugLog& log = debug_log();
    std::lock_guard lock(log.mutex);
    std::string text;
    for (const DebugRecord& record : log.records) {
        if (record.kind == DebugRecordKind::Print)
            text += record.text;
    }
    return text;
}

std::size_t debug_break_count() {
    return debug_records(DebugRecordKind::Break).size();
}

void clear_debug_log() {
    DebugLog& log = debug_log();
    std::lock_guard lock(log.mutex);
    log.records.clear();
}

void set_debug_sink(DebugSink sink) {
    DebugLog& log = debug_log();
    std::lock_guard lock(log.mutex);
    log.sink = std::move(sink);
}

void set_debugger_attached(bool attached) {
    debug_log().attached = attached;
    KdDebuggerEnabled = attached ? TRUE : FALSE;
}

bool debugger_attached() {
    return debug_log().attached;
}

void set_debugger_handler(DebuggerHandler handler) {
    DebugLog& log = debug_log();
    std::lock_guard lock(log.mutex);
    log.handler = std::move(handler);
}

void record_debug_assert(std::string_view file, unsigned long line, std::string_view text,
                         unsigned long value, const void* caller) {
    require_registered("StreamClassDebugAssert");
    DebugRecord record =
        new_record(DebugRecordKind::Assert, caller ? caller : __builtin_return_address(0));
    record.text = text;
    record.file = file;
    record.line = line;
    record.value = value;
    record.debugger_attached = debugger_attached();
    publish(std::move(record), true);
}

namespace {
[[maybe_unused]] const bool debug_log_reset_hooked = (on_reset(debug_log_reset), true);
} // namespace

void debug_log_reset() {
    DebugLog& log = debug_log();
    std::lock_guard lock(log.mutex);
    log.records.clear();
    log.sink = nullptr;
    log.handler = nullptr;
    log.attached = false;
    KdDebuggerEnabled = FALSE;
}

} // namespace hk

extern "C" ULONG __cdecl DbgPrint(PCSTR Format, ...) {
    hk::require_registered("DbgPrint");
    hk::DebugRecord record =
        hk::new_record(hk::DebugRecordKind::Print, __builtin_return_address(0));
#if defined(__x86_64__) && !defined(_WIN32)
    // Called with the platform's x64 convention: its own list of arguments.
    __builtin_ms_va_list args;
    __builtin_ms_va_start(args, Format);
    record.text = hk::dbg_ms_vformat(Format, args);
    __builtin_ms_va_end(args);
#else
    va_list args;
    va_start(args, Format);
    record.text = hk::dbg_vformat(Format, args);
    va_end(args);
#endif
    hk::publish(std::move(record), false);
    return STATUS_SUCCESS;
}

extern "C" VOID NTAPI DbgBreakPoint(VOID) {
    hk::require_registered("DbgBreakPoint");
    hk::DebugRecord record =
        hk::new_record(hk::DebugRecordKind::Break, __builtin_return_address(0));
    record.debugger_attached = hk::debugger_attached();
    hk::publish(std::move(record), true);
}

BOOLEAN KdDebuggerEnabled = FALSE;

extern "C" BOOLEAN NTAPI HkKdDebuggerEnabled(VOID) {
    return hk::debugger_attached() ? TRUE : FALSE;
}
