// Reading JSON that comes from outside the program (IPC bodies, store files,
// update records; event payloads arrive as IPC bodies). The JSON library
// copies, compares and writes values recursively, so a value nested deeply
// enough would overflow the stack long after it was read: every parse goes
// through here, and nothing deeper than the one limit below is ever accepted.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "base/result.hpp"
#include "framework/ipc.hpp"

namespace orvanta::framework {

// Real data (the app's record, a release record) stays far below this.
inline constexpr size_t kMaxJsonDepth = 512;

// The deepest nesting of arrays and objects in the text, counted without
// recursion and stopping as soon as `limit` is passed (strings and escapes are
// skipped; the text need not be valid JSON).
size_t json_depth(std::string_view text, size_t limit = kMaxJsonDepth);

// Parses the text. Errors read "not valid JSON" or
// "nested deeper than 512 levels"; callers put their own prefix before them.
Result<Json> parse_json(std::string_view text);

// An object's members as the vector they are kept in, in order (the object's
// own [] takes keys, and finding a key that way looks at every member).
using Members = Json::object_t::Container;
inline Members& members_of(Json& object) { return static_cast<Members&>(object.get_ref<Json::object_t&>()); }
inline const Members& members_of(const Json& object) {
    return static_cast<const Members&>(object.get_ref<const Json::object_t&>());
}

// Finds an object's members by key through a hash index of their places,
// without copies of the keys. The members must stay in place while indexed
// (Json values may move: the members they hold do not), changed only as the
// calls below say.
class KeyIndex {
public:
    // Indexes all the members, whose keys must differ.
    explicit KeyIndex(const Members& members);

    std::optional<size_t> find(std::string_view key) const;
    // Indexes the member just appended, unless an earlier one has its key:
    // answers the place of the member with that key.
    size_t add_last();
    // Before the member at `place` is erased: forgets it and all after it.
    void forget_from(size_t place);
    // After that: indexes the members from `place` on again.
    void add_from(size_t place);

private:
    struct Hash {
        using is_transparent = void;
        const Members* members;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
        size_t operator()(size_t place) const { return (*this)((*members)[place].first); }
    };
    struct Equal {
        using is_transparent = void;
        const Members* members;
        std::string_view key(size_t place) const { return (*members)[place].first; }
        std::string_view key(std::string_view key) const { return key; }
        bool operator()(auto a, auto b) const { return key(a) == key(b); }
    };

    const Members* members_;
    std::unordered_set<size_t, Hash, Equal> places_;
};

}  // namespace orvanta::framework
