// A command call from a page and its one answer. The page sends
// POST orvanta://ipc/<name> with a JSON object body (or raw bytes); the answer
// is JSON, raw bytes, or an error text (see docs/ipc.md).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvanta::framework {

// Objects keep the order their members were written in (store files keep the
// page's order; payloads are built in the order they must be sent).
using Json = nlohmann::ordered_json;

class Window;

// The reply channel of one call. Exactly one answer is taken; later ones are
// ignored. Safe to use from any thread: the answer is delivered on the main
// thread.
class Responder {
public:
    struct Sink;  // where the answer goes (the page's request, or a test)
    explicit Responder(std::shared_ptr<Sink> sink);
    Responder() = default;

    void resolve(Json value);
    void resolve_bytes(std::vector<uint8_t> bytes);
    void reject(std::string text);
    bool answered() const;

private:
    std::shared_ptr<Sink> sink_;
};

struct Responder::Sink {
    virtual ~Sink() = default;
    // Called once, on the main thread.
    virtual void deliver(int status, bool bytes, std::vector<uint8_t> body) = 0;
    std::atomic<bool> taken{false};
};

struct Invoke {
    std::string command;
    // The JSON object of arguments; absent when the call carried raw bytes.
    std::optional<Json> args;
    std::vector<uint8_t> bytes;
    // The size of the request's body in bytes.
    size_t body_size = 0;
    // The label of the calling window (known natively, never from the page).
    std::string window_label;
    Responder reply;

    bool has_bytes_payload() const { return !args.has_value(); }
};

}  // namespace orvanta::framework
