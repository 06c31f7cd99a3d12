#include "tests/demod/demod_fixture.h"

#include "platform/kernel/pool/pool.h"

#include <cstdio>
#include <sstream>

namespace demodtest {

namespace {

// NxtContext as the image has it at load, before any test touched it.
const NxtContextRecord kLoadState = NxtContext;

std::string reg_text(std::uint8_t reg) {
    char text[8];
    std::snprintf(text, sizeof(text), "%02X", reg);
    return text;
}

} // namespace

void DemodTest::SetUp() {
    hk::reset();
    scope = std::make_unique<hk::ThreadScope>(kTrackingThread);
    NxtContext = kLoadState;
    chip().reset();
    chip().thread_filter = kTrackingThread;
    set_kernel_recording(true);
    DebugLevel = 0;
    hk::clear_debug_log();
    ext = test_extension();
}

void DemodTest::TearDown() {
    set_kernel_recording(false);
    NxtRelease();
    scope.reset();
}

void DemodTest::SetUpLibrary() {
    NxtInit(ext);
    NxtSoftReset(ext);
    NxtConfigOutput(ext, 1, 1, 0, 1);
    NxtClearStopRequest();
    chip().clear_events();
    hk::clear_debug_log();
}

void DemodTest::ScriptVsbLock(bool locked) {
    chip().regs[0x01] = 0x13;
    chip().readers[0x5E] = [locked] { return std::uint8_t(locked ? 0x08 : 0xF1); };
}

void DemodTest::ScriptQamLock(std::uint8_t reg01, bool locked) {
    chip().regs[0x01] = reg01;
    chip().readers[0xB1] = [locked] { return std::uint8_t(locked ? 0x02 : 0x00); };
}

std::vector<std::string> program_trace(const std::vector<Event>& events) {
    std::vector<std::string> lines;
    for (const Event& e : events) {
        switch (e.kind) {
        case EventKind::Write:
            lines.push_back(reg_text(e.reg) + ": " + hex_bytes(e.bytes));
            break;
        case EventKind::Delay:
            lines.push_back("pause " + std::to_string(-e.interval / hk::kMillisecond));
            break;
        case EventKind::Priority:
            lines.push_back("priority " + std::to_string(e.priority));
            break;
        case EventKind::Read:
            break;
        }
    }
    return lines;
}

std::vector<std::string> program_trace() {
    return program_trace(chip().events());
}

std::vector<std::string> access_trace(const std::vector<Event>& events) {
    std::vector<std::string> lines;
    for (const Event& e : events) {
        if (e.kind == EventKind::Write)
            lines.push_back("W " + reg_text(e.reg) + ": " + hex_bytes(e.bytes));
        else if (e.kind == EventKind::Read)
            lines.push_back("R " + reg_text(e.reg) + ": " + hex_bytes(e.bytes));
    }
    return lines;
}

std::vector<std::string> access_trace() {
    return access_trace(chip().events());
}

std::vector<Event> events_of(EventKind kind) {
    std::vector<Event> selected;
    for (const Event& e : chip().events())
        if (e.kind == kind)
            selected.push_back(e);
    return selected;
}

std::vector<Event> writes_to(std::uint8_t reg) {
    std::vector<Event> selected;
    for (const Event& e : events_of(EventKind::Write))
        if (e.reg == reg)
            selected.push_back(e);
    return selected;
}

std::vector<Event> reads_of(std::uint8_t reg) {
    std::vector<Event> selected;
    for (const Event& e : events_of(EventKind::Read))
        if (e.reg == reg)
            selected.push_back(e);
    return selected;
}

std::vector<std::string> messages() {
    std::vector<std::string> bodies;
    std::istringstream text(hk::debug_text());
    std::string line;
    const std::string prefix = "plimtor: ";
    while (std::getline(text, line)) {
        EXPECT_EQ(line.rfind(prefix, 0), 0u) << "line without the trace prefix: " << line;
        bodies.push_back(line.substr(std::min(prefix.size(), line.size())));
    }
    return bodies;
}

int count_lines(const std::string& body) {
    int count = 0;
    for (const std::string& m : messages())
        if (m == body)
            count++;
    return count;
}

} // namespace demodtest
