#include "app/tvcard/shell/line_keys.h"

namespace tvcard {

namespace {

constexpr unsigned char kEscape = 0x1B;

Key key(KeyKind kind) {
    return Key{kind, 0};
}

} // namespace

std::optional<Key> KeyDecoder::control(unsigned char byte) {
    switch (byte) {
    case 0x01:
        return key(KeyKind::Home);
    case 0x02:
        return key(KeyKind::Left);
    case 0x03:
        return key(KeyKind::Interrupt);
    case 0x04:
        return key(KeyKind::EndOfInput);
    case 0x05:
        return key(KeyKind::End);
    case 0x06:
        return key(KeyKind::Right);
    case 0x08:
    case 0x7F:
        return key(KeyKind::Backspace);
    case '\t':
        return key(KeyKind::Tab);
    case '\r':
    case '\n':
        return key(KeyKind::Enter);
    case 0x0B:
        return key(KeyKind::KillToEnd);
    case 0x0C:
        return key(KeyKind::ClearScreen);
    case 0x0E:
        return key(KeyKind::Down);
    case 0x10:
        return key(KeyKind::Up);
    case 0x15:
        return key(KeyKind::KillToStart);
    case 0x17:
        return key(KeyKind::KillWord);
    default:
        return std::nullopt;
    }
}

// ESC [ A..D arrows, H/F home and end, N ~ for the editing keys; a second
// parameter is a modifier (5 Ctrl, 3 Alt), which makes arrows move by words.
std::optional<Key> KeyDecoder::csi_final(unsigned char byte) {
    const bool modified = param_count_ >= 2 && params_[1] > 1;
    switch (byte) {
    case 'A':
        return key(KeyKind::Up);
    case 'B':
        return key(KeyKind::Down);
    case 'C':
        return key(modified ? KeyKind::WordRight : KeyKind::Right);
    case 'D':
        return key(modified ? KeyKind::WordLeft : KeyKind::Left);
    case 'H':
        return key(KeyKind::Home);
    case 'F':
        return key(KeyKind::End);
    case '~':
        switch (params_[0]) {
        case 1:
        case 7:
            return key(KeyKind::Home);
        case 3:
            return key(KeyKind::Delete);
        case 4:
        case 8:
            return key(KeyKind::End);
        default:
            return std::nullopt;
        }
    default:
        return std::nullopt;
    }
}

std::optional<Key> KeyDecoder::feed(unsigned char byte) {
    switch (state_) {
    case State::Ground:
        if (byte == kEscape) {
            state_ = State::Escape;
            return std::nullopt;
        }
        if (byte >= 0x20 && byte != 0x7F)
            return Key{KeyKind::Char, static_cast<char>(byte)};
        return control(byte);
    case State::Escape:
        if (byte == '[') {
            state_ = State::Csi;
            params_[0] = params_[1] = 0;
            param_count_ = 0;
            return std::nullopt;
        }
        if (byte == 'O') {
            state_ = State::Ss3;
            return std::nullopt;
        }
        state_ = State::Ground;
        if (byte == 'b' || byte == 'B')
            return key(KeyKind::WordLeft);
        if (byte == 'f' || byte == 'F')
            return key(KeyKind::WordRight);
        if (byte == kEscape) {
            state_ = State::Escape;
            return std::nullopt;
        }
        return std::nullopt; // Alt and another key: nothing bound
    case State::Csi:
        if (byte >= '0' && byte <= '9') {
            if (param_count_ == 0)
                param_count_ = 1;
            int& p = params_[param_count_ - 1];
            if (p < 10000)
                p = p * 10 + (byte - '0');
            return std::nullopt;
        }
        if (byte == ';') {
            if (param_count_ == 0)
                param_count_ = 1;
            if (param_count_ < 2)
                ++param_count_;
            return std::nullopt;
        }
        if (byte >= 0x20 && byte < 0x40)
            return std::nullopt; // other parameter and intermediate bytes
        state_ = State::Ground;
        return csi_final(byte);
    case State::Ss3:
        state_ = State::Ground;
        params_[0] = params_[1] = 0;
        param_count_ = 0;
        return byte == '~' ? std::nullopt : csi_final(byte);
    }
    return std::nullopt;
}

} // namespace tvcard
