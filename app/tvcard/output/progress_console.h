// What a person at the console sees of a scan and how they stop it: the
// progress on standard error and Ctrl-C (the caller holds the InterruptGuard
// for the command), for the scans of one tvcard run.
#pragma once

#include "app/tvcard/output/progress_interrupt.h"
#include "app/tvcard/output/progress_scan.h"

#include <memory>
#include <ostream>

namespace tvcard {

// Whether `err` is the process's standard error and that is a terminal.
bool is_terminal_stream(const std::ostream& err);

class ScanConsole : public ScanObserver {
  public:
    // `err_is_terminal` decides the live line; a scan's --progress the
    // plain lines elsewhere.
    ScanConsole(std::ostream& err, bool err_is_terminal)
        : err_(err), err_is_terminal_(err_is_terminal) {}

    void scan_started(std::size_t total, bool progress_asked) override;
    void channel_started(const ScanStep& step) override;
    void channel_done(const ScanStep& step) override;
    bool stop_requested() override;
    void scan_ended(unsigned interrupted_after) override;

    // A scan of this run was stopped by Ctrl-C.
    bool interrupted() const { return interrupted_; }

  private:
    std::ostream& err_;
    bool err_is_terminal_;
    bool interrupted_ = false;
    std::unique_ptr<ProgressDisplay> display_;
};

} // namespace tvcard
