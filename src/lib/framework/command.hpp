// Typed command arguments and answers. A command declares its arguments as
// (key, type) pairs; decode_args checks a call's JSON object against them, in
// order, with the framework's error texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "framework/app.hpp"
#include "framework/ipc.hpp"

namespace orvanta::framework {

enum class ArgType { Text, Flag, Int, Uint };

struct ArgSpec {
    std::string_view key;
    ArgType type;
    bool optional = false;
};

using ArgValue = std::variant<std::monostate, std::string, bool, int32_t, uint32_t>;

class Args {
public:
    explicit Args(std::vector<ArgValue> values) : values_(std::move(values)) {}

    const std::string& text(size_t i) const { return std::get<std::string>(values_.at(i)); }
    bool flag(size_t i) const { return std::get<bool>(values_.at(i)); }
    int32_t int32(size_t i) const { return std::get<int32_t>(values_.at(i)); }
    uint32_t uint32(size_t i) const { return std::get<uint32_t>(values_.at(i)); }
    bool present(size_t i) const { return !std::holds_alternative<std::monostate>(values_.at(i)); }

    std::optional<std::string> opt_text(size_t i) const {
        return present(i) ? std::optional(text(i)) : std::nullopt;
    }
    std::optional<int32_t> opt_int32(size_t i) const { return present(i) ? std::optional(int32(i)) : std::nullopt; }
    std::optional<uint32_t> opt_uint32(size_t i) const {
        return present(i) ? std::optional(uint32(i)) : std::nullopt;
    }
    size_t size() const { return values_.size(); }

private:
    std::vector<ArgValue> values_;
};

// Decodes `object` (absent for a raw-bytes call) against the specs, in order;
// the first failing argument ends it with
// "invalid args `{key}` for command `{command}`: {cause}". The second form
// moves the texts out of the object instead of copying them.
Result<Args> decode_args(std::string_view command, std::span<const ArgSpec> specs, const std::optional<Json>& object);
Result<Args> decode_args(std::string_view command, std::span<const ArgSpec> specs, std::optional<Json>&& object);

// What a command answers: a JSON value or raw bytes; an error is its text.
using Answer = std::variant<Json, std::vector<uint8_t>>;
using CommandReply = Result<Answer>;

inline CommandReply null_reply() { return Answer(Json()); }
inline CommandReply json_reply(Json value) { return Answer(std::move(value)); }
inline CommandReply bytes_reply(std::vector<uint8_t> bytes) { return Answer(std::move(bytes)); }
inline CommandReply status_reply(const Status& done) {
    if (!done) return Error{done.error()};
    return null_reply();
}

// An optional text: absent -> null, text -> string, error -> rejection.
CommandReply respond_optional_string(const Result<std::optional<std::string>>& value);

// Sends the reply through the call's responder.
void send_reply(Responder& responder, CommandReply reply);

// What every command receives besides its arguments.
struct CommandContext {
    App app;
    std::string window_label;  // the calling window
    Window window() const { return Window(window_label); }
};

}  // namespace orvanta::framework
