#pragma once

// A compile-time value of the language: an int, a bool, a double or a text,
// or unspecified. The tag `type` is public and read directly by users; the
// conversions and the comparison check it and refuse tags they do not know.

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

namespace tarvek {

class Value {
  public:
    enum class Type : std::int32_t {
        Unspecified = 0,
        Int = 1,
        Bool = 2,
        Double = 3,
        String = 4,
    };

    using Data = std::variant<std::int32_t, bool, double, std::string>;

    Value() = default;
    Value(std::int32_t v) : type(Type::Int), data(v) {}
    Value(bool v) : type(Type::Bool), data(v) {}
    Value(double v) : type(Type::Double), data(v) {}
    Value(std::string v) : type(Type::String), data(std::move(v)) {}
    Value(const char* v) : type(Type::String), data(std::string(v)) {}
    // Every other arithmetic type would pick one of the above by a silent
    // conversion (a char* becoming a bool, a 64-bit int being cut); callers
    // convert explicitly instead.
    template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
    Value(T) = delete;

    // Truncates a double toward zero. Doubles in [2^31, 2^32) come back as
    // their unsigned bit pattern, a NaN as INT32_MIN; below -2^31 - 1 and from
    // 2^32 up it raises boost::numeric::negative_overflow or positive_overflow.
    // Texts are read as a signed 64-bit decimal (std::stoll) cut to 32 bits.
    std::int32_t toInt() const;
    double toDouble() const;
    bool toBool() const;
    std::string toString() const;

    // Values of different tags are never equal; otherwise the right side is
    // converted to the left side's tag. Doubles match within 2^-52.
    bool operator==(const Value& other) const;

    Type type = Type::Unspecified;
    Data data = std::int32_t{0};
};

}  // namespace tarvek
