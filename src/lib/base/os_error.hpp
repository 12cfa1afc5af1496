// System errors in the program's one format: "{message} (os error {errno})".
#pragma once

#include <string>

namespace orvanta {

// The text for an errno value, e.g. "No such file or directory (os error 2)".
std::string os_error_text(int errnum);

// The text for the current errno.
std::string last_os_error();

}  // namespace orvanta
