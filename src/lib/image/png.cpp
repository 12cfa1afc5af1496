#include "image/png.hpp"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include <fmt/format.h>

#include "image/png_filter.hpp"

namespace orvanta::image {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// zlib stream header: deflate with a 32 KiB window, "fastest" level flag.
constexpr uint8_t kZlibHeader[2] = {0x78, 0x01};
constexpr size_t kMaxChunk = size_t(1) << 30;       // well below PNG's 2^31 - 1
constexpr size_t kMinStripBytes = 256 * 1024;       // smaller strips cost more than they gain
constexpr size_t kBatchBytes = 128 * 1024;          // filtered bytes fed to deflate at once
constexpr unsigned kStripsPerThread = 3;            // spare strips even out uneven work
constexpr uint32_t kMaxWidth = (1u << 28) - 1;

void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// A growable byte buffer whose unused room is never touched, so reserving
// generously costs no page faults.
class Bytes {
public:
    void reserve(size_t n) {
        if (n <= cap_) return;
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[n]);
        if (size_) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        cap_ = n;
    }
    uint8_t* end() { return data_.get() + size_; }
    size_t room() const { return cap_ - size_; }
    void grow_by(size_t n) { size_ += n; }
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
    size_t cap_ = 0;
};

// One deflate stream per thread, reset between strips: initialising one
// allocates a few hundred KiB, which is worth doing once.
class Deflater {
public:
    Deflater() = default;
    ~Deflater() {
        if (ok_) deflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // A reset stream, or nullptr when zlib cannot get its memory.
    z_stream* get() {
        if (ok_) {
            deflateReset(&z_);
            return &z_;
        }
        std::memset(&z_, 0, sizeof z_);
        // Raw deflate (the zlib header and trailer are written around the
        // strips), level 1, libpng's memory level and strategy.
        ok_ = deflateInit2(&z_, 1, Z_DEFLATED, -15, 8, Z_FILTERED) == Z_OK;
        return ok_ ? &z_ : nullptr;
    }

private:
    z_stream z_{};
    bool ok_ = false;
};

Deflater& thread_deflater() {
    thread_local Deflater deflater;
    return deflater;
}

// The compressed form of a band of rows.
struct Strip {
    Bytes data;              // raw deflate output
    uint32_t adler = 1;      // Adler-32 of the filtered bytes
    uint32_t crc = 0;        // CRC-32 of data
    size_t filtered = 0;     // how many filtered bytes
    std::string error;
};

std::string zlib_error(const z_stream* z, int code) {
    return fmt::format("deflate failed: {} ({})", z && z->msg ? z->msg : "zlib error", code);
}

// An encoding's rows: RGBA read in place (no `to_rgba`), or rows of another
// layout turned into RGBA on the way.
using Source = ConvertedRows;

size_t row_bytes(const Source& img) { return size_t(img.width) * 4; }

// Filters rows [y0, y1) and deflates them; the last strip of the image ends
// the deflate stream, every other one ends on a full flush (byte aligned,
// no final block) so the next strip's data can follow it directly.
void compress_strip(const Source& img, uint32_t y0, uint32_t y1, bool last, Strip& out) {
    const size_t row_bytes = image::row_bytes(img);
    const size_t line = row_bytes + 1;
    const size_t total = line * (y1 - y0);
    z_stream* z = thread_deflater().get();
    if (!z) {
        out.error = "deflate failed: cannot initialise the compressor";
        return;
    }
    thread_local std::vector<uint8_t> batch;
    // The filter's scratch rows depend on the width; of the height only
    // whether there is more than one row.
    thread_local std::unique_ptr<RowFilter> filter;
    thread_local uint32_t filter_w = 0;
    thread_local bool filter_tall = false;
    if (!filter || filter_w != img.width || filter_tall != (img.height > 1)) {
        filter = std::make_unique<RowFilter>(img.width, img.height);
        filter_w = img.width;
        filter_tall = img.height > 1;
    }
    const size_t rows_per_batch = std::max<size_t>(1, kBatchBytes / line);
    if (batch.size() < rows_per_batch * line) batch.resize(rows_per_batch * line);

    // Rows to convert go through two RGBA rows: the one filtered and the one
    // above it.
    thread_local std::vector<uint8_t> converted;
    if (img.to_rgba && converted.size() < 2 * row_bytes) converted.resize(2 * row_bytes);
    uint8_t* const turn[2] = {converted.data(), converted.data() + row_bytes};
    unsigned next_turn = 0;
    auto rgba_row = [&](uint32_t y) -> const uint8_t* {
        const uint8_t* src = img.data + size_t(y) * img.stride;
        if (!img.to_rgba) return src;
        uint8_t* dst = turn[next_turn];
        next_turn ^= 1;
        img.to_rgba(src, dst, img.width);
        return dst;
    };
    const uint8_t* prior = y0 > 0 ? rgba_row(y0 - 1) : nullptr;

    out.data.reserve(deflateBound(z, uLong(std::min<size_t>(total, ~uLong(0) / 2))) + 64);
    out.filtered = total;
    uint32_t adler = uint32_t(adler32(0, nullptr, 0));
    for (uint32_t y = y0; y < y1;) {
        const uint32_t n = uint32_t(std::min<size_t>(rows_per_batch, y1 - y));
        for (uint32_t r = 0; r < n; ++r) {
            const uint8_t* row = rgba_row(y + r);
            filter->filter(row, prior, batch.data() + r * line);
            prior = row;
        }
        y += n;
        const size_t bytes = n * line;
        adler = uint32_t(adler32_z(adler, batch.data(), bytes));
        const int flush = y < y1 ? Z_NO_FLUSH : (last ? Z_FINISH : Z_FULL_FLUSH);
        z->next_in = batch.data();
        z->avail_in = uInt(bytes);
        for (;;) {
            if (out.data.room() < 64) out.data.reserve(out.data.size() + out.data.size() / 2 + 4096);
            const size_t room = std::min<size_t>(out.data.room(), 1u << 30);
            z->next_out = out.data.end();
            z->avail_out = uInt(room);
            const int rc = deflate(z, flush);
            out.data.grow_by(room - z->avail_out);
            if (rc == Z_STREAM_END) break;
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                out.error = zlib_error(z, rc);
                return;
            }
            // Done with this batch once the input is used up and deflate
            // left output room (so it has nothing more pending); the last
            // batch of the image is done only at the stream's end.
            if (flush != Z_FINISH && z->avail_in == 0 && z->avail_out != 0) break;
        }
    }
    out.adler = adler;
    out.crc = uint32_t(crc32_z(0, out.data.data(), out.data.size()));
}

// Work shared between the caller and the executor's jobs. Jobs hold it by
// shared_ptr: one that starts after the caller returned finds no strip left
// and touches nothing else.
struct Shared {
    Source image;
    uint32_t rows_per_strip = 0;
    size_t count = 0;
    std::vector<Strip> strips;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    size_t done = 0;

    void work() {
        for (;;) {
            const size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= count) return;
            const uint32_t y0 = uint32_t(k * rows_per_strip);
            const uint32_t y1 = uint32_t(std::min<size_t>(image.height, y0 + size_t(rows_per_strip)));
            try {
                compress_strip(image, y0, y1, k + 1 == count, strips[k]);
            } catch (const std::bad_alloc&) {
                strips[k].error = "out of memory";
            }
            std::lock_guard lock(mutex);
            if (++done == count) finished.notify_all();
        }
    }
};

size_t strip_count(const Source& img, Executor* executor) {
    if (!executor) return 1;
    const unsigned threads = executor->concurrency() + 1;  // the caller works too
    if (threads <= 1) return 1;
    const size_t bytes = row_bytes(img) * img.height;
    const size_t by_size = std::max<size_t>(1, bytes / kMinStripBytes);
    return std::min<size_t>({by_size, size_t(threads) * kStripsPerThread, img.height});
}

void append_be32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    put_be32(b, v);
    out.insert(out.end(), b, b + 4);
}

void append_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t n) {
    append_be32(out, uint32_t(n));
    out.insert(out.end(), type, type + 4);
    if (n) out.insert(out.end(), data, data + n);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (n) crc = crc32_z(crc, data, n);  // (a null buffer would reset the sum)
    append_be32(out, uint32_t(crc));
}

// Writes the IDAT payload (zlib header, the strips' deflate data, Adler-32)
// as one chunk per strip; a strip over the chunk size limit is split.
void append_image_data(std::vector<uint8_t>& out, const std::vector<Strip>& strips) {
    uint32_t adler = strips[0].adler;
    for (size_t k = 1; k < strips.size(); ++k)
        adler = uint32_t(adler32_combine(adler, strips[k].adler, z_off_t(strips[k].filtered)));
    uint8_t trailer[4];
    put_be32(trailer, adler);

    for (size_t k = 0; k < strips.size(); ++k) {
        const Strip& s = strips[k];
        const uint8_t* p = s.data.data();
        size_t left = s.data.size();
        bool first = k == 0;
        const bool last = k + 1 == strips.size();
        do {
            const size_t n = std::min(left, kMaxChunk);
            const size_t head = first ? sizeof kZlibHeader : 0;
            const size_t tail = last && n == left ? sizeof trailer : 0;
            append_be32(out, uint32_t(head + n + tail));
            const char type[4] = {'I', 'D', 'A', 'T'};
            out.insert(out.end(), type, type + 4);
            uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
            if (head) {
                out.insert(out.end(), kZlibHeader, kZlibHeader + head);
                crc = crc32(crc, kZlibHeader, uInt(head));
            }
            out.insert(out.end(), p, p + n);
            // The strip's own CRC was taken in parallel; only split pieces
            // are summed here.
            crc = n == s.data.size() ? crc32_combine(crc, s.crc, z_off_t(n)) : crc32_z(crc, p, n);
            if (tail) {
                out.insert(out.end(), trailer, trailer + tail);
                crc = crc32(crc, trailer, uInt(tail));
            }
            append_be32(out, uint32_t(crc));
            p += n;
            left -= n;
            first = false;
        } while (left > 0);
    }
}

// Whether a PNG can hold an image of width x height.
Status check_size(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return error(fmt::format("cannot encode an image of {}x{} pixels", width, height));
    // PNG allows 2^31 - 1 a side; rows are kept under 1 GiB so that one
    // row always fits a single deflate call.
    if (width > kMaxWidth || height > 0x7FFFFFFFu)
        return error(fmt::format("image of {}x{} is too large for PNG", width, height));
    return {};
}

// The PNG file of the source's rows.
Result<std::vector<uint8_t>> encode_source(const Source& image, Executor* executor, size_t reserve) {
    std::shared_ptr<Shared> shared;
    try {
        shared = std::make_shared<Shared>();
        shared->image = image;
        shared->count = strip_count(image, executor);
        shared->rows_per_strip = uint32_t((image.height + shared->count - 1) / shared->count);
        shared->count = (image.height + shared->rows_per_strip - 1) / shared->rows_per_strip;
        shared->strips.resize(shared->count);
    } catch (const std::bad_alloc&) {
        return error("out of memory");
    }
    if (shared->count > 1) {
        const size_t jobs = std::min<size_t>(executor->concurrency(), shared->count - 1);
        try {
            for (size_t j = 0; j < jobs; ++j) executor->post([shared] { shared->work(); });
        } catch (const std::bad_alloc&) {
            // fewer helpers; this thread does the rest
        }
    }
    // From here on nothing may leave before every claimed strip is done:
    // helpers read the image until then.
    shared->work();
    {
        std::unique_lock lock(shared->mutex);
        shared->finished.wait(lock, [&] { return shared->done == shared->count; });
    }
    for (const Strip& s : shared->strips)
        if (!s.error.empty()) return error(s.error);

    try {
        size_t compressed = 0;
        for (const Strip& s : shared->strips) compressed += s.data.size() + 12;
        std::vector<uint8_t> png;
        png.reserve(std::max(reserve, compressed + 64));
        png.insert(png.end(), kSignature, kSignature + sizeof kSignature);
        uint8_t ihdr[13];
        put_be32(ihdr, image.width);
        put_be32(ihdr + 4, image.height);
        ihdr[8] = 8;   // bits per channel
        ihdr[9] = 6;   // colour type RGBA
        ihdr[10] = 0;  // deflate
        ihdr[11] = 0;  // adaptive filtering
        ihdr[12] = 0;  // not interlaced
        append_chunk(png, "IHDR", ihdr, sizeof ihdr);
        append_image_data(png, shared->strips);
        append_chunk(png, "IEND", nullptr, 0);
        return png;
    } catch (const std::bad_alloc&) {
        return error("out of memory");
    }
}

}  // namespace

Result<std::vector<uint8_t>> encode_png(const RgbaImage& image, Executor* executor, size_t reserve) {
    if (auto size = check_size(image.width, image.height); !size) return Error{size.error()};
    const size_t expected = image.stride() * image.height;
    if (image.pixels.size() != expected)
        return error(fmt::format("pixel buffer holds {} bytes, an image of {}x{} needs {}",
                                 image.pixels.size(), image.width, image.height, expected));
    return encode_source(Source{image.width, image.height, image.pixels.data(), image.stride(), nullptr}, executor,
                         reserve);
}

Result<std::vector<uint8_t>> encode_png(const ConvertedRows& rows, Executor* executor, size_t reserve) {
    if (auto size = check_size(rows.width, rows.height); !size) return Error{size.error()};
    if (!rows.data || !rows.to_rgba || rows.stride < size_t(rows.width) * 4)
        return error(fmt::format("the rows of an image of {}x{} pixels are not readable", rows.width, rows.height));
    return encode_source(rows, executor, reserve);
}

}  // namespace orvanta::image
