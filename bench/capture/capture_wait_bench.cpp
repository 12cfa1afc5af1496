// The user's wait for a shortcut capture: grabbing the main display and
// encoding it as PNG on the task runtime, with a screenshot-like picture on
// screen. Run it on a private screen of the size to measure:
//   scripts/xsession.sh --screen 3840x2160x24 --no-wm -- build/bench/capture/capture_wait_bench
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

#include "framework/task_runtime.hpp"
#include "image/png.hpp"
#include "platform/displays.hpp"
#include "platform/screen_capture.hpp"
#include "root_picture.hpp"

namespace {

using namespace orvanta;

// Paints the root window once with a screenshot-like picture.
void paint_screen() {
    static bool painted = false;
    if (painted) return;
    painted = true;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    bench::paint_root_picture(d);
    // The connection stays open so the background stays.
}

framework::TaskRuntime& runtime() {
    static framework::TaskRuntime tasks(8);
    return tasks;
}

void BM_CaptureThenPng(benchmark::State& state) {
    paint_screen();
    size_t bytes = 0;
    auto monitors = platform::list_monitors();
    auto* main = monitors ? platform::primary_or_first(*monitors) : nullptr;
    if (!main) return state.SkipWithError("no monitor");
    image::RgbaImage image;
    for (auto _ : state) {
        auto frame = platform::grab_monitor_frame(*main);
        if (!frame) {
            state.SkipWithError(frame.error().c_str());
            return;
        }
        platform::frame_to_rgba(**frame, image);
        auto png = image::encode_png(image, &runtime());
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["png_kib"] = double(bytes) / 1024;
}
BENCHMARK(BM_CaptureThenPng)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
