#include "card/json/json_nesting.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace card {

using nlohmann::json;

std::optional<std::size_t> json_too_deep(std::string_view text, std::size_t limit) {
    enum class State { Plain, String, Escape, LineComment, BlockComment };
    State state = State::Plain;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (state) {
        case State::Plain:
            if (c == '"') {
                state = State::String;
            } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
                state = State::LineComment;
                ++i;
            } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
                state = State::BlockComment;
                ++i;
            } else if (c == '[' || c == '{') {
                if (++depth > limit)
                    return i;
            } else if ((c == ']' || c == '}') && depth > 0) {
                --depth;
            }
            break;
        case State::String:
            if (c == '\\')
                state = State::Escape;
            else if (c == '"')
                state = State::Plain;
            break;
        case State::Escape:
            state = State::String;
            break;
        case State::LineComment:
            if (c == '\n')
                state = State::Plain;
            break;
        case State::BlockComment:
            if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
                state = State::Plain;
                ++i;
            }
            break;
        }
    }
    return std::nullopt;
}

std::string json_nesting_problem(std::size_t limit) {
    return "nested deeper than " + std::to_string(limit) + " levels of arrays and objects";
}

std::string json_excerpt(const json& value, std::size_t width) {
    // One frame per open array or object: where the walk is inside it.
    struct Frame {
        const json* node;
        json::const_iterator next;
        bool first;
    };
    std::string out;
    std::vector<Frame> open;
    const auto start = [&](const json& v) {
        if (v.is_array() || v.is_object()) {
            out += v.is_array() ? '[' : '{';
            open.push_back({&v, v.cbegin(), true});
        } else {
            out += v.dump(-1, ' ', false, json::error_handler_t::replace);
        }
    };
    start(value);
    while (!open.empty() && out.size() <= width) {
        Frame& frame = open.back();
        if (frame.next == frame.node->cend()) {
            out += frame.node->is_array() ? ']' : '}';
            open.pop_back();
            continue;
        }
        if (!frame.first)
            out += ',';
        frame.first = false;
        const json::const_iterator item = frame.next++;
        if (frame.node->is_object())
            out += json(item.key()).dump(-1, ' ', false, json::error_handler_t::replace) + ':';
        start(*item); // may grow `open`: `frame` is not used after this
    }
    if (out.size() > width)
        out = out.substr(0, width >= 3 ? width - 3 : 0) + "...";
    return out;
}

} // namespace card
