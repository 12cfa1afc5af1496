// Opening a file that must be a regular one, without ever blocking: a FIFO
// opened for reading waits for a writer (and for writing, for a reader), and
// a device may wait on its hardware, so the open never waits and whatever is
// not a regular file is refused before anything is read or written.
#pragma once

#include <string>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace orvanta {

// Opens `path` with `flags` (O_NONBLOCK and O_CLOEXEC are added; a file made
// by O_CREAT gets `create_mode` less the mask), checks that it is a regular
// file and only then makes the descriptor blocking. Errors read "{path} is a
// folder", "{path} is not a regular file" or the system error's text;
// `errnum` (when given) receives the open's errno, or 0 when the open itself
// succeeded.
Result<UniqueFd> open_regular_file(const std::string& path, int flags, int* errnum = nullptr,
                                   unsigned create_mode = 0666);

}  // namespace orvanta
