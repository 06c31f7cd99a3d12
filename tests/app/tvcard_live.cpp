#include "tests/app/tvcard_live.h"

#include "tests/app/tvcard_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

LiveTvcard::LiveTvcard(const std::vector<std::string>& arguments, Output output,
                       const std::string& input) {
    std::filesystem::path dir = test_directory();
    err_path_ = dir / "live-stderr.txt";
    std::filesystem::remove(err_path_);
    std::vector<std::string> words{TVCARD_EXE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"TERM=xterm", "TVCARD_HISTORY=",
                                 "TVCARD_DEVICE_STORE=" + (dir / "no-device-store").string()};
    const std::string err = err_path_.string();
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    if (output == Output::Terminal) {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 24;
        pid_ = ::forkpty(&out_, nullptr, nullptr, &size);
    } else {
        if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0)
            return;
        pid_ = ::fork();
    }
    if (pid_ == 0) {
        for (std::string& setting : env)
            ::putenv(setting.data());
        int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (e < 0 || ::dup2(e, 2) < 0)
            ::_exit(126);
        if (output == Output::Pipe && (::dup2(in_pipe[0], 0) < 0 || ::dup2(out_pipe[1], 1) < 0))
            ::_exit(126);
        if (output == Output::Pipe)
            for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]})
                ::close(fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (output == Output::Pipe) {
        ::close(in_pipe[0]);
        ::close(out_pipe[1]);
        out_ = out_pipe[0];
        // A short input fits the pipe; the child reads it when it wants.
        if (!input.empty() && ::write(in_pipe[1], input.data(), input.size()) < 0)
            ::perror("write");
        ::close(in_pipe[1]);
    }
}

LiveTvcard::~LiveTvcard() {
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        ::close(out_);
}

bool LiveTvcard::read_some(std::chrono::steady_clock::time_point deadline) {
    if (out_ < 0)
        return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
        return false;
    char buffer[4096];
    ssize_t got = ::read(out_, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    pending_.append(buffer, static_cast<std::size_t>(got));
    return true;
}

std::optional<std::string> LiveTvcard::next_line(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        if (!read_some(deadline))
            return std::nullopt;
    }
}

std::vector<std::string> LiveTvcard::lines_until(const std::string& text,
                                                 std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<std::string> lines;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        std::optional<std::string> line = next_line(std::max(left, std::chrono::milliseconds(0)));
        if (!line)
            return {};
        lines.push_back(*line);
        if (line->find(text) != std::string::npos)
            return lines;
    }
}

bool LiveTvcard::shows(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pending_.find(text) == std::string::npos)
        if (!read_some(deadline))
            return false;
    return true;
}

std::string LiveTvcard::rest(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (read_some(deadline)) {
    }
    std::string all;
    all.swap(pending_);
    return all;
}

void LiveTvcard::type(const std::string& keys) {
    if (::write(out_, keys.data(), keys.size()) < 0)
        ::perror("write");
}

void LiveTvcard::signal(int number) const {
    ::kill(pid_, number);
}

int LiveTvcard::wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            break;
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        // A terminal's output must be drained or the child blocks on it.
        if (!read_some(std::chrono::steady_clock::now() + std::chrono::milliseconds(20)))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string LiveTvcard::err() const {
    return read_file(err_path_);
}

void LiveTvcard::close_output() {
    if (out_ >= 0)
        ::close(out_);
    out_ = -1;
}
