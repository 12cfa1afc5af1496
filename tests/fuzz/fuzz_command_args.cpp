// Argument decoding of every command with arbitrary IPC bodies: the body is
// parsed as the IPC endpoint parses it and decoded against each command's
// declared arguments. Nothing may crash; a decoded call has exactly the
// declared arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/command_table.hpp"
#include "framework/json_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using orvanta::framework::Json;
    auto parsed = orvanta::framework::parse_json({reinterpret_cast<const char*>(data), size});
    std::optional<Json> body;
    if (parsed && parsed->is_object()) body = std::move(*parsed);
    for (const auto& spec : orvanta::app::command_table()) {
        auto decoded = orvanta::framework::decode_args(spec.name, spec.args, body);
        if (decoded && decoded->size() != spec.args.size()) std::abort();
        if (!decoded && decoded.error().find(std::string(spec.name)) == std::string::npos) std::abort();
    }
    return 0;
}
