// plugin:updater — signed self-updates. `check` fetches the release record
// from the configured endpoint and answers the offered update (or null);
// `download` fetches the package and verifies its minisign signature against
// the configured public key; `install` unpacks the verified package into the
// program folder; `download_and_install` does both. Network and disk work
// runs on two threads of the plugin's own (one for checks, one for
// downloads), never on the task runtime that captures need; every fetch has
// an overall time limit, and checks asked for while one runs share its answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/context.hpp"
#include "framework/task_runtime.hpp"
#include "framework/updater/release.hpp"

namespace orvanta::framework {

// The manifest's settings with the environment's replacements applied:
// ORVANTA_UPDATE_ENDPOINT (one endpoint) and ORVANTA_UPDATE_PUBKEY.
UpdaterConfig effective_updater_config(const UpdaterConfig& manifest);

// How long a fetch of the release record and of the package may take in all:
// ORVANTA_UPDATE_CHECK_TIMEOUT_MS and ORVANTA_UPDATE_DOWNLOAD_TIMEOUT_MS when
// they hold a whole number of milliseconds from 1 to a day, else 30 s and
// 10 min.
struct UpdateTimeLimits {
    long check_ms = 30000;
    long download_ms = 600000;
};
UpdateTimeLimits update_time_limits();

// The page's Update object: {rid, currentVersion, version, date, body, rawJson}.
Json update_json(uint64_t rid, const Version& running, const updater::Release& release);

class UpdaterPlugin final : public Plugin {
public:
    UpdaterPlugin();
    ~UpdaterPlugin() override;
    std::string name() const override { return "updater"; }
    void setup(App& app) override;
    bool handle(App& app, const std::string& command, Invoke& call) override;

private:
    struct Offer {
        uint64_t rid = 0;
        updater::Release release;
        // The package once downloaded and verified.
        std::shared_ptr<const std::string> package;
    };

    // Answers every check waiting, with the one outcome of a fetch.
    void check();
    Result<Json> fetch_offer();
    // The steps after a check; `download` and `install` select them.
    void fetch_and_install(std::optional<uint64_t> rid, bool download, bool install, Responder reply);
    Result<std::shared_ptr<const std::string>> download_package(const Offer& offer);

    std::mutex mutex_;
    std::vector<Responder> checks_waiting_;  // a check runs while not empty
    UpdaterConfig config_;
    UpdateTimeLimits limits_;
    Version running_;
    std::optional<Offer> offer_;
    uint64_t next_rid_ = 1;
    std::atomic<bool> busy_{false};
    std::atomic<bool> stopping_{false};  // gives running fetches up
    std::unique_ptr<TaskRuntime> checks_, downloads_;
};

}  // namespace orvanta::framework
