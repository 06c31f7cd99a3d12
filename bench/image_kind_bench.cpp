// The two kinds of driver image side by side: what a load costs (reading,
// mapping, DriverEntry and the unload), and how fast a whole ATSC scan runs
// on each (the PE image's IRQL changes are trapped moves to and from CR8).
// The Windows images are taken from TVCARD_WINDOWS_IMAGES or the folder
// 'make windows' fills; without them their benchmarks are skipped.
#include "bench/bench_clock.h"
#include "bench/bench_machine.h"
#include "bench/bench_scan.h"
#include "platform/loader/image.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace bench {
namespace {

ldr::ImageSource source_of(int kind) {
    if (kind == 0)
        return ldr::Image::parse_image_source("so");
    const char* chosen = std::getenv("TVCARD_WINDOWS_IMAGES");
    return ldr::ImageSource{ldr::ImageKind::Windows,
                            chosen != nullptr ? chosen : ldr::Image::default_windows_directory()};
}

bool usable(benchmark::State& state, const ldr::ImageSource& source) {
    if (source.kind == ldr::ImageKind::Windows &&
        !std::filesystem::exists(std::filesystem::path(source.directory) / "plimtor.sys")) {
        state.SkipWithError("no Windows images (make windows)");
        return false;
    }
    ldr::Image::set_image_source(source);
    return true;
}

void BM_LoadAndUnload(benchmark::State& state) {
    if (!usable(state, source_of(static_cast<int>(state.range(0)))))
        return;
    for (auto _ : state) {
        auto image = ldr::Image::load("plimtor");
        benchmark::DoNotOptimize(image->entry_status());
        image->unload();
    }
    state.SetLabel(state.range(0) == 0 ? "plimtor.so" : "plimtor.sys");
}
BENCHMARK(BM_LoadAndUnload)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_AtscScanByKind(benchmark::State& state) {
    if (!usable(state, source_of(static_cast<int>(state.range(0)))))
        return;
    ScanSettings settings;
    ClockSpan total;
    for (auto _ : state) {
        auto booted = boot();
        ks::Tuner tuner = find_tuner();
        DualClock clock;
        scan(*booted, tuner, settings);
        const ClockSpan span = clock.elapsed();
        state.SetIterationTime(span.real_seconds);
        total.virtual_time += span.virtual_time;
        total.real_seconds += span.real_seconds;
        booted->shutdown();
    }
    state.counters["speed"] = total.speed();
    state.SetLabel(state.range(0) == 0 ? "shared objects" : "x64 PE images");
}
BENCHMARK(BM_AtscScanByKind)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
} // namespace bench
