// plugin:store — key-value stores kept as JSON files in the application data
// folder. A store is opened by a path relative to that folder; every window
// that opens the same file (by whatever path) shares one store in memory.
// Each store's commands run one after another, in the order they arrive, on
// the plugin's own threads: reading and writing the files never holds the
// main thread, and a store that is slow to load or save holds only its own
// commands.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "framework/app.hpp"
#include "framework/json_text.hpp"

namespace orvanta::framework {

class StoreFile {
public:
    StoreFile(std::filesystem::path path, Json defaults, bool auto_save);
    StoreFile(const StoreFile&) = delete;  // the index points into the values
    StoreFile& operator=(const StoreFile&) = delete;

    // Reads the file; a missing file gives the defaults. A regular file that
    // is not a JSON object (or is nested too deeply) is kept aside as
    // "<name>.corrupt-<time>" and the store starts from the defaults, so
    // nothing the user had is overwritten. A folder or any other kind of file
    // at the path is refused and left alone.
    Status load();
    // Pretty JSON, two-space indentation, replaced atomically.
    Status save() const;

    const std::filesystem::path& path() const { return path_; }
    // The keys in the order they were first set.
    const Json& values() const { return values_; }
    const Json& defaults() const { return defaults_; }
    bool auto_save() const { return auto_save_; }

    // Key lookups go through an index, never through the keys one by one.
    const Json* find(const std::string& key) const;
    void set(const std::string& key, Json value);
    // Whether the key was there.
    bool erase(const std::string& key);
    // All values at once (`clear`, `reset`); an object.
    void replace(Json values);

private:
    std::filesystem::path path_;
    Json defaults_;
    Json values_ = Json::object();
    KeyIndex index_{members_of(values_)};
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
    struct Open;

    void load(const std::filesystem::path& data_dir, Invoke& call);
    void run(StoreFile& store, const std::string& command, Invoke& call);

    std::unique_ptr<TaskRuntime> pool_;
    std::mutex mutex_;  // guards the maps and the id counter
    std::map<std::filesystem::path, std::shared_ptr<Open>> by_path_;
    std::map<uint64_t, std::shared_ptr<Open>> by_rid_;  // stores that have loaded
    uint64_t next_rid_ = 1;
};

}  // namespace orvanta::framework
