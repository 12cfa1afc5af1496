// plugin:store — key-value stores kept as JSON files in the application data
// folder. A store is opened by a path relative to that folder; every window
// that opens the same path shares one store in memory.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "framework/app.hpp"

namespace orvanta::framework {

class StoreFile {
public:
    StoreFile(std::filesystem::path path, Json defaults, bool auto_save);

    // Reads the file; a missing file gives the defaults. A file that is not a
    // JSON object is kept aside as "<name>.corrupt-<time>" and the store
    // starts from the defaults, so nothing the user had is overwritten.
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

// Refuses absolute paths and ".." so a store never lands outside the folder.
Result<std::filesystem::path> resolve_store_path(const std::filesystem::path& data_dir, const std::string& relative);

class StorePlugin final : public Plugin {
public:
    std::string name() const override { return "store"; }
    bool handle(App& app, const std::string& command, Invoke& call) override;

private:
    std::shared_ptr<StoreFile> find(uint64_t rid);

    std::mutex mutex_;
    std::map<uint64_t, std::shared_ptr<StoreFile>> stores_;
    uint64_t next_rid_ = 1;
};

}  // namespace orvanta::framework
