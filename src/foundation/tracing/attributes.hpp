#pragma once

// Attribute values of spans and resources. An AttributeValue only refers to
// its text (it is what callers pass, and costs nothing while tracing is off);
// an AttributeMap owns copies.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tarvek::tracing {

using AttributeValue = std::variant<bool, std::int32_t, std::int64_t, std::uint32_t, std::uint64_t,
                                    double, const char*, std::string_view>;

using OwnedAttributeValue = std::variant<bool, std::int32_t, std::int64_t, std::uint32_t,
                                         std::uint64_t, double, std::string>;

// A null const char* becomes the empty text.
OwnedAttributeValue toOwned(const AttributeValue& value);

using AttributeList = std::initializer_list<std::pair<std::string_view, AttributeValue>>;

class AttributeMap {
  public:
    using Map = std::map<std::string, OwnedAttributeValue, std::less<>>;

    AttributeMap() = default;
    AttributeMap(AttributeList attributes);

    // Sets or replaces the attribute of that key.
    void setAttribute(std::string_view key, const AttributeValue& value);

    // The value of the key, or null when it is not set.
    const OwnedAttributeValue* find(std::string_view key) const;
    // The text value of the key, or null when it is not set or not a text.
    const std::string* findText(std::string_view key) const;

    std::size_t size() const { return attributes_.size(); }
    bool empty() const { return attributes_.empty(); }
    Map::const_iterator begin() const { return attributes_.begin(); }
    Map::const_iterator end() const { return attributes_.end(); }

    friend bool operator==(const AttributeMap&, const AttributeMap&) = default;

  private:
    Map attributes_;
};

}  // namespace tarvek::tracing
