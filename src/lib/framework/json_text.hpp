// Reading JSON that comes from outside the program (IPC bodies, store files,
// update records; event payloads arrive as IPC bodies). The JSON library
// copies, compares and writes values recursively, so a value nested deeply
// enough would overflow the stack long after it was read: every parse goes
// through here, and nothing deeper than the one limit below is ever accepted.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/result.hpp"
#include "framework/ipc.hpp"

namespace orvanta::framework {

// Real data (the app's record, a release record) stays far below this.
inline constexpr size_t kMaxJsonDepth = 512;

// The deepest nesting of arrays and objects in the text, counted without
// recursion and stopping as soon as `limit` is passed (strings and escapes are
// skipped; the text need not be valid JSON).
size_t json_depth(std::string_view text, size_t limit = kMaxJsonDepth);

// Parses the text. Errors read "not valid JSON" or
// "nested deeper than 512 levels"; callers put their own prefix before them.
Result<Json> parse_json(std::string_view text);

}  // namespace orvanta::framework
