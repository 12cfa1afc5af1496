#include "framework/json_text.hpp"

#include <fmt/format.h>

namespace orvanta::framework {

size_t json_depth(std::string_view text, size_t limit) {
    size_t depth = 0;
    size_t deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit) break;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

Result<Json> parse_json(std::string_view text) {
    if (json_depth(text) > kMaxJsonDepth) return error(fmt::format("nested deeper than {} levels", kMaxJsonDepth));
    auto parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return error("not valid JSON");
    return parsed;
}

}  // namespace orvanta::framework
