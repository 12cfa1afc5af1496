// The updater's progress log in the temporary folder.
#pragma once

#include <cstdint>
#include <string>

namespace orvanta::app {

// $TMPDIR, else /tmp.
std::string temp_folder();
// "[{seconds}] {line}\n"
std::string updater_log_line(int64_t seconds, const std::string& line);
void append_updater_log(const std::string& line);

}  // namespace orvanta::app
