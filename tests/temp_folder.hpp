// A folder under the temporary folder for the whole life of a test process
// (an app's data folder, which its web processes may write to until the
// end): made at once, removed with everything in it when the process exits.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace orvanta::test_support {

inline std::string process_temp_folder(const std::string& prefix) {
    static std::vector<std::string> folders;
    if (folders.empty())
        std::atexit([] {
            for (auto& folder : folders) {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        });
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) std::abort();
    folders.push_back(pattern);
    return pattern;
}

}  // namespace orvanta::test_support
