// plugin:updater — signed self-updates. `check` fetches the release record
// from the configured endpoint and answers the offered update (or null);
// `download` fetches the package and verifies its minisign signature against
// the configured public key; `install` unpacks the verified package into the
// program folder; `download_and_install` does both. Network and disk work
// runs on the task runtime; answers come from there.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/app.hpp"
#include "framework/context.hpp"
#include "framework/updater/release.hpp"

namespace orvanta::framework {

// The manifest's settings with the environment's replacements applied:
// ORVANTA_UPDATE_ENDPOINT (one endpoint) and ORVANTA_UPDATE_PUBKEY.
UpdaterConfig effective_updater_config(const UpdaterConfig& manifest);

// The page's Update object: {rid, currentVersion, version, date, body, rawJson}.
Json update_json(uint64_t rid, const Version& running, const updater::Release& release);

class UpdaterPlugin final : public Plugin {
public:
    UpdaterPlugin();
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

    void check(Responder reply);
    // The steps after a check; `download` and `install` select them.
    void fetch_and_install(std::optional<uint64_t> rid, bool download, bool install, Responder reply);
    Result<std::shared_ptr<const std::string>> download_package(const Offer& offer);

    std::mutex mutex_;
    UpdaterConfig config_;
    Version running_;
    std::optional<Offer> offer_;
    uint64_t next_rid_ = 1;
    std::atomic<bool> busy_{false};
};

}  // namespace orvanta::framework
