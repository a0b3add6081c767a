#pragma once

// The calendar version of the software suite: two-digit year, month, patch
// and build ("26.07.2.5"), with its packed 32-bit binary and decimal forms.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

namespace tarvek {

using VersionTriple = std::array<std::uint64_t, 3>;

class CalVer {
  public:
    // All zero: the version counts as unset.
    constexpr CalVer() = default;

    // "Y.M.P.B" (exactly three dots) or "Y[.M[.P]]". A malformed year, month
    // or patch makes the triple {0, 0, 0}; a malformed build after the third
    // dot throws boost::bad_lexical_cast.
    explicit CalVer(const std::string& text);

    static constexpr CalVer fromNumbers(std::uint64_t year, std::uint64_t month,
                                        std::uint64_t patch, std::uint64_t build) {
        CalVer version;
        version.triple_ = {year, month, patch};
        version.build_ = build;
        return version;
    }

    constexpr std::uint64_t year() const { return triple_[0]; }
    constexpr std::uint64_t month() const { return triple_[1]; }
    constexpr std::uint64_t patch() const { return triple_[2]; }
    constexpr std::uint64_t build() const { return build_; }
    constexpr const VersionTriple& triple() const { return triple_; }

  private:
    VersionTriple triple_{};
    std::uint64_t build_ = 0;
};

bool isSet(const CalVer& version);
bool isSet(const VersionTriple& triple);

// Year, month and patch of "Y.M.P..."; further pieces are ignored, missing ones
// are 0, and any piece that is not a number makes the whole result {0, 0, 0}.
VersionTriple extractVersionTriple(const std::string& text);

// "year.month.patch" without leading zeros; the build is not printed.
std::string toString(const CalVer& version);
std::string toString(const VersionTriple& triple);
std::ostream& operator<<(std::ostream& os, const CalVer& version);

bool operator==(const CalVer& a, const CalVer& b);
// Year, month, patch, then build.
bool operator<(const CalVer& a, const CalVer& b);

// Bits 31-24 year, 23-16 month, 15-12 patch, 11-0 build; wider numbers lose
// their upper bits.
std::uint32_t asBinary(const CalVer& version);
CalVer fromBinary(unsigned int word);

// Decimal digits YYMMPBBBB; wider numbers lose their upper digits.
std::uint32_t asDecimal(const CalVer& version);
CalVer fromDecimal(unsigned int number);
// Empty text gives an unset version; text without leading digits throws
// Exception "Invalid revision '<text>'.".
CalVer fromDecimal(const std::string& text);

// The suite's own version, 26.7.2 build 5.
CalVer getPendraVersion();

// "26.07.2.5 (" + the first 12 digits of the source revision + ")".
std::string getPendraVersionWithCommitHash();

struct PendraVersion {
    static constexpr const char* fullVersionWithBuild = "26.07.2.5";
    // The build's source revision: 40 hexadecimal digits, all zero when the
    // build could not tell.
    static const char* const commitHash;
};

}  // namespace tarvek
