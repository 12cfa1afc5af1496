// Codec speed on screenshot-like pictures: the parallel PNG encoder against
// plain libpng at the same settings (level 1, adaptive filters), JPEG, and
// base64 both ways. Output sizes are reported as counters.
#include <benchmark/benchmark.h>

#include <memory>

#include "framework/task_runtime.hpp"
#include "image/base64.hpp"
#include "image/jpeg.hpp"
#include "image/png.hpp"
#include "image/png_fixtures.hpp"
#include "synthetic_screen.hpp"

namespace {

using orvanta::image::RgbaImage;

// Both pictures are drawn on the first call, whichever width is asked for, and kept for the whole
// process. A width other than 1920 gets the 3840x2160 picture, so a new size needs its own picture
// here as well as a new Arg below. Callers fetch the picture before their loop, which keeps the
// drawing out of the timing.
const RgbaImage& screen(int w) {
    static const RgbaImage hd = orvanta::bench::screenshot(1920, 1080);
    static const RgbaImage uhd = orvanta::bench::screenshot(3840, 2160);
    return w == 1920 ? hd : uhd;
}

// Built at first use and then shared by the parallel PNG runs and png_bytes(), so that a pool is
// not started for each encode.
orvanta::framework::TaskRuntime& runtime() {
    static orvanta::framework::TaskRuntime pool(8);
    return pool;
}

// `bytes` is the output size of the last iteration, not a sum. The label is taken from the picture
// itself, so it shows the size really encoded, such as 3840x2160 for the argument 3840.
void set_labels(benchmark::State& state, const RgbaImage& img, size_t bytes) {
    state.counters["out_KiB"] = double(bytes) / 1024.0;
    state.SetLabel(std::to_string(img.width) + "x" + std::to_string(img.height));
}

void BM_PngParallel8(benchmark::State& state) {
    const RgbaImage& img = screen(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        auto png = orvanta::image::encode_png(img, &runtime());
        bytes = png->size();
        benchmark::DoNotOptimize(png->data());
    }
    set_labels(state, img, bytes);
}

// The same call as in BM_PngParallel8 but with a null runtime, so the two differ only in the
// runtime they hand over.
void BM_PngOneThread(benchmark::State& state) {
    const RgbaImage& img = screen(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        auto png = orvanta::image::encode_png(img, nullptr);
        bytes = png->size();
        benchmark::DoNotOptimize(png->data());
    }
    set_labels(state, img, bytes);
}

void BM_LibpngLevel1Adaptive(benchmark::State& state) {
    const RgbaImage& img = screen(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        auto png = orvanta::test::libpng_encode_rgba(img, 1);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    set_labels(state, img, bytes);
}

void BM_JpegQ75(benchmark::State& state) {
    const RgbaImage& img = screen(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        auto jpeg = orvanta::image::encode_jpeg(img, 75, 512 * 1024);
        bytes = jpeg->size();
        benchmark::DoNotOptimize(jpeg->data());
    }
    set_labels(state, img, bytes);
}

// base64 of the 3840x2160 screenshot's PNG, the size an instant capture sends.
const std::vector<uint8_t>& png_bytes() {
    // Encoded once. Both base64 benchmarks ask for it before their loops, so the PNG encoding is
    // never part of their times.
    static const std::vector<uint8_t> bytes = *orvanta::image::encode_png(screen(3840), &runtime());
    return bytes;
}

void BM_Base64Encode(benchmark::State& state) {
    const auto& bytes = png_bytes();
    // The temporary string lives until the end of the statement, so the pointer is still valid
    // when it is used; allocating and freeing the result is timed too.
    for (auto _ : state) benchmark::DoNotOptimize(orvanta::image::base64_encode(bytes).data());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    state.counters["in_KiB"] = double(bytes.size()) / 1024.0;
}

void BM_Base64Decode(benchmark::State& state) {
    const std::string text = orvanta::image::base64_encode(png_bytes());
    for (auto _ : state) benchmark::DoNotOptimize(orvanta::image::base64_decode(text)->data());
    // The rate counts base64 characters here but raw bytes in BM_Base64Encode. Base64 writes 4
    // characters for 3 bytes, so 3 MiB of PNG count as 4 MiB here: scale by 3/4 before comparing
    // the two rates.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["in_KiB"] = double(text.size()) / 1024.0;
}

// Wall-clock time, because the CPU time measured by default is the calling thread's and would miss
// work done on the pool. The other codecs use it too, to stay comparable.
BENCHMARK(BM_PngParallel8)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngOneThread)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibpngLevel1Adaptive)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegQ75)->Arg(1920)->Arg(3840)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
