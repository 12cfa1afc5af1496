// Running the scroll-event helper: stdin empty, stdout discarded, stderr
// collected, always waited for.
#pragma once

#include <string>
#include <vector>

#include "base/result.hpp"

namespace orvanta::capture {

struct HelperRun {
    std::string stderr_text;
    int wait_status = 0;  // as waitpid reports it
};

// Fails with the system error's text when the program cannot be started.
Result<HelperRun> run_helper(const std::string& path, const std::vector<std::string>& args);

}  // namespace orvanta::capture
