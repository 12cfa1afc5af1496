/*
 * Checks for, downloads and installs updates on two single-thread pools, so a long download does
 * not hold up a check. A check asks the endpoints in turn and keeps a newer release as the current
 * offer, under a fresh id that the page gets. A download fetches the offer's package, verifies it
 * and attaches the bytes to the offer; an install hands them to install_package and drops the
 * offer. The mutex guards settings, offer and waiting replies, but is not held during network or
 * install work.
 */
#include "framework/plugins/updater_plugin.hpp"

#include <cstdlib>
#include <span>

#include <fmt/format.h>

#include "base/log.hpp"
#include "framework/args.hpp"
#include "framework/program_path.hpp"
#include "framework/updater/https_fetch.hpp"
#include "framework/updater/install.hpp"
#include "framework/updater/minisign.hpp"

namespace orvanta::framework {

namespace {

// The limits for an answer's body: 1 MiB for a release record and 512 MiB for a package.
constexpr size_t kMaxRecordBytes = size_t(1) << 20;
constexpr size_t kMaxPackageBytes = size_t(512) << 20;

// The span only borrows the text, which must outlive it and stay unchanged.
std::span<const uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Clears the busy flag when a download or install ends, however it ends.
struct BusyGuard {
    std::atomic<bool>& flag;
    ~BusyGuard() { flag.store(false); }
};

// The variable's whole number of milliseconds from 1 to a day; the fallback
// for anything else.
long time_limit_setting(const char* name, long fallback) {
    constexpr long kMaxMs = 24L * 3600 * 1000;
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    long ms = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return fallback;
        ms = ms * 10 + (*c - '0');
        // The limit is tested after each digit, so ms cannot overflow however long the text is.
        // "86400000" is accepted, while "86400001", "-5" and "10s" give the fallback.
        if (ms > kMaxMs) return fallback;
    }
    // Zero, also written as "000", gives the fallback.
    return ms > 0 ? ms : fallback;
}

}  // namespace

UpdateTimeLimits update_time_limits() {
    UpdateTimeLimits limits;
    limits.check_ms = time_limit_setting("ORVANTA_UPDATE_CHECK_TIMEOUT_MS", limits.check_ms);
    limits.download_ms = time_limit_setting("ORVANTA_UPDATE_DOWNLOAD_TIMEOUT_MS", limits.download_ms);
    return limits;
}

UpdaterConfig effective_updater_config(const UpdaterConfig& manifest) {
    UpdaterConfig config = manifest;
    // A variable that is set replaces the manifest's whole list by this one endpoint; an empty one
    // counts as unset.
    if (const char* endpoint = std::getenv("ORVANTA_UPDATE_ENDPOINT"); endpoint && *endpoint)
        config.endpoints = {endpoint};
    if (const char* pubkey = std::getenv("ORVANTA_UPDATE_PUBKEY"); pubkey && *pubkey) config.pubkey = pubkey;
    return config;
}

Json update_json(uint64_t rid, const Version& running, const updater::Release& release) {
    Json update = Json::object();
    update["rid"] = rid;
    update["currentVersion"] = running.to_string();
    update["version"] = release.version_text;
    // A missing date or text of notes is sent as null, so the page finds the same members in each
    // offer.
    update["date"] = release.pub_date ? Json(*release.pub_date) : Json();
    update["body"] = release.notes ? Json(*release.notes) : Json();
    update["rawJson"] = release.raw;
    return update;
}

UpdaterPlugin::UpdaterPlugin()
    : checks_(std::make_unique<TaskRuntime>(1)), downloads_(std::make_unique<TaskRuntime>(1)) {
    // Where the program runs from, taken before any update moves it.
    (void)program_path();
}

UpdaterPlugin::~UpdaterPlugin() {
    // Fetches are given the address of this flag, so it is set before the resets, which wait for
    // the running jobs.
    stopping_.store(true);
    checks_.reset();
    downloads_.reset();
}

void UpdaterPlugin::setup(App& app) {
    updater::init_https();
    // The jobs read these settings on their own threads, under the same lock.
    std::lock_guard lock(mutex_);
    config_ = effective_updater_config(app.context().updater);
    limits_ = update_time_limits();
    running_ = app.context().version;
}

bool UpdaterPlugin::handle(App&, const std::string& command, Invoke& call) {
    if (command == "check") {
        std::lock_guard lock(mutex_);
        checks_waiting_.push_back(call.reply);
        // Only the request that finds the list empty posts a check. Those that come before its
        // answer just join the list: three requests in a row cause one check and get three
        // replies.
        if (checks_waiting_.size() == 1) checks_->post([this] { check(); });
        return true;
    }
    bool download = command == "download" || command == "download_and_install";
    bool install = command == "install" || command == "download_and_install";
    if (!download && !install) return false;

    std::optional<uint64_t> rid;
    if (call.args && call.args->contains("rid") && !(*call.args)["rid"].is_null()) {
        auto value = arg_uint(call, "rid");
        if (!value) return call.reply.reject(value.error()), true;
        rid = *value;
    }
    // The exchange tests and sets in one step, so only one of two commands gets through. It comes
    // after the argument checks, as a rejected command posts no job that would clear the flag.
    if (busy_.exchange(true)) return call.reply.reject("an update is already being downloaded or installed"), true;
    downloads_->post([this, rid, download, install, reply = call.reply] {
        BusyGuard guard{busy_};
        fetch_and_install(rid, download, install, reply);
    });
    return true;
}

void UpdaterPlugin::check() {
    auto offer = fetch_offer();
    std::vector<Responder> waiting;
    {
        std::lock_guard lock(mutex_);
        // The swap empties the list under the lock, so a request arriving from now on posts a new
        // check. The replies taken out are answered without the lock.
        waiting.swap(checks_waiting_);
    }
    for (auto& reply : waiting) {
        if (offer) reply.resolve(*offer);
        else reply.reject(offer.error());
    }
}

Result<Json> UpdaterPlugin::fetch_offer() {
    UpdaterConfig config;
    Version running;
    long timeout_ms;
    {
        std::lock_guard lock(mutex_);
        // The settings are copied, so the lock is free again before the network is used.
        config = config_;
        running = running_;
        timeout_ms = limits_.check_ms;
    }
    if (config.endpoints.empty()) return error("no update endpoint is configured");

    std::optional<updater::Release> release;
    std::string last_error;
    updater::FetchOptions options{"application/json", kMaxRecordBytes, "Orvanta/" + running.to_string(), timeout_ms,
                                  &stopping_};
    // The endpoints are tried in order until one gives a record that parses. Each failure
    // overwrites last_error, so when all fail the page is told about the last one.
    for (auto& endpoint : config.endpoints) {
        if (!updater::is_https_url(endpoint)) {
            last_error = fmt::format("update endpoint `{}` is not an https address", endpoint);
            continue;
        }
        auto answer = updater::https_get(endpoint, options);
        if (!answer) {
            last_error = fmt::format("could not reach the update server: {}", answer.error());
            continue;
        }
        // This answer ends the search; later endpoints are not asked.
        if (answer->status == 204) return Json();  // the server's way of saying "nothing new"
        if (answer->status < 200 || answer->status > 299) {
            last_error = fmt::format("update server answered {}", answer->status);
            continue;
        }
        auto parsed = updater::parse_release(answer->body);
        if (!parsed) {
            last_error = parsed.error();
            continue;
        }
        release = std::move(*parsed);
        break;
    }
    if (!release) return error(last_error);

    if (!updater::offers_update(running, *release)) {
        std::lock_guard lock(mutex_);
        // An earlier offer is dropped as well, so a later install cannot use it.
        offer_.reset();
        return Json();
    }
    // These checks come before the offer is stored, so each stored offer has a package with an
    // https address, and download_package can use it without a test.
    if (!release->package)
        return error(fmt::format("the release {} has no package for {}", release->version_text, updater::kPlatformKey));
    if (!updater::is_https_url(release->package->url))
        return error(fmt::format("the package address `{}` is not an https address", release->package->url));

    std::lock_guard lock(mutex_);
    // The new offer starts without package bytes, so an install has to wait for its own download.
    offer_ = Offer{next_rid_++, std::move(*release), nullptr};
    return update_json(offer_->rid, running, offer_->release);
}

Result<std::shared_ptr<const std::string>> UpdaterPlugin::download_package(const Offer& offer) {
    std::string pubkey;
    Version running;
    long timeout_ms;
    {
        std::lock_guard lock(mutex_);
        pubkey = config_.pubkey;
        running = running_;
        timeout_ms = limits_.download_ms;
    }
    // Never fetch (let alone install) what is not newer than what runs.
    if (!updater::offers_update(running, offer.release))
        return error(fmt::format("the offered version {} is not newer than the running version {}",
                                 offer.release.version_text, running.to_string()));
    // The key is parsed before the fetch, so an unusable one fails before a large package is
    // loaded.
    auto key = updater::parse_public_key(pubkey);
    if (!key) return Error{key.error()};

    auto& package = *offer.release.package;
    updater::FetchOptions options{"application/octet-stream", kMaxPackageBytes, "Orvanta/" + running.to_string(),
                                  timeout_ms, &stopping_};
    auto answer = updater::https_get(package.url, options);
    if (!answer) return error(fmt::format("could not download the update: {}", answer.error()));
    if (answer->status < 200 || answer->status > 299)
        return error(fmt::format("update server answered {} for the package", answer->status));
    auto bytes = std::make_shared<std::string>(std::move(answer->body));
    // The signature is checked over the whole body, and the bytes leave this method only after
    // this check and the next have passed.
    auto verified = updater::verify_signature(*key, package.signature, bytes_of(*bytes));
    if (!verified) return Error{verified.error()};
    // A good signature ties the bytes to the key; this step ties what was signed to the offered
    // release.
    if (auto bound = updater::check_signed_version(*verified, offer.release); !bound) return Error{bound.error()};
    return std::shared_ptr<const std::string>(std::move(bytes));
}

void UpdaterPlugin::fetch_and_install(std::optional<uint64_t> rid, bool download, bool install, Responder reply) {
    std::optional<Offer> offer;
    {
        std::lock_guard lock(mutex_);
        // The job works on its own copy, so a check that replaces the offer meanwhile does not
        // change what is downloaded or installed. Without an id the current offer is taken.
        if (offer_ && (!rid || *rid == offer_->rid)) offer = offer_;
    }
    if (!offer) {
        if (rid) return reply.reject(fmt::format("no offered update with id {}; check for updates first", *rid));
        return reply.reject("no update has been offered; check for updates first");
    }

    if (download) {
        auto package = download_package(*offer);
        if (!package) return reply.reject(package.error());
        offer->package = *package;
        std::lock_guard lock(mutex_);
        // The bytes are kept for a later install only while the same offer is current. If a check
        // has replaced offer 3 by offer 4, the package of 3 is not attached to 4.
        if (offer_ && offer_->rid == offer->rid) offer_->package = offer->package;
    }
    if (install) {
        // A plain install depends on bytes kept by an earlier download; download_and_install has
        // just set them in the local copy.
        if (!offer->package) return reply.reject("the update has not been downloaded yet");
        auto& program = program_path();
        auto installed = updater::install_package(bytes_of(*offer->package), program.folder,
                                                  program.executable.filename().string());
        if (!installed) return reply.reject(installed.error());
        write_stderr(fmt::format("[updater] installed {} into {}\n", offer->release.version_text,
                                 program.folder.string()));
        std::lock_guard lock(mutex_);
        // With the offer gone, another install is refused until a new check has made an offer.
        offer_.reset();
    }
    reply.resolve(nullptr);
}

}  // namespace orvanta::framework
