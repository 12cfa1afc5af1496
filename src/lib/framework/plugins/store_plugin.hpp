// plugin:store — key-value stores kept as JSON files in the application data
// folder. A store is opened by a path relative to that folder; every window
// that opens the same file (by whatever path) shares one store in memory.
// The store's commands run one after another on a thread of the plugin's
// own, in the order they arrive, so reading and writing the files never
// holds the main thread.
#pragma once

#include <filesystem>
#include <map>
#include <memory>

#include "framework/app.hpp"

namespace orvanta::framework {

class StoreFile {
public:
    StoreFile(std::filesystem::path path, Json defaults, bool auto_save);

    // Reads the file; a missing file gives the defaults. A regular file that
    // is not a JSON object (or is nested too deeply) is kept aside as
    // "<name>.corrupt-<time>" and the store starts from the defaults, so
    // nothing the user had is overwritten. A folder or any other kind of file
    // at the path is refused and left alone.
    Status load();
    // Pretty JSON, two-space indentation, replaced atomically.
    Status save() const;

    const std::filesystem::path& path() const { return path_; }
    Json& values() { return values_; }
    const Json& defaults() const { return defaults_; }
    bool auto_save() const { return auto_save_; }

private:
    std::filesystem::path path_;
    Json defaults_;
    Json values_ = Json::object();
    bool auto_save_;
};

// The file a store path names: relative, without NUL characters, and inside
// the data folder once every link on the way is followed. Two paths of one
// file resolve to the same path.
Result<std::filesystem::path> resolve_store_path(const std::filesystem::path& data_dir, const std::string& relative);

class StorePlugin final : public Plugin {
public:
    StorePlugin();
    ~StorePlugin() override;

    std::string name() const override { return "store"; }
    // Removes the temporary files of saves that a crash interrupted.
    void setup(App& app) override;
    bool handle(App& app, const std::string& command, Invoke& call) override;

private:
    void run(const std::filesystem::path& data_dir, const std::string& command, Invoke& call);

    // Touched only on the plugin's thread.
    std::map<uint64_t, std::shared_ptr<StoreFile>> stores_;
    uint64_t next_rid_ = 1;
    std::unique_ptr<TaskRuntime> queue_;  // one worker: commands in order
};

}  // namespace orvanta::framework
