// The last request's report and the store's install log.
#include "platform/win32/device_store_internal.h"
#include "platform/win32/pnp_install_internal.h"
#include "platform/win32/win32_process.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>

namespace win32host {
namespace detail {
namespace {

std::mutex report_lock;
PnpInstallReport last_report;

std::string timestamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string log_lines(const PnpInstallReport& report) {
    std::string text =
        timestamp() + " " + (report.succeeded ? "ok: " : "refused: ") + report.message;
    if (!report.succeeded) {
        text += " [" + win32_error_name(report.error) + "]";
    }
    text += "\n";
    for (const std::string& note : report.notes) {
        text += "    note: " + note + "\n";
    }
    return text;
}

void append_log(const std::filesystem::path& store_dir, const PnpInstallReport& report) {
    std::error_code ec;
    std::filesystem::create_directories(store_dir, ec);
    const std::filesystem::path file = store_dir / detail::kDeviceStoreLogFile;
    const std::string lines = log_lines(report);
    std::ofstream log(file, std::ios::app);
    if (log << lines << std::flush) {
        return;
    }
    // The log is for people, and an install does not fail for it; when the
    // store cannot hold it (the very fault being logged, often) the lines go
    // to standard error rather than nowhere.
    const int error = errno;
    std::cerr << "setupapi.log: cannot write " << file.string() << " ("
              << (ec ? ec.message() : std::string(std::strerror(error))) << "):\n"
              << lines << std::flush;
}

} // namespace

BOOL finish_pnp_request(PnpInstallReport report, const Win32Settings& settings) {
    append_log(settings.device_store_dir, report);
    const DWORD error = report.error;
    const bool succeeded = report.succeeded;
    {
        std::lock_guard guard(report_lock);
        last_report = std::move(report);
    }
    SetLastError(error);
    return succeeded ? TRUE : FALSE;
}

PnpInstallReport pnp_refusal(const PnpRequest& request, DWORD error, std::string message,
                             std::size_t line) {
    PnpInstallReport report;
    report.error = error;
    report.hardware_id = request.hardware_id;
    report.inf_path = request.inf_path;
    report.line = line;
    report.message = std::move(message);
    return report;
}

} // namespace detail

PnpInstallReport last_pnp_install_report() {
    std::lock_guard guard(detail::report_lock);
    return detail::last_report;
}

} // namespace win32host
