#include "app/tvcard/pictures/svg_graphviz.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tvcard {

namespace {

// A pipe whose ends close with it; neither end leaks into other children.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (::pipe2(fd, O_CLOEXEC) != 0)
            throw GraphvizError(false, std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    ~Pipe() {
        close_end(0);
        close_end(1);
    }
    void close_end(int end) {
        if (fd[end] >= 0)
            ::close(fd[end]);
        fd[end] = -1;
    }
};

// A write to a dot that died early must fail with EPIPE, not end tvcard.
class SigpipeIgnored {
  public:
    SigpipeIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &previous_);
    }
    ~SigpipeIgnored() { sigaction(SIGPIPE, &previous_, nullptr); }

  private:
    struct sigaction previous_ {};
};

pid_t spawn(const std::string& program, Pipe& in, Pipe& out, Pipe& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string format = "-Tsvg";
    std::vector<char*> argv{const_cast<char*>(program.c_str()), format.data(), nullptr};
    pid_t child = -1;
    int failed = posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed == ENOENT)
        throw GraphvizError(true, "the Graphviz program '" + program + "' is not on PATH");
    if (failed != 0)
        throw GraphvizError(false, "cannot start '" + program +
                                       "': " + std::string(std::strerror(failed)));
    return child;
}

// Feeds the input and drains both outputs together, so that neither side
// can stall on a full pipe whatever the sizes.
void exchange(const std::string& input, int to_child, int from_child, int errors_from_child,
              std::string& output, std::string& errors) {
    std::size_t written = 0;
    if (input.empty()) {
        ::close(to_child);
        to_child = -1;
    }
    std::string* sinks[] = {&output, &errors};
    int sources[] = {from_child, errors_from_child};
    while (to_child >= 0 || sources[0] >= 0 || sources[1] >= 0) {
        pollfd fds[3] = {{to_child, POLLOUT, 0}, {sources[0], POLLIN, 0}, {sources[1], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (to_child >= 0 && fds[0].revents) {
            ssize_t n = ::write(to_child, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) {
                ::close(to_child);
                to_child = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (sources[i] < 0 || !fds[i + 1].revents)
                continue;
            char buffer[8192];
            ssize_t n = ::read(sources[i], buffer, sizeof buffer);
            if (n > 0)
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                sources[i] = -1;
        }
    }
    if (to_child >= 0)
        ::close(to_child);
}

std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "no message" : line;
}

} // namespace

std::string dot_to_svg(const std::string& dot, const std::string& program) {
    SigpipeIgnored sigpipe;
    Pipe in, out, err;
    pid_t child = spawn(program, in, out, err);
    in.close_end(0);
    out.close_end(1);
    err.close_end(1);
    std::string svg, errors;
    int to_child = in.fd[1];
    in.fd[1] = -1; // exchange() closes it once the input is written
    exchange(dot, to_child, out.fd[0], err.fd[0], svg, errors);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A spawn that cannot report a failed exec (older C libraries) leaves an
    // exit status of 127, as shells do for a command not found.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && svg.empty())
        throw GraphvizError(true, "the Graphviz program '" + program + "' could not be run");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw GraphvizError(false, "'" + program + " -Tsvg' failed: " + first_line(errors));
    return svg;
}

} // namespace tvcard
