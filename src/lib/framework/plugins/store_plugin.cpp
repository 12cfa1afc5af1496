#include "framework/plugins/store_plugin.hpp"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/os_error.hpp"
#include "framework/args.hpp"
#include "framework/atomic_file.hpp"

namespace orvanta::framework {

StoreFile::StoreFile(std::filesystem::path path, Json defaults, bool auto_save)
    : path_(std::move(path)), defaults_(std::move(defaults)), auto_save_(auto_save) {
    if (!defaults_.is_object()) defaults_ = Json::object();
}

Status StoreFile::load() {
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        if (errno == ENOENT) {
            values_ = defaults_;
            return {};
        }
        return error(last_os_error());
    }
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = Json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
        auto aside = path_;
        aside += fmt::format(".corrupt-{}", stamp);
        std::error_code ec;
        std::filesystem::rename(path_, aside, ec);
        write_stderr(fmt::format("[store] {} is not a JSON object; kept it as {} and started empty\n",
                                 path_.string(), aside.string()));
        values_ = defaults_;
        return {};
    }
    values_ = std::move(parsed);
    return {};
}

Status StoreFile::save() const {
    auto text = values_.dump(2, ' ', false, Json::error_handler_t::replace);
    return write_file_atomically(path_, text);
}

Result<std::filesystem::path> resolve_store_path(const std::filesystem::path& data_dir, const std::string& relative) {
    std::filesystem::path rel(relative);
    if (relative.empty() || rel.is_absolute()) return error(fmt::format("invalid store path `{}`: it must be relative to the data folder", relative));
    for (auto& part : rel)
        if (part == "..") return error(fmt::format("invalid store path `{}`: it must stay inside the data folder", relative));
    if (data_dir.empty()) return error("the application data folder is unknown");
    return data_dir / rel;
}

std::shared_ptr<StoreFile> StorePlugin::find(uint64_t rid) {
    std::lock_guard lock(mutex_);
    auto it = stores_.find(rid);
    return it == stores_.end() ? nullptr : it->second;
}

bool StorePlugin::handle(App& app, const std::string& command, Invoke& call) {
    auto& reply = call.reply;
    if (command == "load") {
        auto path = arg_string(call, "path");
        if (!path) return reply.reject(path.error()), true;
        auto resolved = resolve_store_path(app.data_dir(), *path);
        if (!resolved) return reply.reject(resolved.error()), true;
        Json options = call.args && call.args->contains("options") ? (*call.args)["options"] : Json::object();
        bool auto_save = options.is_object() && options.value("autoSave", false);
        Json defaults = options.is_object() && options.contains("defaults") ? options["defaults"] : Json::object();
        std::lock_guard lock(mutex_);
        for (auto& [rid, store] : stores_)
            if (store->path() == *resolved) return reply.resolve(rid), true;
        auto store = std::make_shared<StoreFile>(*resolved, defaults, auto_save);
        if (auto loaded = store->load(); !loaded) return reply.reject(loaded.error()), true;
        auto rid = next_rid_++;
        stores_[rid] = store;
        reply.resolve(rid);
        return true;
    }

    static const char* const known[] = {"get", "set", "has", "delete", "clear", "reset",
                                        "keys", "entries", "length", "save"};
    if (std::find(std::begin(known), std::end(known), command) == std::end(known)) return false;

    auto rid = arg_uint(call, "rid");
    if (!rid) return reply.reject(rid.error()), true;
    auto store = find(*rid);
    if (!store) return reply.reject(fmt::format("no store with id {}", *rid)), true;
    auto& values = store->values();
    bool changed = false;

    if (command == "get" || command == "has" || command == "delete" || command == "set") {
        auto key = arg_string(call, "key");
        if (!key) return reply.reject(key.error()), true;
        if (command == "get") {
            auto it = values.find(*key);
            bool exists = it != values.end();
            reply.resolve(Json::array({exists ? *it : Json(), exists}));
        } else if (command == "has") {
            reply.resolve(values.contains(*key));
        } else if (command == "delete") {
            bool removed = values.erase(*key) > 0;
            changed = removed;
            reply.resolve(removed);
        } else {
            values[*key] = call.args && call.args->contains("value") ? (*call.args)["value"] : Json();
            changed = true;
            reply.resolve(nullptr);
        }
    } else if (command == "clear") {
        values = Json::object();
        changed = true;
        reply.resolve(nullptr);
    } else if (command == "reset") {
        values = store->defaults();
        changed = true;
        reply.resolve(nullptr);
    } else if (command == "keys") {
        Json keys = Json::array();
        for (auto& [k, v] : values.items()) keys.push_back(k);
        reply.resolve(keys);
    } else if (command == "entries") {
        Json entries = Json::array();
        for (auto& [k, v] : values.items()) entries.push_back(Json::array({k, v}));
        reply.resolve(entries);
    } else if (command == "length") {
        reply.resolve(values.size());
    } else if (command == "save") {
        auto saved = store->save();
        if (saved) reply.resolve(nullptr);
        else reply.reject(saved.error());
    }
    if (changed && store->auto_save()) (void)store->save();
    return true;
}

}  // namespace orvanta::framework
