// What tvcard reports when it cannot do what was asked: a usage error (the
// command line, a script's syntax, an input file) or a failure of the command
// itself (the driver refused, the device did not start). Both carry the
// message and a hint on how to put it right.
#pragma once

#include <stdexcept>
#include <string>

namespace tvcard {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; // the command ran and failed
inline constexpr int kExitUsage = 2;   // tvcard was asked something it cannot do as written

class CliError : public std::runtime_error {
  public:
    CliError(int exit_code, const std::string& message, std::string hint)
        : std::runtime_error(message), hint_(std::move(hint)), exit_code_(exit_code) {}
    const std::string& hint() const { return hint_; }
    int exit_code() const { return exit_code_; }

  private:
    std::string hint_;
    int exit_code_;
};

class UsageError : public CliError {
  public:
    explicit UsageError(const std::string& message,
                        std::string hint = "Run 'tvcard --help' for the commands and options.")
        : CliError(kExitUsage, message, std::move(hint)) {}
};

class CommandError : public CliError {
  public:
    explicit CommandError(const std::string& message, std::string hint = {})
        : CliError(kExitFailure, message, std::move(hint)) {}
};

} // namespace tvcard
