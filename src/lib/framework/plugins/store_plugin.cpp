#include "framework/plugins/store_plugin.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/os_error.hpp"
#include "base/regular_file.hpp"
#include "framework/args.hpp"
#include "framework/atomic_file.hpp"
#include "framework/json_text.hpp"

namespace orvanta::framework {

namespace fs = std::filesystem;

namespace {

Result<std::string> read_all(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return error(last_os_error());
        }
        if (n == 0) return text;
        text.append(buffer, size_t(n));
    }
}

// The path with every link on it followed, also links whose target does not
// exist (yet): a link may lead out of a folder before there is anything to
// read at its end. Missing components are taken as written.
Result<fs::path> follow_links(const fs::path& path) {
    std::vector<std::string> todo;
    for (auto& part : path.relative_path()) todo.push_back(part.string());
    std::reverse(todo.begin(), todo.end());
    fs::path out = path.root_path();
    int hops = 0;
    while (!todo.empty()) {
        auto part = std::move(todo.back());
        todo.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            out = out.parent_path();
            continue;
        }
        auto next = out / part;
        struct stat st{};
        if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = std::move(next);
            continue;
        }
        if (++hops > 40) return error("it passes through too many links");
        std::error_code ec;
        auto target = fs::read_symlink(next, ec);
        if (ec) return error(ec.message());
        if (target.is_absolute()) out = target.root_path();
        std::vector<std::string> parts;
        for (auto& p : target.relative_path()) parts.push_back(p.string());
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    }
    return out;
}

}  // namespace

StoreFile::StoreFile(fs::path path, Json defaults, bool auto_save)
    : path_(std::move(path)), defaults_(std::move(defaults)), auto_save_(auto_save) {
    if (!defaults_.is_object()) defaults_ = Json::object();
}

Status StoreFile::load() {
    int errnum = 0;
    // The resolved path holds no link; one that appears at its end is refused.
    auto file = open_regular_file(path_.string(), O_RDONLY | O_NOFOLLOW, &errnum);
    if (!file) {
        if (errnum == ENOENT) {
            values_ = defaults_;
            return {};
        }
        return error(fmt::format("cannot open the store: {}", file.error()));
    }
    auto text = read_all(file->get());
    if (!text) return error(fmt::format("cannot read {}: {}", path_.string(), text.error()));
    auto parsed = parse_json(*text);
    if (!parsed || !parsed->is_object()) {
        auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
        auto aside = path_;
        aside += fmt::format(".corrupt-{}", stamp);
        std::error_code ec;
        fs::rename(path_, aside, ec);
        write_stderr(fmt::format("[store] {} is not a JSON object ({}); kept it as {} and started empty\n",
                                 path_.string(), parsed ? "another JSON value" : parsed.error(), aside.string()));
        values_ = defaults_;
        return {};
    }
    values_ = std::move(*parsed);
    return {};
}

Status StoreFile::save() const {
    auto text = values_.dump(2, ' ', false, Json::error_handler_t::replace);
    return write_file_atomically(path_, text);
}

Result<fs::path> resolve_store_path(const fs::path& data_dir, const std::string& relative) {
    auto invalid = [&](std::string_view why) {
        // The path as text, with a NUL shown rather than cutting the message.
        return error(fmt::format("invalid store path {}: {}", Json(relative).dump(-1, ' ', false,
                                                                                   Json::error_handler_t::replace),
                                 why));
    };
    if (relative.find('\0') != std::string::npos) return invalid("it holds a NUL character");
    if (relative.size() > PATH_MAX) return error(fmt::format("invalid store path: it is longer than {} bytes", PATH_MAX));
    fs::path rel(relative);
    if (relative.empty() || rel.is_absolute()) return invalid("it must be relative to the data folder");
    for (auto& part : rel)
        if (part == "..") return invalid("it must stay inside the data folder");
    if (data_dir.empty()) return error("the application data folder is unknown");

    // Every link followed, the answer must still lie below the data folder.
    std::error_code ec;
    auto absolute = fs::absolute(data_dir, ec);
    if (ec) return error(fmt::format("cannot resolve the data folder: {}", ec.message()));
    auto root = follow_links(absolute);
    if (!root) return error(fmt::format("cannot resolve the data folder: {}", root.error()));
    auto resolved = follow_links(absolute / rel);
    if (!resolved) return invalid(resolved.error());
    auto inside = resolved->lexically_relative(*root);
    if (inside.empty() || *inside.begin() == ".." || inside == ".")
        return invalid("it must name a file inside the data folder");
    return *resolved;
}

StorePlugin::StorePlugin() : queue_(std::make_unique<TaskRuntime>(1)) {}

StorePlugin::~StorePlugin() { queue_.reset(); }  // runs what is queued, then stops

void StorePlugin::setup(App& app) {
    auto data_dir = app.data_dir();
    if (data_dir.empty()) return;
    if (int removed = remove_stale_temp_files(data_dir))
        write_stderr(fmt::format("[store] removed {} temporary file(s) left by an interrupted save\n", removed));
}

bool StorePlugin::handle(App& app, const std::string& command, Invoke& call) {
    static const char* const known[] = {"load", "get",  "set",     "has",    "delete", "clear",
                                        "reset", "keys", "entries", "length", "save"};
    if (std::find(std::begin(known), std::end(known), command) == std::end(known)) return false;
    queue_->post([this, data_dir = app.data_dir(), command, call = std::move(call)]() mutable {
        run(data_dir, command, call);
    });
    return true;
}

void StorePlugin::run(const fs::path& data_dir, const std::string& command, Invoke& call) {
    auto& reply = call.reply;
    if (command == "load") {
        auto path = arg_string(call, "path");
        if (!path) return reply.reject(path.error());
        auto resolved = resolve_store_path(data_dir, *path);
        if (!resolved) return reply.reject(resolved.error());
        Json options = call.args && call.args->contains("options") ? (*call.args)["options"] : Json::object();
        bool auto_save = options.is_object() && options.value("autoSave", false);
        Json defaults = options.is_object() && options.contains("defaults") ? options["defaults"] : Json::object();
        for (auto& [rid, store] : stores_)
            if (store->path() == *resolved) return reply.resolve(rid);
        auto store = std::make_shared<StoreFile>(*resolved, defaults, auto_save);
        if (auto loaded = store->load(); !loaded) return reply.reject(loaded.error());
        auto rid = next_rid_++;
        stores_[rid] = store;
        return reply.resolve(rid);
    }

    auto rid = arg_uint(call, "rid");
    if (!rid) return reply.reject(rid.error());
    auto found = stores_.find(*rid);
    if (found == stores_.end()) return reply.reject(fmt::format("no store with id {}", *rid));
    auto& store = found->second;
    auto& values = store->values();
    bool changed = false;

    if (command == "get" || command == "has" || command == "delete" || command == "set") {
        auto key = arg_string(call, "key");
        if (!key) return reply.reject(key.error());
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
            auto value = call.args->find("value");
            values[*key] = value != call.args->end() ? std::move(*value) : Json();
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
}

}  // namespace orvanta::framework
