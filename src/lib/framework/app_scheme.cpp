// The app scheme: orvanta://localhost/... serves the embedded front end and
// orvanta://ipc/<command> carries command calls (see docs/ipc.md).
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

#include <brotli/decode.h>
#include <fmt/format.h>

#include "base/log.hpp"
#include "framework/core.hpp"
#include "framework/json_text.hpp"
#include "framework/main_thread.hpp"

namespace orvanta::framework {

namespace {

constexpr const char* kScheme = "orvanta";
constexpr std::string_view kOrigin = "orvanta://localhost";
constexpr size_t kMaxBody = size_t(256) << 20;

// ---- assets ----------------------------------------------------------------

std::mutex asset_mutex;
std::unordered_map<std::string, std::shared_ptr<const std::string>> asset_cache;

std::shared_ptr<const std::string> decompressed(const EmbeddedAsset& asset) {
    std::lock_guard lock(asset_mutex);
    auto key = std::string(asset.path);
    if (auto it = asset_cache.find(key); it != asset_cache.end()) return it->second;
    auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::string out;
    size_t in_left = asset.brotli.size();
    const uint8_t* in = asset.brotli.data();
    BrotliDecoderResult result;
    do {
        uint8_t buffer[65536];
        size_t out_left = sizeof buffer;
        uint8_t* next = buffer;
        result = BrotliDecoderDecompressStream(state, &in_left, &in, &out_left, &next, nullptr);
        out.append(reinterpret_cast<char*>(buffer), sizeof buffer - out_left);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(state);
    if (result != BROTLI_DECODER_RESULT_SUCCESS) return nullptr;
    auto shared = std::make_shared<const std::string>(std::move(out));
    asset_cache.emplace(key, shared);
    return shared;
}

void finish_error(WebKitURISchemeRequest* request, int code, const std::string& message) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void finish_with(WebKitURISchemeRequest* request, int status, const std::string& mime,
                 std::shared_ptr<const std::string> body, SoupMessageHeaders* headers) {
    // The stream reads the shared body in place; the body lives until the
    // stream is freed.
    auto* holder = new std::shared_ptr<const std::string>(std::move(body));
    auto* bytes = g_bytes_new_with_free_func(
        (*holder)->data(), (*holder)->size(),
        [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, holder);
    auto* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, guint(status), status == 200 ? "OK" : nullptr);
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    // The response takes ownership of the headers.
    if (headers) webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void serve_asset(WebKitURISchemeRequest* request) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    for (auto& asset : core()->context.assets) {
        if (asset.path != path) continue;
        auto body = decompressed(asset);
        if (!body) return finish_error(request, G_IO_ERROR_FAILED, "corrupt embedded asset");
        return finish_with(request, 200, std::string(asset.mime), std::move(body), nullptr);
    }
    finish_error(request, G_IO_ERROR_NOT_FOUND, fmt::format("no asset {}", path));
}

// ---- IPC -------------------------------------------------------------------

SoupMessageHeaders* ipc_headers(bool bytes) {
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kOrigin).c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "X-Orvanta-Kind, Content-Type");
    soup_message_headers_append(headers, "X-Orvanta-Kind", bytes ? "bytes" : "json");
    soup_message_headers_append(headers, "Content-Type",
                                bytes ? "application/octet-stream" : "application/json; charset=utf-8");
    return headers;
}

struct RequestSink final : Responder::Sink {
    explicit RequestSink(WebKitURISchemeRequest* r) : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))) {}
    ~RequestSink() override {
        // Finishing and unreffing belong to the main thread.
        auto* r = request;
        if (is_main_thread())
            g_object_unref(r);
        else
            run_on_main([r] { g_object_unref(r); });
    }
    void deliver(int status, bool bytes, std::vector<uint8_t> body) override {
        auto text = std::make_shared<const std::string>(body.begin(), body.end());
        auto* headers = ipc_headers(bytes);
        finish_with(request, status, bytes ? "application/octet-stream" : "application/json; charset=utf-8",
                    std::move(text), headers);
    }
    WebKitURISchemeRequest* request;
};

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(uint8_t(s[i + 1])) && std::isxdigit(uint8_t(s[i + 2]))) {
            out.push_back(char(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A request body, read in pieces. WebKit's body stream reads only on the
// main thread, so a large body is read a few pieces per turn of the main
// loop (other calls and events are served in between) and joined and parsed
// on a worker. Each piece is memory of its own: one growing buffer would be
// copied whole on the main thread each time it grew (over 100 ms at 128 MiB).
class BodyReader {
public:
    explicit BodyReader(WebKitURISchemeRequest* request) : stream_(webkit_uri_scheme_request_get_http_body(request)) {}
    ~BodyReader() { close(); }
    BodyReader(const BodyReader&) = delete;
    BodyReader& operator=(const BodyReader&) = delete;

    // Reads one piece; false at the end of the body, when the stream is let
    // go (on the main thread, where it was read).
    bool read_piece() {
        if (!stream_) return false;
        std::vector<uint8_t> piece(kPiece);
        gsize got = 0;
        bool ok = g_input_stream_read_all(stream_, piece.data(), kPiece, &got, nullptr, nullptr);
        piece.resize(got);
        size += got;
        if (got > 0) pieces_.push_back(std::move(piece));
        if (size > kMaxBody) too_large = true;
        if (!ok || got < kPiece || too_large) close();
        return stream_ != nullptr;
    }
    // Reads up to `count` pieces; false once the body is read.
    bool read_pieces(int count) {
        while (count-- > 0)
            if (!read_piece()) return false;
        return true;
    }
    // The whole body, once read; each piece goes once it is copied, so the
    // body is held about once, not twice.
    std::vector<uint8_t> take() {
        if (pieces_.size() == 1) return std::exchange(pieces_, {}).front();
        std::vector<uint8_t> out;
        out.reserve(size);
        for (auto& piece : pieces_) {
            out.insert(out.end(), piece.begin(), piece.end());
            std::vector<uint8_t>().swap(piece);
        }
        pieces_.clear();
        return out;
    }

    size_t size = 0;
    bool too_large = false;

private:
    void close() {
        if (stream_) g_object_unref(stream_);
        stream_ = nullptr;
    }

    static constexpr size_t kPiece = 65536;
    GInputStream* stream_;
    std::vector<std::vector<uint8_t>> pieces_;
};

// Turns the body into the call's arguments; false (with the call rejected)
// when it is too large or not a JSON object.
bool take_body(Invoke& call, BodyReader& body, bool raw_bytes) {
    if (body.too_large)
        return call.reply.reject(fmt::format("IPC request body too large (limit {} MiB)", kMaxBody >> 20)), false;
    call.body_size = body.size;
    auto bytes = body.take();
    if (raw_bytes) {
        call.bytes = std::move(bytes);
        return true;
    }
    if (bytes.empty()) {
        call.args = Json::object();
        return true;
    }
    auto parsed = parse_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!parsed) return call.reply.reject(fmt::format("invalid IPC body: {}", parsed.error())), false;
    if (!parsed->is_object()) return call.reply.reject("invalid IPC body: arguments must be a JSON object"), false;
    call.args = std::move(*parsed);
    return true;
}

// A call whose body may still be being read or parsed.
struct PendingCall {
    Invoke call;
    bool ready;     // the body is read (or the call was answered already)
    bool routable;  // the call still needs routing
    bool large;     // its body was read in pieces
};

// Calls that could depend on each other are routed in the order they
// arrived: those of one window to one plugin (a store's "set" before its
// "save", events in the order emitted) or to one program command. So a large
// body read and parsed meanwhile holds back only its own kind, never the
// window's other calls. Main thread only.
std::string order_key(const Invoke& call) {
    std::string_view target = call.command;
    if (target.starts_with("plugin:")) target = target.substr(0, target.find('|'));
    return call.window_label + '\n' + std::string(target);
}

void route_in_order(std::shared_ptr<PendingCall> arrived, const std::string& pending_key = {}) {
    static std::map<std::string, std::deque<std::shared_ptr<PendingCall>>> waiting;
    const std::string key = arrived ? order_key(arrived->call) : pending_key;
    auto route = [](PendingCall& pending) {
        if (!pending.routable) return;
        App().handle_invoke(pending.call);
        // What the command left of a large body goes on a worker: freeing
        // millions of parsed values takes as long as parsing them.
        if (pending.large && (pending.call.args || !pending.call.bytes.empty()))
            App().tasks().post([args = std::move(pending.call.args), bytes = std::move(pending.call.bytes)] {});
    };
    if (arrived) {
        if (!waiting.contains(key) && arrived->ready) return route(*arrived);
        waiting[key].push_back(std::move(arrived));
    }
    // Looked up again after every call: routing may add calls of its own.
    for (;;) {
        auto it = waiting.find(key);
        if (it == waiting.end()) return;
        if (it->second.empty()) return (void)waiting.erase(it);
        if (!it->second.front()->ready) return;
        auto next = std::move(it->second.front());
        it->second.pop_front();
        route(*next);
    }
}

void reject_now(WebKitURISchemeRequest* request, const std::string& text) {
    Responder(std::make_shared<RequestSink>(request)).reject(text);
}

bool from_app_page(WebKitURISchemeRequest* request, WebKitWebView* view) {
    auto* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    if (!origin || std::string_view(origin) != kOrigin) return false;
    const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
    return page && std::string_view(page).starts_with(std::string(kOrigin) + "/");
}

void serve_ipc(WebKitURISchemeRequest* request) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method && std::string_view(method) == "OPTIONS") {
        auto* headers = ipc_headers(false);
        finish_with(request, 204, "text/plain", std::make_shared<const std::string>(), headers);
        return;
    }
    auto* view = webkit_uri_scheme_request_get_web_view(request);
    auto state = core()->find_view(view);
    if (!state || !from_app_page(request, view)) {
        return reject_now(request, "IPC calls are only accepted from the app's own pages");
    }
    if (!method || std::string_view(method) != "POST") {
        return reject_now(request, "IPC calls must use POST");
    }

    Invoke call;
    std::string path = webkit_uri_scheme_request_get_path(request);
    call.command = percent_decode(std::string_view(path).substr(path.empty() ? 0 : 1));
    call.window_label = state->label;
    call.reply = Responder(std::make_shared<RequestSink>(request));

    auto* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
    bool raw_bytes = type && std::string_view(type) == "application/octet-stream";

    auto body = std::make_shared<BodyReader>(request);
    if (!body->read_piece()) {
        auto taken = take_body(call, *body, raw_bytes);
        return route_in_order(std::make_shared<PendingCall>(PendingCall{std::move(call), true, taken, false}));
    }
    // A large body: the rest is read a megabyte per turn of the loop, then
    // parsed on a worker; the call is routed on the main thread once the
    // earlier calls of its kind have been.
    auto pending = std::make_shared<PendingCall>(PendingCall{std::move(call), false, false, true});
    route_in_order(pending);
    struct Reading {
        std::shared_ptr<PendingCall> pending;
        std::shared_ptr<BodyReader> body;
        bool raw_bytes;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            auto& r = *static_cast<Reading*>(data);
            if (r.body->read_pieces(16)) return G_SOURCE_CONTINUE;
            App().tasks().post([pending = r.pending, body = r.body, raw_bytes = r.raw_bytes]() mutable {
                pending->routable = take_body(pending->call, *body, raw_bytes);
                body.reset();
                run_on_main([pending, key = order_key(pending->call)] {
                    pending->ready = true;
                    route_in_order(nullptr, key);
                });
            });
            return G_SOURCE_REMOVE;
        },
        new Reading{pending, body, raw_bytes}, [](gpointer data) { delete static_cast<Reading*>(data); });
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string_view u = uri ? uri : "";
    if (u.starts_with("orvanta://localhost/") || u == "orvanta://localhost") return serve_asset(request);
    if (u.starts_with("orvanta://ipc/")) return serve_ipc(request);
    finish_error(request, G_IO_ERROR_NOT_FOUND, "unknown host");
}

}  // namespace

void register_app_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kScheme, on_request, nullptr, nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace orvanta::framework
