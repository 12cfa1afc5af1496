/*
 * Turns the one answer to a command call into a status and a body of bytes, and hands it to the
 * call's sink on the main thread. Results go out with status 200, errors with 400 as a JSON
 * string.
 */
#include "framework/ipc.hpp"

#include "framework/main_thread.hpp"

namespace orvanta::framework {

namespace {

void send(const std::shared_ptr<Responder::Sink>& sink, int status, bool bytes, std::vector<uint8_t> body) {
    // The exchange lets one caller through even when threads race; without a sink the answer is
    // dropped.
    if (!sink || sink->taken.exchange(true)) return;
    run_on_main([sink, status, bytes, body = std::move(body)]() mutable {
        sink->deliver(status, bytes, std::move(body));
    });
}

std::vector<uint8_t> json_bytes(const Json& value) {
    // Invalid UTF-8 in a text is replaced rather than making the answer fail.
    auto text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return {text.begin(), text.end()};
}

}  // namespace

Responder::Responder(std::shared_ptr<Sink> sink) : sink_(std::move(sink)) {}

void Responder::resolve(Json value) { send(sink_, 200, false, json_bytes(value)); }

void Responder::resolve_bytes(std::vector<uint8_t> bytes) { send(sink_, 200, true, std::move(bytes)); }

void Responder::reject(std::string text) { send(sink_, 400, false, json_bytes(Json(std::move(text)))); }

bool Responder::answered() const { return sink_ && sink_->taken.load(); }

}  // namespace orvanta::framework
