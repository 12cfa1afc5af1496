/*
 * Turns a call's JSON object into a list of typed values and sends a command's answer back.
 * decode_args walks the specs in order, lets decode_one check and convert each value, and stops at
 * the first failure, wrapping its cause with the key and the command. The resulting Args is read
 * by position, so its indexes have to match the order of the specs. send_reply then passes an
 * error, a JSON value or raw bytes to the responder.
 */
#include "framework/command.hpp"

#include <fmt/format.h>

namespace orvanta::framework {

namespace {

// What the JSON reader says it found, for a type mismatch.
std::string describe(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<int64_t>());
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<uint64_t>());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
        // dump writes the text as JSON, with its quotes and escapes, so the message shows where it
        // begins and ends.
        case Json::value_t::string: return fmt::format("string {}", v.dump());
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "a value";
    }
}

const char* expected(ArgType t) {
    switch (t) {
        case ArgType::Text: return "a string";
        case ArgType::Flag: return "a boolean";
        case ArgType::Int: return "i32";
        case ArgType::Uint: return "u32";
    }
    return "a value";
}

// Texts are moved out of the value, so a large argument is never copied.
Result<ArgValue> decode_one(Json& v, ArgType type) {
    auto mismatch = [&] { return error(fmt::format("invalid type: {}, expected {}", describe(v), expected(type))); };
    switch (type) {
        case ArgType::Text:
            if (!v.is_string()) return mismatch();
            return ArgValue(std::move(v.get_ref<std::string&>()));
        case ArgType::Flag:
            if (!v.is_boolean()) return mismatch();
            return ArgValue(v.get<bool>());
        case ArgType::Int:
        case ArgType::Uint: {
            // A number written with a fraction is refused even when it is whole: 5.0 is stored as
            // floating point.
            if (!v.is_number_integer()) return mismatch();
            // Parsed integers are stored as unsigned unless negative. Each is read in its own
            // type, so that one above INT64_MAX does not turn negative before the range check.
            bool is_unsigned = v.is_number_unsigned();
            int64_t signed_value = is_unsigned ? 0 : v.get<int64_t>();
            uint64_t unsigned_value = is_unsigned ? v.get<uint64_t>() : 0;
            auto out_of_range = [&] {
                return error(fmt::format("invalid value: {}, expected {}", describe(v), expected(type)));
            };
            if (type == ArgType::Int) {
                // 3000000000 is above 2147483647 and fails here as i32, yet passes the check for
                // u32 below.
                if (is_unsigned ? unsigned_value > uint64_t(INT32_MAX)
                                : (signed_value < INT32_MIN || signed_value > INT32_MAX))
                    return out_of_range();
                return ArgValue(int32_t(is_unsigned ? int64_t(unsigned_value) : signed_value));
            }
            // The sign is tested before the cast, which would turn -1 into 4294967295.
            if (is_unsigned ? unsigned_value > UINT32_MAX : (signed_value < 0 || signed_value > int64_t(UINT32_MAX)))
                return out_of_range();
            return ArgValue(uint32_t(is_unsigned ? unsigned_value : uint64_t(signed_value)));
        }
    }
    return mismatch();
}

}  // namespace

Result<Args> decode_args(std::string_view command, std::span<const ArgSpec> specs, const std::optional<Json>& object) {
    // The explicit copy keeps the caller's object intact while texts are moved out, and being a
    // temporary it selects the other overload; passing `object` itself would call this one again
    // without end.
    return decode_args(command, specs, std::optional<Json>(object));
}

Result<Args> decode_args(std::string_view command, std::span<const ArgSpec> specs, std::optional<Json>&& object) {
    std::vector<ArgValue> values;
    values.reserve(specs.size());
    for (const auto& spec : specs) {
        auto fail = [&](const std::string& cause) {
            return error(fmt::format("invalid args `{}` for command `{}`: {}", spec.key, command, cause));
        };
        // Tested for each spec, so a command without arguments accepts a bytes payload.
        if (!object) {
            return fail(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                    command, spec.key));
        }
        auto it = object->find(spec.key);
        // Null stands for absent only when the argument is optional. A required one goes on to
        // decode_one and fails with "invalid type: null, expected a string" or the like.
        bool absent = it == object->end() || (spec.optional && it->is_null());
        if (absent) {
            if (!spec.optional) return fail(fmt::format("command {} missing required key {}", command, spec.key));
            // The empty entry holds the place, so that value i still belongs to spec i.
            values.emplace_back(std::monostate{});
            continue;
        }
        // A text leaves the object here, and is not put back if a later argument fails.
        auto value = decode_one(*it, spec.type);
        if (!value) return fail(value.error());
        values.push_back(std::move(*value));
    }
    return Args(std::move(values));
}

CommandReply respond_optional_string(const Result<std::optional<std::string>>& value) {
    if (!value) return Error{value.error()};
    if (!*value) return null_reply();
    return json_reply(Json(**value));
}

// Takes the reply by value so that a large payload can be moved on. Each path makes one call to
// the responder.
void send_reply(Responder& responder, CommandReply reply) {
    if (!reply) return responder.reject(reply.error());
    auto& answer = *reply;
    if (auto* json = std::get_if<Json>(&answer)) return responder.resolve(std::move(*json));
    responder.resolve_bytes(std::move(std::get<std::vector<uint8_t>>(answer)));
}

}  // namespace orvanta::framework
