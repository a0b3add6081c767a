#pragma once

// A regular expression in Boost.Regex's Perl syntax. Boost.Regex is a
// header-only template library: every file that matched a pattern itself
// would compile the whole matcher again, so the matching is done here, in one
// translation unit, behind a small interface. Construct patterns once (as
// function-local statics); a constructed Regex is only read, so any thread
// may use it.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvek {

class Regex {
  public:
    enum class Case { sensitive, ignored };

    // Throws boost::regex_error for a pattern that is not valid.
    explicit Regex(const std::string& pattern, Case letterCase = Case::sensitive);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // Whether the whole of `text` matches (regex_match).
    bool matchesWhole(std::string_view text) const;
    // The length of a match that begins at the start of `text`, if there is
    // one (regex_search with match_continuous).
    std::optional<std::size_t> matchAtStart(std::string_view text) const;
    // Every match in order, as [begin, end) offsets into `text`
    // (regex_iterator).
    std::vector<std::pair<std::size_t, std::size_t>> findAll(std::string_view text) const;
    // `text` with every match replaced by `format` in Perl format syntax
    // ("$&" the match, "$1" its first group, "\\" a backslash), as
    // regex_replace with the default flags.
    std::string replaceAll(std::string_view text, const std::string& format) const;

  private:
    struct Compiled;
    std::unique_ptr<const Compiled> compiled_;
};

}  // namespace tarvek
