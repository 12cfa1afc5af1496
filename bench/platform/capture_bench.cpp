// Capturing the screen into a kept RGBA image at 1920x1080 and 3840x2160,
// the pixel conversion alone, and a plain copy of as many bytes as the floor.
// Run on a 3840x2160x24 X screen (scripts/bench-platform.sh).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/displays.hpp"
#include "platform/screen_capture.hpp"
#include "platform/x11/pixel_convert.hpp"

namespace {

using orvanta::image::RgbaImage;

// Call it after the loop, when the iteration count is final. The product is taken in 64 bits: a
// 3840x2160 frame is 33,177,600 bytes, so 65 iterations already pass 2^31.
void set_bytes(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_CaptureArea(benchmark::State& state) {
    const auto w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
    auto m = orvanta::platform::main_monitor();
    // Each size is checked on its own: on a 1920x1080 monitor the smaller case runs and the
    // 3840x2160 one is reported as skipped.
    if (!m || m->bounds.width < w || m->bounds.height < h) {
        state.SkipWithError("needs an X screen of at least this size");
        return;
    }
    RgbaImage img;
    if (!orvanta::platform::capture_area({0, 0, w, h}, img)) {  // warm: segment and buffer exist
        state.SkipWithError("capture failed");
        return;
    }
    for (auto _ : state) {
        auto st = orvanta::platform::capture_area({0, 0, w, h}, img);
        benchmark::DoNotOptimize(img.pixels.data());
        if (!st) state.SkipWithError(st.error().c_str());
    }
    set_bytes(state, size_t(w) * h * 4);
}

void BM_ConvertBgrx(benchmark::State& state) {
    const auto w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
    std::vector<uint8_t> src(size_t(w) * h * 4, 0x5A);
    // Kept across iterations: the conversion before the loop fills it once, so the timed ones
    // start with an image that has already been through a conversion of this size.
    RgbaImage img;
    orvanta::platform::x11::PixelLayout layout;  // 32-bit blue-green-red-unused
    (void)orvanta::platform::x11::convert_to_rgba(src.data(), size_t(w) * 4, w, h, layout, img);
    for (auto _ : state) {
        (void)orvanta::platform::x11::convert_to_rgba(src.data(), size_t(w) * 4, w, h, layout, img);
        benchmark::DoNotOptimize(img.pixels.data());
    }
    set_bytes(state, size_t(w) * h * 4);
}

// One kernel of the common layout on its own (0 portable, 1 SSSE3, 2 AVX2).
void BM_BgrxKernel(benchmark::State& state) {
    const auto k = orvanta::platform::x11::BgrxKernel(state.range(2));
    // Asked before the kernel is run, since executing instructions the processor lacks would end
    // the whole program; this way only that row is skipped.
    if (!orvanta::platform::x11::kernel_supported(k)) {
        state.SkipWithError("not supported by this processor");
        return;
    }
    // The picture is handled as one unbroken run of pixels, with no rows or stride, unlike in
    // BM_ConvertBgrx.
    const size_t pixels = size_t(state.range(0)) * size_t(state.range(1));
    // Filling both buffers here touches their pages, so first-use page faults stay out of the
    // loop.
    std::vector<uint8_t> src(pixels * 4, 0x5A), dst(pixels * 4, 0);
    for (auto _ : state) {
        orvanta::platform::x11::bgrx_to_rgba(src.data(), dst.data(), pixels, k);
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler assume the written pixels are read, so it cannot drop the stores of a
        // run that the next one overwrites.
        benchmark::ClobberMemory();
    }
    set_bytes(state, pixels * 4);
}

void BM_Memcpy(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
    std::vector<uint8_t> src(bytes, 0x5A), dst(bytes, 0);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, bytes);
}

// Begins with an arrow because it continues a BENCHMARK(...) expression. BM_BgrxKernel does not
// use it, so a size added here must be added there too.
#define SIZES ->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_CaptureArea) SIZES;
BENCHMARK(BM_ConvertBgrx) SIZES;
BENCHMARK(BM_Memcpy) SIZES;
// Two products, one per screen size, give 2 x 3 = 6 cases. A single product over both widths and
// both heights would give 12, with mixed sizes such as 1920x2160.
BENCHMARK(BM_BgrxKernel)
    ->ArgsProduct({{1920}, {1080}, {0, 1, 2}})
    ->ArgsProduct({{3840}, {2160}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
