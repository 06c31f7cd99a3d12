// What tvcard reports when it cannot do what was asked: a usage error (the
// command line, a script's syntax, an input file) or a failure of the command
// itself (the driver refused, the device did not start). Both carry the
// message and a hint on how to put it right, and a failure on the card may
// carry what the command had found by then, for programs reading --json.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace tvcard {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; // the command ran and failed
inline constexpr int kExitUsage = 2;   // tvcard was asked something it cannot do as written
// The reader of standard output went away (a closed pipe): the status a tool
// killed by SIGPIPE leaves, without the noise.
inline constexpr int kExitReaderGone = 128 + 13;

class CliError : public std::runtime_error {
  public:
    CliError(int exit_code, const std::string& message, std::string hint,
             nlohmann::json partial = nullptr)
        : std::runtime_error(message), hint_(std::move(hint)), exit_code_(exit_code),
          partial_(std::move(partial)) {}
    const std::string& hint() const { return hint_; }
    int exit_code() const { return exit_code_; }
    // The command's result up to the failure (an object), or null.
    const nlohmann::json& partial() const { return partial_; }

  private:
    std::string hint_;
    int exit_code_;
    nlohmann::json partial_;
};

class UsageError : public CliError {
  public:
    explicit UsageError(const std::string& message,
                        std::string hint = "Run 'tvcard --help' for the commands and options.")
        : CliError(kExitUsage, message, std::move(hint)) {}
};

class CommandError : public CliError {
  public:
    explicit CommandError(const std::string& message, std::string hint = {},
                          nlohmann::json partial = nullptr)
        : CliError(kExitFailure, message, std::move(hint), std::move(partial)) {}
};

} // namespace tvcard
