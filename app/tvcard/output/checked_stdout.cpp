#include "app/tvcard/output/checked_stdout.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace tvcard {

bool DescriptorBuffer::drain() {
    const char* at = pbase();
    while (error_ == 0 && at < pptr()) {
        ssize_t wrote = ::write(fd_, at, static_cast<std::size_t>(pptr() - at));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            error_ = wrote < 0 ? errno : EIO;
        else
            at += wrote;
    }
    // What could not be written is dropped: the stream has gone bad and says so.
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
    if (!drain())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() {
    return drain() ? 0 : -1;
}

namespace {

int error_of(std::ostream& out) {
    out.flush();
    if (auto* buffer = dynamic_cast<DescriptorBuffer*>(out.rdbuf()))
        return buffer->error();
    return out ? 0 : EIO;
}

} // namespace

WriteState write_state(std::ostream& out) {
    const int error = error_of(out);
    if (error == 0 && out)
        return WriteState::Fine;
    return error == EPIPE ? WriteState::ReaderGone : WriteState::Failed;
}

std::string write_failure_text(std::ostream& out) {
    const int error = error_of(out);
    return std::strerror(error == 0 ? EIO : error);
}

std::ostream& checked_standard_output() {
    std::signal(SIGPIPE, SIG_IGN);
    static DescriptorBuffer buffer(STDOUT_FILENO);
    static std::ostream stream(&buffer);
    return stream;
}

} // namespace tvcard
