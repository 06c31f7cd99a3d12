// The keys of a terminal as the bytes it sends: control characters, the
// escape sequences of the cursor and editing keys (both the CSI "ESC [" and
// the SS3 "ESC O" forms terminals use), and printable bytes. A sequence may
// arrive split over several reads, so the decoder keeps what it has seen.
#pragma once

#include <optional>

namespace tvcard {

enum class KeyKind {
    Char, // a printable byte (UTF-8 bytes pass one by one)
    Enter,
    Backspace,
    Delete,
    Left,
    Right,
    WordLeft,
    WordRight,
    Home,
    End,
    Up,
    Down,
    Tab,
    KillToEnd,   // Ctrl-K
    KillToStart, // Ctrl-U
    KillWord,    // Ctrl-W: the word before the cursor
    Interrupt,   // Ctrl-C
    EndOfInput,  // Ctrl-D
    ClearScreen, // Ctrl-L
};

struct Key {
    KeyKind kind = KeyKind::Char;
    char ch = 0; // Char only

    bool operator==(const Key&) const = default;
};

class KeyDecoder {
  public:
    // The key a byte completes, if any. Unknown sequences and control
    // characters are swallowed whole.
    std::optional<Key> feed(unsigned char byte);

  private:
    enum class State { Ground, Escape, Csi, Ss3 };
    std::optional<Key> control(unsigned char byte);
    std::optional<Key> csi_final(unsigned char byte);

    State state_ = State::Ground;
    int params_[2] = {0, 0};
    int param_count_ = 0;
};

} // namespace tvcard
