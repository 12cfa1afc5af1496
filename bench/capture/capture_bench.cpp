// Scroll-capture frame work: stitching 2, 30 and 300 frames and hashing one
// frame, beside a plain copy of the same frames as the floor. Frames are cut
// from one long synthetic page, each scrolled about half a frame further.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "capture/crop.hpp"
#include "capture/frame_hash.hpp"
#include "capture/stitch.hpp"
#include "synthetic_screen.hpp"

namespace {

using orvanta::image::RgbaImage;

struct FrameSet {
    std::vector<RgbaImage> frames;
    size_t bytes = 0;
};

// `count` frames of w x h, each scrolled h / 2 + 2 rows below the one
// before (about the step the scroll worker aims at), so that every pair of
// this text-heavy page is accepted and the whole path is measured.
const FrameSet& frames(int count, uint32_t w, uint32_t h) {
    static std::map<std::tuple<int, uint32_t, uint32_t>, FrameSet> cache;
    auto& set = cache[{count, w, h}];
    if (!set.frames.empty()) return set;
    const uint32_t step = h / 2 + 2;
    const RgbaImage page = orvanta::bench::tall_page(w, h + uint32_t(count - 1) * step);
    for (int i = 0; i < count; ++i) {
        auto f = orvanta::capture::crop_image(page, {0, uint32_t(i) * step, w, h});
        set.bytes += f.pixels.size();
        set.frames.push_back(std::move(f));
    }
    return set;
}

// Stitching logs a line per pair; keep it out of the benchmark's output.
class QuietStderr {
public:
    QuietStderr() : saved_(dup(2)) {
        FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 2);
        std::fclose(null);
    }
    ~QuietStderr() {
        dup2(saved_, 2);
        close(saved_);
    }

private:
    int saved_;
};

void BM_Stitch(benchmark::State& state) {
    const auto& set = frames(int(state.range(0)), uint32_t(state.range(1)), uint32_t(state.range(2)));
    uint32_t height = 0;
    {
        QuietStderr quiet;
        for (auto _ : state) {
            RgbaImage out = orvanta::capture::stitch_frames(set.frames).image;
            height = out.height;
            benchmark::DoNotOptimize(out.pixels.data());
        }
    }
    state.counters["out_rows"] = height;
    state.counters["in_MiB"] = double(set.bytes) / (1 << 20);
}

// The floor: copying every frame once into a canvas allocated per run.
void BM_CopyAllFrames(benchmark::State& state) {
    const auto& set = frames(int(state.range(0)), uint32_t(state.range(1)), uint32_t(state.range(2)));
    for (auto _ : state) {
        std::vector<uint8_t> out(set.bytes);
        uint8_t* p = out.data();
        for (const auto& f : set.frames) {
            std::memcpy(p, f.pixels.data(), f.pixels.size());
            p += f.pixels.size();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["in_MiB"] = double(set.bytes) / (1 << 20);
}

void BM_FrameHash(benchmark::State& state) {
    const auto& set = frames(1, uint32_t(state.range(0)), uint32_t(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(orvanta::capture::frame_hash(set.frames[0]));
}

void BM_CopyOneFrame(benchmark::State& state) {
    const auto& set = frames(1, uint32_t(state.range(0)), uint32_t(state.range(1)));
    std::vector<uint8_t> out(set.bytes);
    for (auto _ : state) {
        std::memcpy(out.data(), set.frames[0].pixels.data(), set.bytes);
        benchmark::DoNotOptimize(out.data());
    }
}

void stitch_args(benchmark::internal::Benchmark* b) {
    for (int count : {2, 30, 300}) {
        b->Args({count, 1200, 800});
        b->Args({count, 1920, 1000});
    }
    b->ArgNames({"frames", "w", "h"});
}

BENCHMARK(BM_Stitch)->Apply(stitch_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyAllFrames)->Apply(stitch_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameHash)->Args({1200, 800})->Args({1920, 1000})->ArgNames({"w", "h"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyOneFrame)->Args({1200, 800})->Args({1920, 1000})->ArgNames({"w", "h"})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
