/*
 * Builds the record of the program's path and arguments from the /proc entries of the running
 * process, behind a function-local static that is filled once.
 */
#include "framework/program_path.hpp"

#include <fstream>
#include <iterator>

namespace orvanta::framework {

namespace {

ProgramPath capture() {
    ProgramPath p;
    std::error_code ec;
    p.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) p.folder = p.executable.parent_path();
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    while (start < all.size()) {
        // A NUL ends each argument: "app", NUL, "-v", NUL gives two entries, and an empty argument
        // is kept.
        auto end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        p.argv.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    if (p.argv.empty()) p.argv.push_back(p.executable.string());
    return p;
}

}  // namespace

const ProgramPath& program_path() {
    static const ProgramPath path = capture();
    return path;
}

}  // namespace orvanta::framework
