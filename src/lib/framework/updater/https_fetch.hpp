// Fetching one https address into memory with libcurl. Certificates are
// always verified: against the system's trust store, plus the CA file named
// by ORVANTA_UPDATE_CA_FILE when it is set (for test servers). Only https is
// spoken, redirects included.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "base/result.hpp"

namespace orvanta::framework::updater {

struct FetchResult {
    long status = 0;
    std::string body;
};

struct FetchOptions {
    std::string accept;          // Accept header; empty for none
    size_t max_bytes = 1 << 20;  // larger bodies fail
    std::string user_agent;
    // The whole fetch, connecting included, must end within this.
    long timeout_ms = 30000;
    // Set from another thread to give the fetch up at once.
    const std::atomic<bool>* cancel = nullptr;
};

// Once per process, on the main thread, before any fetch.
void init_https();

// Any answer with a status is a success here (the caller judges the status);
// errors are transport failures: "{what curl says}: {detail}", "no complete
// answer within {time}", "the answer is larger than {n} bytes" or "cancelled".
Result<FetchResult> https_get(const std::string& url, const FetchOptions& options);

bool is_https_url(const std::string& url);

}  // namespace orvanta::framework::updater
