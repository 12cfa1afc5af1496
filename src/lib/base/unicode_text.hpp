// Unicode text helpers: lossy UTF-8 decoding, full lower- and upper-casing
// and trimming of white space. All work on UTF-8 std::string and never depend
// on the process locale.
#pragma once

#include <string>
#include <string_view>

namespace orvanta {

// Replaces every byte sequence that is not valid UTF-8 with U+FFFD, one
// replacement per maximal invalid subpart (so a truncated three-byte sequence
// becomes one U+FFFD, a lone continuation byte one U+FFFD each).
std::string utf8_lossy(std::string_view bytes);

// Full Unicode lower case (multi-code-point mappings such as U+0130, and the
// final-sigma rule), independent of the locale. Bytes that are not valid
// UTF-8 are passed through unchanged.
std::string to_lower(std::string_view text);

// Full Unicode upper case, independent of the locale: some code points become
// several (U+00DF to "SS", U+FB01 to "FI"). Bytes that are not valid UTF-8 are
// passed through unchanged.
std::string to_upper(std::string_view text);

// The text without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace orvanta
