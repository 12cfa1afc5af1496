// The update server's release record with arbitrary text: it is parsed, and
// an accepted record goes through everything the updater does with it (the
// update decision, the page's update object, its JSON text, the signed
// version check) without a crash; errors are release-record errors.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/json_text.hpp"
#include "framework/plugins/updater_plugin.hpp"
#include "framework/updater/release.hpp"

using namespace orvanta::framework;
using namespace orvanta::framework::updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto release = parse_release(text);
    if (!release) {
        if (!release.error().starts_with("invalid release record: ")) std::abort();
        return 0;
    }
    static const Version running = *parse_version("0.11.19");
    (void)offers_update(running, *release);
    auto update = update_json(1, running, *release);
    auto again = parse_json(update.dump(-1, ' ', false, Json::error_handler_t::replace));
    if (!again || !again->is_object()) std::abort();
    if (!check_signed_version("version:" + release->version_text, *release)) std::abort();
    if (check_signed_version(text, *release) && !signed_version(text)) std::abort();
    return 0;
}
