// Fault kind query: a query-interface request answered otherwise than the
// card's settings say.
#include "card/faults/kinds/kind_parts.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace card {

namespace {

const Choice<QueryKind> kInterfaceChoices[] = {{"i2c", QueryKind::I2cInterface},
                                               {"gpio", QueryKind::GpioInterface},
                                               {"video_command", QueryKind::VideoCommand}};
const Choice<AnswerMode> kAnswerChoices[] = {{"empty_record", AnswerMode::EmptyRecord},
                                             {"pending", AnswerMode::Pending},
                                             {"not_answered", AnswerMode::NotAnswered},
                                             {"never_completed", AnswerMode::NeverCompleted}};

constexpr double kMaxDelayMs = 3'600'000.0; // an hour of virtual time

} // namespace

FaultKind query_kind() {
    return FaultKind{
        .name = "query",
        .members = {"interface", "answer", "delay_ms", "client"},
        .arming = FaultArming::Card,
        .help = "a query-interface request answered otherwise: \"interface\" i2c, gpio or "
                "video_command and \"answer\" empty_record, pending, not_answered or "
                "never_completed (both required); \"delay_ms\" (pending only); \"client\"",
        .example = R"({"kind": "query", "interface": "gpio", "answer": "pending",
                       "delay_ms": 2.5, "client": "crossbar", "probability": 0.5, "seed": 3})",
        .is = [](const FaultSite& what) { return std::holds_alternative<QueryFault>(what); },
        .read = [](const FaultMemberReader& in, const json& j, const JsonPath& path) -> FaultSite {
            QueryFault f;
            f.interface =
                in.required_choice(j, path, "interface", kInterfaceChoices, "an interface");
            f.mode = in.required_choice(j, path, "answer", kAnswerChoices, "an answer");
            if (const json* delay = in.member(j, "delay_ms")) {
                const JsonPath where = down(path, "delay_ms");
                if (f.mode != AnswerMode::Pending)
                    in.fail(where, "a delay goes with the pending answer");
                if (!delay->is_number())
                    in.fail(where, shown(*delay) + " is not a number of milliseconds");
                const double ms = delay->get<double>();
                if (!(ms >= 0.0 && ms <= kMaxDelayMs))
                    in.fail(where, shown(*delay) + " is not 0 to 3600000 milliseconds");
                f.pending_delay = static_cast<hk::VirtualTime>(
                    std::llround(ms * static_cast<double>(hk::kMillisecond)));
            }
            f.client = in.client(j, path);
            return f;
        },
        .write =
            [](const FaultSite& what, ordered_json& out) {
                const auto& f = std::get<QueryFault>(what);
                out["interface"] = std::string(name_of(kInterfaceChoices, f.interface));
                out["answer"] = std::string(name_of(kAnswerChoices, f.mode));
                if (f.mode == AnswerMode::Pending)
                    out["delay_ms"] = static_cast<double>(f.pending_delay) /
                                      static_cast<double>(hk::kMillisecond);
                write_client(out, f.client);
            },
        .what =
            [](const FaultSite& what) {
                const auto& f = std::get<QueryFault>(what);
                const std::string_view interface = f.interface == QueryKind::Unknown
                                                       ? std::string_view("unknown")
                                                       : name_of(kInterfaceChoices, f.interface);
                std::string text =
                    " " + std::string(interface) + " " + std::string(answer_mode_name(f.mode));
                if (f.mode == AnswerMode::Pending)
                    text += " after " + std::to_string(f.pending_delay / hk::kMicrosecond) + " us";
                return text + client_part(f.client);
            },
        .problem = [](const FaultSite& what) -> std::optional<std::string> {
            const auto& f = std::get<QueryFault>(what);
            if (f.interface == QueryKind::Unknown)
                return "the interface is i2c, gpio or video_command";
            if (f.mode == AnswerMode::Synchronous)
                return "a synchronous answer is no fault";
            if (f.pending_delay < 0)
                return "a delay cannot be negative";
            return std::nullopt;
        },
        .never_fires = [](const FaultSite& what,
                          const FaultReach& reach) -> std::optional<std::string> {
            const auto& f = std::get<QueryFault>(what);
            if (auto missing = missing_client(f.client, reach))
                return missing;
            if (f.client == ClientFunction::Tvcard)
                return "tvcard asks for no interface: its pokes call the capture driver "
                       "directly";
            if (f.interface == QueryKind::VideoCommand && f.client &&
                *f.client != ClientFunction::Crossbar)
                return "only the crossbar driver sends the video-source command";
            return std::nullopt;
        },
    };
}

} // namespace card
