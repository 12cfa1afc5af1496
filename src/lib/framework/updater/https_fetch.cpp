/*
 * Performs one blocking https GET and collects the body in memory. https_get sets up a curl handle
 * whose callbacks work on the caller's thread during the transfer: on_data fills the body up to a
 * limit, and on_progress polls the cancel flag. Both stop curl by their return value, so the
 * outcome is sorted out afterwards from the sink's flag, the curl code and the elapsed time.
 */
#include "framework/updater/https_fetch.hpp"

#include <cctype>
#include <cstdlib>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

namespace orvanta::framework::updater {

namespace {

// Passed to on_data through curl's user pointer. The flag records why the write was refused, which
// curl's own code does not tell.
struct Sink {
    std::string* body;
    size_t max_bytes;
    bool too_large = false;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    // Checked before appending, so the body never grows past the limit; a body of exactly
    // max_bytes still passes.
    if (sink->body->size() + n > sink->max_bytes) {
        sink->too_large = true;
        return 0;  // makes curl stop with CURLE_WRITE_ERROR
    }
    sink->body->append(data, n);
    return n;
}

// A null flag means the fetch cannot be cancelled.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel && cancel->load() ? 1 : 0;  // non-zero makes curl stop
}

// Picks the largest unit that divides evenly: 60000 gives "1 min", 90000 gives "90 s" and 1500
// gives "1500 ms".
std::string duration_text(long ms) {
    if (ms % 60000 == 0) return fmt::format("{} min", ms / 60000);
    if (ms % 1000 == 0) return fmt::format("{} s", ms / 1000);
    return fmt::format("{} ms", ms);
}

}  // namespace

void init_https() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_https_url(const std::string& url) {
    if (url.size() < 9) return false;
    std::string scheme = url.substr(0, 8);
    for (auto& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "https://";
}

Result<FetchResult> https_get(const std::string& url, const FetchOptions& options) {
    if (!is_https_url(url)) return error(fmt::format("`{}` is not an https address", url));
    init_https();
    CURL* curl = curl_easy_init();
    if (!curl) return error("the HTTP library cannot start");

    FetchResult result;
    Sink sink{&result.body, options.max_bytes};
    // Starts empty, so the check at the end can tell whether curl wrote any detail. Like the sink,
    // it must live until the transfer is over, because curl keeps the pointer.
    char detail[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    if (!options.accept.empty()) headers = curl_slist_append(headers, ("Accept: " + options.accept).c_str());

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A test server's CA is trusted in addition to the system store (curl
    // keeps its default CA folder when a CA file is given).
    if (const char* ca = std::getenv("ORVANTA_UPDATE_CA_FILE"); ca && *ca) curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
    // Keeps curl from using signals for its timeouts, which would not suit a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A transfer that stalls (under one byte a second for a minute) is given
    // up, and so is one that trickles on past the whole fetch's time limit.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeout_ms);
    // Curl calls the progress function only when progress is switched on, so cancelling depends on
    // this.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, options.cancel);
    if (!options.user_agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);

    CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    // Tells the overall limit from other timeouts, with 100 ms of tolerance: for a limit of 30000
    // ms, a timeout at 29.9 s or later is reported as the whole limit running out.
    curl_off_t elapsed_us = 0;
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME_T, &elapsed_us);
    // The results are read before this point because the handle owns them; the header list is
    // freed after it because the handle refers to it.
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);

    // Comes before the code checks, since curl reports the refused write as a general write error.
    if (sink.too_large) return error(fmt::format("the answer is larger than {} bytes", options.max_bytes));
    if (code == CURLE_ABORTED_BY_CALLBACK) return error("cancelled");
    // A stall and a slow connect time out too, with curl's own words.
    if (code == CURLE_OPERATION_TIMEDOUT && elapsed_us + 100000 >= curl_off_t(options.timeout_ms) * 1000)
        return error(fmt::format("no complete answer within {}", duration_text(options.timeout_ms)));
    if (code != CURLE_OK) {
        std::string text = curl_easy_strerror(code);
        if (*detail) text += fmt::format(": {}", detail);
        return error(text);
    }
    return result;
}

}  // namespace orvanta::framework::updater
