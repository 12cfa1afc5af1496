// Diagnostic lines on standard error. Each call is one write(2), so lines from
// different threads never interleave.
#pragma once

#include <string_view>

#include <fmt/format.h>

namespace orvanta {

// Writes the text exactly as given (callers include the trailing newline).
void write_stderr(std::string_view text);

// Where write_stderr sends its text instead of standard error; null for
// standard error. For fuzz targets, whose inputs would otherwise fill their
// logs with the program's diagnostics. Set it before any other thread logs.
using StderrSink = void (*)(std::string_view text);
void set_stderr_sink(StderrSink sink);

template <class... Args>
void log_line(fmt::format_string<Args...> format, Args&&... args) {
    auto text = fmt::format(format, std::forward<Args>(args)...);
    text.push_back('\n');
    write_stderr(text);
}

}  // namespace orvanta
