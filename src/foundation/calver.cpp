/*
 * Turns calendar versions into text, packed 32-bit numbers and back. Text is split at its dots:
 * extractVersionTriple reads the first three numbers and toNumber the build. The packed forms
 * share one field layout per pair of functions, so asBinary and fromBinary, or asDecimal and
 * fromDecimal, have to change together. A malformed triple becomes zeros, while a malformed build
 * or unreadable revision text ends in an exception.
 */
#include "foundation/calver.hpp"

#include <stdexcept>
#include <vector>

#include <boost/algorithm/string/split.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/throw_exception.hpp>

#include "foundation/exception.hpp"
#include "foundation/source_revision.hpp"

namespace tarvek {

namespace {

// An optional sign and decimal digits, fitting 64 bits; "-n" wraps modulo 2^64.
std::uint64_t toNumber(const std::string& text) {
    return boost::lexical_cast<std::uint64_t>(text);
}

}  // namespace

const char* const PendraVersion::commitHash = TARVEK_SOURCE_REVISION;

CalVer::CalVer(const std::string& text) {
    const auto lastDot = text.rfind('.');
    std::size_t dots = 0;
    for (char c : text) {
        dots += c == '.' ? 1 : 0;
    }
    // With four dots, as in "1.2.3.4.5", the whole text goes to the triple parser, which keeps
    // 1.2.3, and the build stays 0.
    if (dots == 3) {
        triple_ = extractVersionTriple(text.substr(0, lastDot));
        // Runs outside the try block of extractVersionTriple, so a bad build leaves the
        // constructor as an exception. The triple is judged separately: "26.07.x.5" gives 0.0.0
        // with build 5.
        build_ = toNumber(text.substr(lastDot + 1));
    } else {
        triple_ = extractVersionTriple(text);
    }
}

bool isSet(const CalVer& version) {
    return isSet(version.triple()) || version.build() != 0;
}

bool isSet(const VersionTriple& triple) {
    return triple[0] != 0 || triple[1] != 0 || triple[2] != 0;
}

VersionTriple extractVersionTriple(const std::string& text) {
    std::vector<std::string> pieces;
    // Adjacent dots yield an empty piece, which then fails the conversion, as does the single
    // empty piece of an empty text.
    boost::algorithm::split(pieces, text, [](char c) { return c == '.'; });
    VersionTriple triple{};
    try {
        for (std::size_t i = 0; i < pieces.size() && i < triple.size(); ++i) {
            triple[i] = toNumber(pieces[i]);
        }
    } catch (const boost::bad_lexical_cast&) {
        // Not `triple`, which may be half filled by now: "26.x.2" has already stored 26.
        return {};
    }
    return triple;
}

std::string toString(const VersionTriple& triple) {
    return std::to_string(triple[0]) + '.' + std::to_string(triple[1]) + '.' +
           std::to_string(triple[2]);
}

std::string toString(const CalVer& version) {
    return toString(version.triple());
}

std::ostream& operator<<(std::ostream& os, const CalVer& version) {
    return os << toString(version);
}

bool operator==(const CalVer& a, const CalVer& b) {
    return a.triple() == b.triple() && a.build() == b.build();
}

bool operator<(const CalVer& a, const CalVer& b) {
    if (a.triple() != b.triple()) {
        return a.triple() < b.triple();
    }
    return a.build() < b.build();
}

std::uint32_t asBinary(const CalVer& version) {
    // The masks keep a wide number out of its neighbour's bits.
    return static_cast<std::uint32_t>((version.year() & 0xFFu) << 24 |
                                      (version.month() & 0xFFu) << 16 |
                                      (version.patch() & 0xFu) << 12 | (version.build() & 0xFFFu));
}

CalVer fromBinary(unsigned int word) {
    return CalVer::fromNumbers(word >> 24 & 0xFFu, word >> 16 & 0xFFu, word >> 12 & 0xFu,
                               word & 0xFFFu);
}

std::uint32_t asDecimal(const CalVer& version) {
    // 26.7.2 build 5 gives 260000000 + 700000 + 20000 + 5 = 260720005.
    return static_cast<std::uint32_t>(version.year() % 100 * 10'000'000 +
                                      version.month() % 100 * 100'000 +
                                      version.patch() % 10 * 10'000 + version.build() % 10'000);
}

CalVer fromDecimal(unsigned int number) {
    return CalVer::fromNumbers(number / 10'000'000 % 100, number / 100'000 % 100,
                               number / 10'000 % 10, number % 10'000);
}

CalVer fromDecimal(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    unsigned long number = 0;
    try {
        number = std::stoul(text, nullptr, 10);
    } catch (const std::logic_error&) {
        // std::logic_error covers both exceptions of std::stoul, no digits and out of range.
        BOOST_THROW_EXCEPTION(Exception("Invalid revision '" + text + "'."));
    }
    return fromDecimal(static_cast<unsigned int>(number));
}

// Repeats the numbers of PendraVersion::fullVersionWithBuild, so a new version changes both.
CalVer getPendraVersion() {
    return CalVer::fromNumbers(26, 7, 2, 5);
}

std::string getPendraVersionWithCommitHash() {
    return std::string(PendraVersion::fullVersionWithBuild) + " (" +
           std::string(PendraVersion::commitHash).substr(0, 12) + ")";
}

}  // namespace tarvek
