// Graphviz's dot as a child process: DOT text on its standard input, the SVG
// it draws read from its standard output. Started with an argument vector
// (no shell), found on PATH.
#pragma once

#include <stdexcept>
#include <string>

namespace tvcard {

class GraphvizError : public std::runtime_error {
  public:
    GraphvizError(bool missing, const std::string& message)
        : std::runtime_error(message), missing_(missing) {}
    // dot is not installed (not found on PATH).
    bool missing() const { return missing_; }

  private:
    bool missing_;
};

// `program` is "dot" but for tests. Throws GraphvizError when dot cannot be
// started or fails (its own message in the error).
std::string dot_to_svg(const std::string& dot, const std::string& program = "dot");

} // namespace tvcard
