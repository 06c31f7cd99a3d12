// Standard output written straight to its file descriptor, so that a write
// that fails is known with its reason: a full disk is an error tvcard
// reports, a reader that closed the pipe (`tvcard scan | head -3`) is the
// sign to stop quietly. SIGPIPE is ignored for this to work; the stream goes
// bad on the first failed write and stays so.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace tvcard {

class DescriptorBuffer : public std::streambuf {
  public:
    explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~DescriptorBuffer() override { sync(); }
    DescriptorBuffer(const DescriptorBuffer&) = delete;
    DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

    // The errno of the first write that failed, 0 while none has.
    int error() const { return error_; }

  protected:
    int_type overflow(int_type c) override;
    int sync() override;

  private:
    bool drain();

    int fd_;
    int error_ = 0;
    char buffer_[4096];
};

// How a stream's writes went: fine, the reader went away, or another failure.
enum class WriteState { Fine, ReaderGone, Failed };
WriteState write_state(std::ostream& out);

// "No space left on device": what the failed write met, in words.
std::string write_failure_text(std::ostream& out);

// Standard output as a checked stream; SIGPIPE is set to be ignored first.
std::ostream& checked_standard_output();

} // namespace tvcard
