// Scroll-capture frame work: stitching 2, 13, 30 and 300 frames and hashing
// one frame, beside a plain copy of the same frames into touched memory as
// the floor. Frames are cut from one long synthetic page, each scrolled about
// half a frame further.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "base/huge_pages.hpp"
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

// A fresh copy of the frames, as the scroll worker hands them over (each
// frame its own buffer, already written, in huge pages as the grabber
// reserves it): the stitcher takes them by move, and gives them up.
std::vector<RgbaImage> fresh_copy(const FrameSet& set) {
    std::vector<RgbaImage> out;
    for (const RgbaImage& f : set.frames) {
        RgbaImage copy;
        copy.width = f.width;
        copy.height = f.height;
        orvanta::reserve_in_huge_pages(copy.pixels, f.pixels.size());
        copy.pixels.assign(f.pixels.begin(), f.pixels.end());
        out.push_back(std::move(copy));
    }
    return out;
}

// The whole stitcher: matching every pair and laying the frames out. The
// frames are moved in; copying them beforehand is not timed.
void BM_Stitch(benchmark::State& state) {
    const auto& set = frames(int(state.range(0)), uint32_t(state.range(1)), uint32_t(state.range(2)));
    uint32_t height = 0;
    {
        QuietStderr quiet;
        for (auto _ : state) {
            std::vector<RgbaImage> input = fresh_copy(set);
            const auto start = std::chrono::steady_clock::now();
            RgbaImage out = orvanta::capture::stitch_frames(std::move(input)).image;
            benchmark::DoNotOptimize(out.pixels.data());
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            height = out.height;
        }
    }
    state.counters["out_rows"] = height;
    state.counters["in_MiB"] = double(set.bytes) / (1 << 20);
}

// Laying the frames out alone, as at the end of a capture: the frames were
// matched and taken while they came in (not timed).
void BM_StitchLayout(benchmark::State& state) {
    const auto& set = frames(int(state.range(0)), uint32_t(state.range(1)), uint32_t(state.range(2)));
    QuietStderr quiet;
    for (auto _ : state) {
        std::vector<RgbaImage> input = fresh_copy(set);
        orvanta::capture::Stitcher stitcher(std::move(input[0]));
        for (size_t i = 1; i < input.size(); ++i) {
            const auto m = stitcher.match(input[i]);
            stitcher.take(std::move(input[i]), m);
        }
        const auto start = std::chrono::steady_clock::now();
        RgbaImage out = stitcher.finish().image;
        benchmark::DoNotOptimize(out.pixels.data());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// The floor: a plain copy of every frame into memory allocated and written
// once, before the runs (no allocation, no page faults per run).
void BM_CopyAllFrames(benchmark::State& state) {
    const auto& set = frames(int(state.range(0)), uint32_t(state.range(1)), uint32_t(state.range(2)));
    std::vector<uint8_t> out(set.bytes, 1);
    for (auto _ : state) {
        uint8_t* p = out.data();
        for (const auto& f : set.frames) {
            std::memcpy(p, f.pixels.data(), f.pixels.size());
            p += f.pixels.size();
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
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

// 13 frames of 1920 x 1000, each 502 rows below the one before: a page of
// 7,024 rows, the case the stitcher's goal is measured on.
void stitch_args(benchmark::internal::Benchmark* b) {
    for (int count : {2, 13, 30, 300}) {
        b->Args({count, 1200, 800});
        b->Args({count, 1920, 1000});
    }
    b->ArgNames({"frames", "w", "h"});
}

BENCHMARK(BM_Stitch)->Apply(stitch_args)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_StitchLayout)->Args({13, 1920, 1000})->Args({30, 1200, 800})->ArgNames({"frames", "w", "h"})
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CopyAllFrames)->Apply(stitch_args)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameHash)->Args({1200, 800})->Args({1920, 1000})->ArgNames({"w", "h"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyOneFrame)->Args({1200, 800})->Args({1920, 1000})->ArgNames({"w", "h"})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
