// The store file loader with arbitrary file contents: a store file is
// written with the bytes and loaded. Loading never crashes; it yields a JSON
// object (the file's, or the defaults when the file is kept aside), and an
// accepted object survives being written out and read back.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "base/log.hpp"
#include "framework/json_text.hpp"
#include "framework/plugins/store_plugin.hpp"

namespace fs = std::filesystem;
using namespace orvanta::framework;

namespace {

// One folder for the whole run, removed at exit (kept on the heap, so it is
// still there when the exit handler runs).
const fs::path& folder() {
    static const fs::path* dir = [] {
        std::string pattern = (fs::temp_directory_path() / "orvanta-fuzz-store-XXXXXX").string();
        auto* made = new fs::path(::mkdtemp(pattern.data()));
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder(), ec);
        });
        return made;
    }();
    return *dir;
}

}  // namespace

// Nearly every input is kept aside with a diagnostic line; the fuzzer's own
// output (and the sanitizers') is what the log is for.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvanta::set_stderr_sink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto file = folder() / "orvanta.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    StoreFile store(file, Json{{"fallback", true}}, false);
    if (!store.load()) std::abort();  // a regular file always loads
    const Json& values = store.values();
    if (!values.is_object()) std::abort();
    auto text = values.dump(2, ' ', false, Json::error_handler_t::replace);
    auto again = parse_json(text);
    if (!again || !again->is_object()) std::abort();
    // Kept-aside files pile up within one second of fuzzing; keep the folder small.
    std::error_code ec;
    for (auto& entry : fs::directory_iterator(folder(), ec))
        if (entry.path() != file) fs::remove(entry.path(), ec);
    return 0;
}
