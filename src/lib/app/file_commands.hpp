// File and folder commands around pouchels (folders the user links): saving
// images and text notes into a folder, copying files and folder trees into a
// folder, creating folders, opening a path with the desktop, and existence
// tests. Paths are used as given (no "~" expansion, no normalisation; relative
// paths resolve against the working directory). Failures are error texts;
// system errors read "{message} (os error {errno})".
//
// Every file these commands write is written to a temporary file in the
// destination folder and renamed over its name: a link at the name is
// replaced (its target is never written), a folder or a special file there is
// refused, and no half-written file is ever left under the name. A name given
// for a file is one path component (see check_item_name). A save or copy into
// a folder first removes the temporary files that interrupted saves of
// processes now gone left there.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"

namespace orvanta::app {

// Whether the path's status can be read (links followed).
bool path_exists(const std::string& path);

// Whether the path is a folder (links followed). Any failure is false.
bool is_directory(const std::string& path);

// Creates the folder and its missing parents (mode 0777 less the umask); an
// existing folder is fine.
Status create_folder_path(const std::string& path);

// Opens the path with the desktop's default handler, without waiting for it.
Status open_in_explorer(const std::string& path);

// Copies the file or folder tree `source` into `dest_folder` under the
// source's own name, or the first free name "{stem} ({n}){extension}" when
// that is taken: nothing in the folder is ever replaced or merged into.
// Holes of sparse files are kept. Refused before anything is copied when the
// destination lies inside the source folder. A copy that fails midway removes
// what it wrote. Answers the name used.
Result<std::string> copy_item_to_folder(const std::string& source, const std::string& dest_folder);

// Decodes the base64 PNG and writes it under a free name in the folder: the
// image name (see image_file_name), else "{stem} ({n}).png" for n = 1..9998.
// Never replaces a file. Logs "[instant-file] saved {name} ({KB}KB)" and
// answers the name written.
Result<std::string> save_image_unique(const std::string& folder_path, const std::string& filename,
                                      const std::string& base64_data);

// Decodes the base64 PNG and writes it as image_file_name(filename) in the
// folder, replacing an existing file (keeping its permission bits).
Status save_image_to_folder(const std::string& folder_path, const std::string& filename,
                            const std::string& base64_data);

// Writes the UTF-8 text unchanged as text_file_name(filename, extension) in
// the folder, replacing an existing file.
Status save_text_to_folder(const std::string& folder_path, const std::string& filename,
                           const std::string& content,
                           const std::optional<std::string>& extension);

// --- Helpers, exposed for tests -------------------------------------------

// The image name rule: the name unchanged when its lower case ends with
// ".png", else the name followed by ".png" ("a.PNG" stays, "a.jpg" becomes
// "a.jpg.png").
std::string image_file_name(const std::string& filename);

// The name without a final ".png" or ".PNG" (only these two spellings).
std::string image_name_stem(const std::string& name);

// The text name rule: the suffix is "." and the extension ("txt" when absent)
// without its leading dots; the name stays when its lower case ends with the
// suffix as given, else the suffix is appended ("notes.md" + "MD" gives
// "notes.md.MD"; "Notes.TXT" with no extension stays).
std::string text_file_name(const std::string& filename,
                           const std::optional<std::string>& extension);

// The last real component of a path ("a/b/" gives "b"); none for the root, an
// empty path or a path ending in "..".
std::optional<std::string> source_item_name(const std::string& path);

// `folder` joined with `name` by one "/".
std::string join_path(const std::string& folder, const std::string& name);

// A name for a new file or folder must be one path component: not empty, not
// "." or "..", without "/" and without control characters. Errors read
// "Invalid name \"{name}\": {why}".
Status check_item_name(const std::string& name);

}  // namespace orvanta::app
