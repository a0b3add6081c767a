/*
 * Converts borrowed attribute values into owned ones and keeps them in a map by key. Values are
 * copied on their way in, so the caller's text may go away afterwards.
 */
#include "foundation/tracing/attributes.hpp"

namespace tarvek::tracing {

OwnedAttributeValue toOwned(const AttributeValue& value) {
    return std::visit(
        [](const auto& v) -> OwnedAttributeValue {
            using T = std::decay_t<decltype(v)>;
            // A null pointer is replaced first, because building a std::string from null is
            // undefined.
            if constexpr (std::is_same_v<T, const char*>) {
                return std::string(v != nullptr ? v : "");
            } else if constexpr (std::is_same_v<T, std::string_view>) {
                return std::string(v);
            } else {
                return v;
            }
        },
        value);
}

AttributeMap::AttributeMap(AttributeList attributes) {
    // With a repeated key the later entry wins, since each one goes through setAttribute.
    for (const auto& [key, value] : attributes) {
        setAttribute(key, value);
    }
}

void AttributeMap::setAttribute(std::string_view key, const AttributeValue& value) {
    OwnedAttributeValue owned = toOwned(value);
    // The map's transparent comparator allows a lookup by string_view; a key string is built only
    // for a new entry.
    const auto it = attributes_.find(key);
    if (it != attributes_.end()) {
        it->second = std::move(owned);
    } else {
        attributes_.emplace(std::string(key), std::move(owned));
    }
}

const OwnedAttributeValue* AttributeMap::find(std::string_view key) const {
    const auto it = attributes_.find(key);
    return it == attributes_.end() ? nullptr : &it->second;
}

const std::string* AttributeMap::findText(std::string_view key) const {
    const OwnedAttributeValue* value = find(key);
    // get_if yields null when the value holds another type, such as a number.
    return value != nullptr ? std::get_if<std::string>(value) : nullptr;
}

}  // namespace tarvek::tracing
