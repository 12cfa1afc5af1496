// The update package's tar reader with arbitrary archives: members, names and
// link targets are read and checked as the unpacker checks them, and every
// member's data is read to its end. Nothing may crash or read past a member;
// every error is a package error. The first byte picks whether the rest is
// taken as gzip data as it is, or gzip-compressed here first (so the fuzzer
// reaches the tar structure itself).
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <zlib.h>

#include "framework/updater/tar_reader.hpp"

using namespace orvanta::framework::updater;

namespace {

std::vector<uint8_t> gzip(std::span<const uint8_t> data) {
    z_stream s{};
    deflateInit2(&s, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&s, uLong(data.size())) + 64);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = uInt(data.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

bool package_error(const std::string& text) { return text.starts_with("invalid package: ") && text.size() > 17; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::span<const uint8_t> rest(data + 1, size - 1);
    std::vector<uint8_t> archive = (data[0] & 1) ? std::vector<uint8_t>(rest.begin(), rest.end()) : gzip(rest);
    TarReader reader(archive, 1000);
    std::vector<uint8_t> buffer(65536);
    uint64_t read_total = 0;
    for (;;) {
        auto member = reader.next();
        if (!member) {
            if (!package_error(member.error())) std::abort();
            break;
        }
        if (!*member) break;
        auto& m = **member;
        auto parts = tar_name_parts(m.name);
        if (!parts) {
            if (!package_error(parts.error())) std::abort();
        } else {
            for (auto& p : *parts)
                if (p.empty() || p == "." || p == ".." || p.find('/') != std::string::npos) std::abort();
            if (m.type == '2' && !parts->empty()) (void)tar_link_stays_inside(*parts, m.link);
        }
        // Read the data in pieces; a member is never readable past its size.
        uint64_t left = m.size;
        bool ok = true;
        while (ok && left > 0 && read_total < (uint64_t(64) << 20)) {
            size_t step = size_t(std::min<uint64_t>(left, buffer.size()));
            auto piece = reader.read_data(buffer.data(), step);
            if (!piece) {
                if (!package_error(piece.error())) std::abort();
                ok = false;
            }
            left -= step;
            read_total += step;
        }
        if (ok && m.size > 0 && left == 0 && reader.read_data(buffer.data(), 1)) std::abort();
        if (!ok) break;
    }
    return 0;
}
