#include "tests/load/tracking_watch.h"

#include <algorithm>

namespace loadtest {

namespace {
constexpr const char* kTrackingThread = "DemodTrackingThread";
}

void TrackingWatch::see(const hk::DebugRecord& record) {
    if (record.kind != hk::DebugRecordKind::Print || record.thread != kTrackingThread)
        return;
    std::lock_guard lock(mutex_);
    ++lines_;
    if (record.text == "DemodTrackingThread()\n")
        ++started_;
    else if (record.text == "Demod Tracking Thread killed\n")
        ++ended_;
    if (started_ >= ended_)
        most_alive_ = std::max(most_alive_, started_ - ended_);
}

std::size_t TrackingWatch::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::size_t TrackingWatch::ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::size_t TrackingWatch::most_alive() const {
    std::lock_guard lock(mutex_);
    return most_alive_;
}

std::size_t TrackingWatch::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

} // namespace loadtest
