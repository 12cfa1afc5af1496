// Replacing a file so that a crash or power loss at any moment leaves either
// the old content or the new one, never a truncated mix: the new content is
// written to a temporary file in the same folder, flushed, and renamed over
// the name. The rename replaces a link at the name instead of writing through
// it, and a folder or a special file (a FIFO, a device) at the name is
// refused instead of opened.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "base/result.hpp"

namespace orvanta::framework {

class ReplacingFile {
public:
    // Creates the temporary file ".{name}.tmp-{pid}-{n}" in `folder` (which
    // must exist), never following a link and never reusing a name. `mode`
    // is reduced by the file-creation mask.
    static Result<ReplacingFile> create(const std::filesystem::path& folder, std::string_view name,
                                        mode_t mode = 0666);
    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&& other) noexcept;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();

    // The temporary file, open for writing.
    int fd() const { return fd_; }
    Status write(std::string_view bytes);

    // Flushes the file and puts it in place of `name` in the folder, replacing
    // a regular file or a link there; "{name} is a folder" or "{name} is not a
    // regular file" when something else has that name.
    Status commit(std::string_view name);
    // Puts the file at `name` only when nothing has that name yet: false (and
    // the temporary file kept for another try) when the name is taken.
    Result<bool> commit_new(std::string_view name);

private:
    ReplacingFile(int dir, int fd, std::string temp) : dir_(dir), fd_(fd), temp_(std::move(temp)) {}
    Status flush();
    void finish();
    void release();

    int dir_ = -1;
    int fd_ = -1;
    std::string temp_;
    bool committed_ = false;
};

// Writes `content` as `path` through a ReplacingFile. Creates missing parent
// folders.
Status write_file_atomically(const std::filesystem::path& path, std::string_view content);

// The pid in the name of a temporary file that ReplacingFile makes
// (".{name}.tmp-{pid}-{n}", or ".{name}.tmp-{pid}" as older versions made
// them); none for any other name.
std::optional<pid_t> temp_file_owner(std::string_view name);

// What a temporary file named with this process's own pid is: a leftover of
// an earlier process that had the same pid (only before this process saves
// anything in the folder), or possibly a save of this process in progress.
enum class OwnTempFiles { Leftovers, InUse };

// Removes the temporary files that saves of a process which no longer runs
// left in `folder` (a crash between creating and renaming them): regular
// files of this user whose name temp_file_owner reads and whose process is
// gone. Answers how many were removed.
int remove_stale_temp_files(const std::filesystem::path& folder, OwnTempFiles own = OwnTempFiles::InUse);

}  // namespace orvanta::framework
