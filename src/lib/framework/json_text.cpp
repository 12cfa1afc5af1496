#include "framework/json_text.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

namespace orvanta::framework {

namespace {

// Builds the value from the parser's events. The library's own builder adds
// each member of an object by looking for its key among the members before
// it, which makes an object of n keys cost n² comparisons; here an object's
// keys are looked up through a hash index while it is read (a repeated key
// keeps its first place and takes the last value, as the library does).
class Builder final : public nlohmann::json_sax<Json> {
public:
    Json take() { return std::move(root_); }

    bool null() override { return put(nullptr); }
    bool boolean(bool value) override { return put(value); }
    bool number_integer(number_integer_t value) override { return put(value); }
    bool number_unsigned(number_unsigned_t value) override { return put(value); }
    bool number_float(number_float_t value, const string_t&) override { return put(value); }
    bool string(string_t& value) override { return put(std::move(value)); }
    bool binary(binary_t& value) override { return put(Json::binary(std::move(value))); }

    bool start_object(size_t) override { return open(Json::object()); }
    bool key(string_t& name) override {
        auto& open = open_.back();
        auto& members = members_of(*open.value);
        if (!open.index && members.size() >= kScanLimit) open.index.emplace(members);
        size_t at = members.size();
        if (open.index) {
            members.emplace_back(std::move(name), nullptr);
            at = open.index->add_last();
            if (at + 1 != members.size()) members.pop_back();
        } else {
            for (size_t i = 0; i < members.size() && at == members.size(); ++i)
                if (members[i].first == name) at = i;
            if (at == members.size()) members.emplace_back(std::move(name), nullptr);
        }
        slot_ = &members[at].second;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }

    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Objects up to this many keys are searched; larger ones get an index.
    static constexpr size_t kScanLimit = 16;

    struct Open {
        Json* value;
        std::optional<KeyIndex> index;  // for objects past kScanLimit keys
    };

    // Where the next value goes: the root, the end of the open array, or the
    // member whose key came last.
    Json* place() {
        if (open_.empty()) return &root_;
        auto* container = open_.back().value;
        if (container->is_array()) {
            auto& items = container->get_ref<Json::array_t&>();
            items.emplace_back();
            return &items.back();
        }
        return slot_;
    }
    template <class Value>
    bool put(Value&& value) {
        *place() = Json(std::forward<Value>(value));
        return true;
    }
    bool open(Json&& empty) {
        auto* at = place();
        *at = std::move(empty);
        open_.push_back({at, {}});
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    Json root_;
    std::vector<Open> open_;
    Json* slot_ = nullptr;
};

}  // namespace

size_t json_depth(std::string_view text, size_t limit) {
    size_t depth = 0;
    size_t deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit) break;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

KeyIndex::KeyIndex(const Members& members)
    : members_(&members), places_(members.size(), Hash{&members}, Equal{&members}) {
    add_from(0);
}

std::optional<size_t> KeyIndex::find(std::string_view key) const {
    auto at = places_.find(key);
    if (at == places_.end()) return std::nullopt;
    return *at;
}

size_t KeyIndex::add_last() { return *places_.insert(members_->size() - 1).first; }

void KeyIndex::forget_from(size_t place) {
    for (size_t i = place; i < members_->size(); ++i) places_.erase(i);
}

void KeyIndex::add_from(size_t place) {
    for (size_t i = place; i < members_->size(); ++i) places_.insert(i);
}

Result<Json> parse_json(std::string_view text) {
    if (json_depth(text) > kMaxJsonDepth) return error(fmt::format("nested deeper than {} levels", kMaxJsonDepth));
    Builder builder;
    if (!Json::sax_parse(text, &builder)) return error("not valid JSON");
    return builder.take();
}

}  // namespace orvanta::framework
