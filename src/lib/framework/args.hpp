// Reading arguments of framework commands from the call's JSON object.
#pragma once

#include <optional>
#include <string>

#include <fmt/format.h>

#include "base/result.hpp"
#include "framework/ipc.hpp"

namespace orvanta::framework {

// The pointer returned refers into call.args, so it is good only while that object lives
// unchanged. A key holding null counts as missing. With `required` false, a missing key is a
// success that carries a null pointer, so such a caller has to test the pointer as well as the
// result; the typed readers below keep the default and can dereference at once.
inline Result<const Json*> arg_value(const Invoke& call, const char* key, bool required = true) {
    if (!call.args) return error(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", call.command, key));
    auto it = call.args->find(key);
    if (it == call.args->end() || it->is_null()) {
        if (required) return error(fmt::format("command {} missing required key {}", call.command, key));
        return static_cast<const Json*>(nullptr);
    }
    return &*it;
}

inline Result<std::string> arg_string(const Invoke& call, const char* key) {
    auto v = arg_value(call, key);
    if (!v) return Error{v.error()};
    if (!(*v)->is_string()) return error(fmt::format("invalid args `{}` for command `{}`: expected a string", key, call.command));
    return (*v)->get<std::string>();
}

inline Result<bool> arg_bool(const Invoke& call, const char* key) {
    auto v = arg_value(call, key);
    if (!v) return Error{v.error()};
    if (!(*v)->is_boolean()) return error(fmt::format("invalid args `{}` for command `{}`: expected a boolean", key, call.command));
    return (*v)->get<bool>();
}

// Integers pass too and are converted: 3 becomes 3.0, and one beyond 2^53 may be rounded.
inline Result<double> arg_number(const Invoke& call, const char* key) {
    auto v = arg_value(call, key);
    if (!v) return Error{v.error()};
    if (!(*v)->is_number()) return error(fmt::format("invalid args `{}` for command `{}`: expected a number", key, call.command));
    return (*v)->get<double>();
}

// Tests how the JSON value is stored: parsed 5 is unsigned and passes, while -1 and 5.0 are
// refused.
inline Result<uint64_t> arg_uint(const Invoke& call, const char* key) {
    auto v = arg_value(call, key);
    if (!v) return Error{v.error()};
    if (!(*v)->is_number_unsigned()) return error(fmt::format("invalid args `{}` for command `{}`: expected an unsigned integer", key, call.command));
    return (*v)->get<uint64_t>();
}

}  // namespace orvanta::framework
