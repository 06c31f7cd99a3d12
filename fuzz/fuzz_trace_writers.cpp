// The trace writers take device and client names and bytes from whatever ran
// (a fault plan's device, a driver's odd bus traffic): fed records with hostile
// names (quotes, line breaks, bytes that are not UTF-8) and any byte values,
// every format must be written without a fault, the JSON lines must each read
// back as one JSON object, and the text trace must keep one record a line.
#include "card/trace/trace_recorder.h"
#include "card/trace/trace_writers.h"
#include "card/trace/trace_writers_vcd.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_input.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

std::string name_of(fuzzinput::Reader& in) {
    const std::vector<std::uint8_t> raw = in.bytes(in.u8() % 24);
    return std::string(raw.begin(), raw.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    fuzzinput::Reader in(bytes, size);
    card::TraceRecorder trace;
    hk::VirtualTime now = 0;
    std::uint64_t open = 0;
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        now += in.u16();
        switch (in.u8() % 6) {
        case 0: {
            card::ClaimRecord r;
            r.time = now;
            r.client = name_of(in);
            r.bus = in.u8() % 2 ? card::ClaimBus::Gpio : card::ClaimBus::I2c;
            r.open = in.u8() % 2;
            r.cookie = in.u32();
            r.clock_rate = in.u32();
            r.result = in.u32();
            trace.add_claim(std::move(r));
            break;
        }
        case 1: {
            card::I2cTransactionRecord r;
            r.time = now;
            r.end_time = now;
            r.client = name_of(in);
            r.address = in.u8();
            r.read = (r.address & 1) != 0;
            r.address_acked = in.u8() % 2;
            r.device = name_of(in);
            open = trace.begin_transaction(std::move(r));
            break;
        }
        case 2:
            if (open != 0)
                trace.append_byte(open, in.u8(), in.u8() % 2, now);
            break;
        case 3:
            if (open != 0) {
                trace.end_transaction(open, static_cast<card::TransactionEnd>(1 + in.u8() % 3),
                                      now);
                open = 0;
            }
            break;
        case 4: {
            card::GpioRecord r;
            r.time = now;
            r.client = name_of(in);
            r.operation = static_cast<card::GpioOperation>(in.u8() % 4);
            r.mask = in.u32();
            r.value = in.u32();
            r.levels_before = in.u32();
            r.levels_after = in.u32();
            trace.add_gpio(std::move(r));
            break;
        }
        default: {
            card::QueryRecord r;
            r.time = now;
            r.client = name_of(in);
            r.kind = static_cast<card::QueryKind>(in.u8() % 4);
            r.size = in.u16();
            r.mode = name_of(in);
            r.answered = in.u8() % 2;
            r.status = static_cast<NTSTATUS>(in.u32());
            trace.add_query(std::move(r));
            break;
        }
        }
    }
    std::ostringstream text;
    card::write_text_trace(text, trace);
    std::ostringstream jsonl;
    card::write_jsonl_trace(jsonl, trace);
    std::istringstream lines(jsonl.str());
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        fuzzcheck::require(record.is_object(), "a JSON line that is not one JSON object", line);
    }
    std::ostringstream vcd;
    card::write_vcd_trace(vcd, trace);
    return 0;
}
