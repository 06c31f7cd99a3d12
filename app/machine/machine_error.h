// A machine that cannot be booted as asked: the message says what was wrong,
// the hint how to put it right, the kind whose fault it is.
#pragma once

#include <stdexcept>
#include <string>

namespace machine {

enum class MachineErrorKind {
    Input,       // a file the user gave (settings, air) does not read
    Environment, // the build is not complete (a driver image is missing)
};

class MachineError : public std::runtime_error {
  public:
    MachineError(MachineErrorKind kind, const std::string& message, std::string hint = {})
        : std::runtime_error(message), hint_(std::move(hint)), kind_(kind) {}
    const std::string& hint() const { return hint_; }
    MachineErrorKind kind() const { return kind_; }

  private:
    std::string hint_;
    MachineErrorKind kind_;
};

} // namespace machine
