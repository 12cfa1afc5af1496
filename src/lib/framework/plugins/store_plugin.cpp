/*
 * Runs the commands of pages on key-value stores. A load resolves its path, finds or makes the one
 * Open for that file, and posts a job that reads the file and answers with an id; the other
 * commands find the Open by that id and post their job to it. An Open runs its jobs one at a time
 * on a shared pool, so its StoreFile needs no lock, while the plugin's mutex guards the maps and
 * the id counter. StoreFile keeps the values and a key index in step through each change.
 */
#include "framework/plugins/store_plugin.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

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
            // A signal may interrupt the read before any byte arrives; that is no error, and the
            // read is repeated.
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
    // The parts are stacked in reverse, so the next one to walk is at the back and a link's target
    // can be put on top of what remains.
    std::reverse(todo.begin(), todo.end());
    fs::path out = path.root_path();
    int hops = 0;
    while (!todo.empty()) {
        auto part = std::move(todo.back());
        todo.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // This acts on the path resolved so far, so ".." after a link leaves the folder the
            // link leads to, not the one it lies in. At the root it changes nothing.
            out = out.parent_path();
            continue;
        }
        auto next = out / part;
        struct stat st{};
        if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = std::move(next);
            continue;
        }
        // The count ends a circle, such as two links that name each other, which would refill the
        // list without end. The forty-first link is refused.
        if (++hops > 40) return error("it passes through too many links");
        std::error_code ec;
        auto target = fs::read_symlink(next, ec);
        if (ec) return error(ec.message());
        // An absolute target starts again at the root; a relative one goes on from the folder
        // holding the link. If /d/a names ../x/y, out is still /d, the parts "..", "x" and "y" are
        // walked next, and the result is /x/y.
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
    // Defaults that are not an object count as none, since the store needs named members.
    if (!defaults_.is_object()) defaults_ = Json::object();
}

Status StoreFile::load() {
    int errnum = 0;
    // The resolved path holds no link; one that appears at its end is refused.
    auto file = open_regular_file(path_.string(), O_RDONLY | O_NOFOLLOW, &errnum);
    if (!file) {
        if (errnum == ENOENT) {
            // replace takes its argument by value, so this copies the defaults and leaves
            // defaults_ intact for a later reset.
            replace(defaults_);
            return {};
        }
        return error(fmt::format("cannot open the store: {}", file.error()));
    }
    auto text = read_all(file->get());
    if (!text) return error(fmt::format("cannot read {}: {}", path_.string(), text.error()));
    auto parsed = parse_json(*text);
    // Valid JSON of another kind, such as an array or a number, is treated like text that does not
    // parse.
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
        replace(defaults_);
        return {};
    }
    replace(std::move(*parsed));
    return {};
}

// The pointer leads into values_, so it holds only until the store is next changed. Null means the
// key is missing; a stored null gives a pointer to a null value.
const Json* StoreFile::find(const std::string& key) const {
    auto at = index_.find(key);
    return at ? &members_of(values_)[*at].second : nullptr;
}

void StoreFile::set(const std::string& key, Json value) {
    auto& members = members_of(values_);
    // A known key keeps its place, so only the value changes and the index stays right as it is.
    if (auto at = index_.find(key)) {
        members[*at].second = std::move(value);
        return;
    }
    members.emplace_back(key, std::move(value));
    // The index is extended after the append, when the new member is already in place.
    index_.add_last();
}

bool StoreFile::erase(const std::string& key) {
    auto at = index_.find(key);
    if (!at) return false;
    // The object's erase moves the members after it up by one.
    index_.forget_from(*at);
    auto& object = values_.get_ref<Json::object_t&>();
    object.erase(object.begin() + std::ptrdiff_t(*at));
    // With members a, b, c and d and b erased, c and d now stand at 1 and 2, so the index is
    // filled again from position 1.
    index_.add_from(*at);
    return true;
}

void StoreFile::replace(Json values) {
    values_ = values.is_object() ? std::move(values) : Json::object();
    // The old index refers to the members just replaced, so each assignment of values_ needs a new
    // one.
    index_ = KeyIndex(members_of(values_));
}

Status StoreFile::save() const {
    // Bytes that are not valid UTF-8 are written as the replacement character; by default the dump
    // would throw on them.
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
    // This message leaves the path out, as the text would be too long to repeat.
    if (relative.size() > PATH_MAX) return error(fmt::format("invalid store path: it is longer than {} bytes", PATH_MAX));
    fs::path rel(relative);
    if (relative.empty() || rel.is_absolute()) return invalid("it must be relative to the data folder");
    // A ".." is refused wherever it stands, even in a/../b, which would end inside the folder.
    for (auto& part : rel)
        if (part == "..") return invalid("it must stay inside the data folder");
    if (data_dir.empty()) return error("the application data folder is unknown");

    // Every link followed, the answer must still lie below the data folder.
    std::error_code ec;
    // follow_links builds its answer from the root down, so it needs an absolute path.
    auto absolute = fs::absolute(data_dir, ec);
    if (ec) return error(fmt::format("cannot resolve the data folder: {}", ec.message()));
    // The data folder's own links are followed too, or the comparison would fail: if /data names
    // /mnt/d, then /data/a.json resolves to /mnt/d/a.json, which lies below /mnt/d but not below
    // /data.
    auto root = follow_links(absolute);
    if (!root) return error(fmt::format("cannot resolve the data folder: {}", root.error()));
    auto resolved = follow_links(absolute / rel);
    if (!resolved) return invalid(resolved.error());
    // For the root /d, the file /d/s/a.json gives s/a.json and passes. /e/a gives ../e/a, and /d
    // itself gives ".", so both are refused.
    auto inside = resolved->lexically_relative(*root);
    if (inside.empty() || *inside.begin() == ".." || inside == ".")
        return invalid("it must name a file inside the data folder");
    return *resolved;
}

// A store and the queue of its commands: one job at a time, in order of
// arrival, on the plugin's pool.
struct StorePlugin::Open : std::enable_shared_from_this<Open> {
    Open(Executor& pool, fs::path file) : path(std::move(file)), pool_(pool) {}

    void post(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // running_ stays true until drain finds the queue empty, so a store has at most one drain
        // in the pool. A job added meanwhile is picked up by that drain's loop.
        if (running_) return;
        running_ = true;
        // The posted job holds a shared pointer, which keeps this object alive until its queue has
        // been emptied.
        pool_.post([self = shared_from_this()] { self->drain(); });
    }

    const fs::path path;
    // Touched only by the store's jobs.
    std::optional<StoreFile> store;
    // It stays 0 until the store has loaded; ids given out start at 1.
    uint64_t rid = 0;

private:
    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(mutex_);
                if (jobs_.empty()) {
                    // The flag is cleared under the same lock that saw the empty queue. Otherwise
                    // a post in between would rely on a drain that is about to end, and its job
                    // would be left waiting.
                    running_ = false;
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // The job runs without the lock, so post does not wait for a slow read or save.
            job();
        }
    }

    Executor& pool_;
    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool running_ = false;
};

// A few threads: stores are few, and each runs on one thread at a time.
StorePlugin::StorePlugin() : pool_(std::make_unique<TaskRuntime>(4)) {}

// The jobs use the mutex and the maps, which are declared after pool_ and so would be destroyed
// before it; the pool therefore has to finish first.
StorePlugin::~StorePlugin() { pool_.reset(); }  // runs what is queued, then stops

void StorePlugin::setup(App& app) {
    auto data_dir = app.data_dir();
    if (data_dir.empty()) return;
    // Nothing saves yet: this process's own pid marks only leftovers here.
    if (int removed = remove_stale_temp_files(data_dir, OwnTempFiles::Leftovers))
        write_stderr(fmt::format("[store] removed {} temporary file(s) left by an interrupted save\n", removed));
}

bool StorePlugin::handle(App& app, const std::string& command, Invoke& call) {
    static const char* const known[] = {"load", "get",  "set",     "has",    "delete", "clear",
                                        "reset", "keys", "entries", "length", "save"};
    if (std::find(std::begin(known), std::end(known), command) == std::end(known)) return false;
    if (command == "load") {
        // Resolving the path reads the disk, so this already runs on the pool, ahead of the
        // store's own queue. The job takes over the call, which must not be used here afterwards.
        pool_->post([this, data_dir = app.data_dir(), call = std::move(call)]() mutable { load(data_dir, call); });
        return true;
    }
    auto rid = arg_uint(call, "rid");
    if (!rid) return call.reply.reject(rid.error()), true;
    std::shared_ptr<Open> open;
    {
        std::lock_guard lock(mutex_);
        if (auto found = by_rid_.find(*rid); found != by_rid_.end()) open = found->second;
    }
    if (!open) return call.reply.reject(fmt::format("no store with id {}", *rid)), true;
    // A store gets into by_rid_ only after it has loaded, so open->store is set when this job
    // runs.
    open->post([this, open, command, call = std::move(call)]() mutable { run(*open->store, command, call); });
    return true;
}

void StorePlugin::load(const fs::path& data_dir, Invoke& call) {
    auto& reply = call.reply;
    auto path = arg_string(call, "path");
    if (!path) return reply.reject(path.error());
    auto resolved = resolve_store_path(data_dir, *path);
    if (!resolved) return reply.reject(resolved.error());
    Json options = call.args && call.args->contains("options") ? (*call.args)["options"] : Json::object();
    bool auto_save = options.is_object() && options.value("autoSave", false);
    Json defaults = options.is_object() && options.contains("defaults") ? options["defaults"] : Json::object();

    std::shared_ptr<Open> open;
    {
        std::lock_guard lock(mutex_);
        // The key is the resolved path, so two spellings of one file meet in one slot. The slot is
        // made before the file is read, and a failed load leaves it for the next try.
        auto& slot = by_path_[*resolved];
        if (!slot) slot = std::make_shared<Open>(*pool_, *resolved);
        open = slot;
    }
    open->post([this, open, auto_save, defaults = std::move(defaults), reply = std::move(reply)]() mutable {
        // Only the first successful load reads the file. Later ones get the same id, and the store
        // keeps the defaults and the auto-save setting it was opened with.
        if (!open->store) {
            // Saves of this store that a crash interrupted, wherever it lies.
            if (int removed = remove_stale_temp_files(open->path.parent_path(), OwnTempFiles::InUse))
                write_stderr(fmt::format("[store] removed {} temporary file(s) left by an interrupted save in {}\n",
                                         removed, open->path.parent_path().string()));
            auto& store = open->store.emplace(open->path, std::move(defaults), auto_save);
            if (auto loaded = store.load(); !loaded) {
                // The store is emptied again, so the next load reads the file anew instead of
                // finding one that did not load.
                open->store.reset();
                return reply.reject(loaded.error());
            }
            // The lock is taken after the disk work, so a slow file does not hold up other stores.
            // The id is entered last, when the values are ready for commands.
            std::lock_guard lock(mutex_);
            open->rid = next_rid_++;
            by_rid_[open->rid] = open;
        }
        reply.resolve(open->rid);
    });
}

void StorePlugin::run(StoreFile& store, const std::string& command, Invoke& call) {
    auto& reply = call.reply;
    bool changed = false;

    if (command == "get" || command == "has" || command == "delete" || command == "set") {
        auto key = arg_string(call, "key");
        if (!key) return reply.reject(key.error());
        if (command == "get") {
            const Json* value = store.find(*key);
            // The second element tells a missing key from a key whose value is null, since both
            // give null as the first.
            reply.resolve(Json::array({value ? *value : Json(), value != nullptr}));
        } else if (command == "has") {
            reply.resolve(store.find(*key) != nullptr);
        } else if (command == "delete") {
            // Erasing a key that is not there changes nothing, so it causes no save either.
            changed = store.erase(*key);
            reply.resolve(changed);
        } else {
            auto value = call.args->find("value");
            // A set without a value stores null under the key.
            store.set(*key, value != call.args->end() ? std::move(*value) : Json());
            changed = true;
            reply.resolve(nullptr);
        }
    } else if (command == "clear") {
        store.replace(Json::object());
        changed = true;
        reply.resolve(nullptr);
    } else if (command == "reset") {
        store.replace(store.defaults());
        changed = true;
        reply.resolve(nullptr);
    } else if (command == "keys") {
        Json keys = Json::array();
        for (auto& [k, v] : store.values().items()) keys.push_back(k);
        reply.resolve(keys);
    } else if (command == "entries") {
        Json entries = Json::array();
        for (auto& [k, v] : store.values().items()) entries.push_back(Json::array({k, v}));
        reply.resolve(entries);
    } else if (command == "length") {
        reply.resolve(store.values().size());
    } else if (command == "save") {
        auto saved = store.save();
        if (saved) reply.resolve(nullptr);
        else reply.reject(saved.error());
    }
    // The page has its answer before this save, so that answer speaks for the values in memory;
    // the save command is the one that reports whether the file was written.
    if (changed && store.auto_save()) (void)store.save();
}

}  // namespace orvanta::framework
