// Where the running program was started from and with which arguments,
// captured once early in the process (before an update can move its folder).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvanta::framework {

struct ProgramPath {
    // The executable as it was at start ("/proc/self/exe" resolved), and its folder.
    std::filesystem::path executable;
    std::filesystem::path folder;
    // The command line the process was started with ("/proc/self/cmdline").
    std::vector<std::string> argv;
};

// Captured on the first call; later calls answer the same record, so an
// installed update (which renames the old folder away) does not change it.
const ProgramPath& program_path();

}  // namespace orvanta::framework
