/*
 * Each method runs one Boost.Regex algorithm over the caller's text with the pattern compiled in
 * the constructor. Matching reads that pattern and keeps its results in locals, so calls share no
 * changing state. Positions come back as plain offsets and lengths, which keeps Boost types out of
 * the interface.
 */
#include "foundation/regex.hpp"

#include <iterator>

#include <boost/regex.hpp>

namespace tarvek {

struct Regex::Compiled {
    boost::regex pattern;
};

Regex::Regex(const std::string& pattern, Case letterCase)
    : compiled_(new Compiled{boost::regex(pattern, letterCase == Case::ignored
                                                       ? boost::regex::perl | boost::regex::icase
                                                       : boost::regex::perl)}) {}

// Defined here because deleting through the unique_ptr needs the complete Compiled type, which the
// header only declares.
Regex::~Regex() = default;

bool Regex::matchesWhole(std::string_view text) const {
    return boost::regex_match(text.begin(), text.end(), compiled_->pattern);
}

std::optional<std::size_t> Regex::matchAtStart(std::string_view text) const {
    boost::match_results<std::string_view::const_iterator> match;
    // match_continuous ties the match to the first character; without it the search would also
    // accept a match further in.
    if (!boost::regex_search(text.begin(), text.end(), match, compiled_->pattern,
                             boost::match_continuous)) {
        return std::nullopt;
    }
    // A pattern that can match nothing gives 0 here, which differs from nullopt.
    return static_cast<std::size_t>(match.length(0));
}

std::vector<std::pair<std::size_t, std::size_t>> Regex::findAll(std::string_view text) const {
    std::vector<std::pair<std::size_t, std::size_t>> matches;
    using Iterator = boost::regex_iterator<std::string_view::const_iterator>;
    // A default-constructed iterator marks the end of the sequence.
    for (Iterator it(text.begin(), text.end(), compiled_->pattern), last; it != last; ++it) {
        const auto& whole = (*it)[0];
        matches.emplace_back(static_cast<std::size_t>(whole.first - text.begin()),
                             static_cast<std::size_t>(whole.second - text.begin()));
    }
    return matches;
}

std::string Regex::replaceAll(std::string_view text, const std::string& format) const {
    std::string result;
    result.reserve(text.size());
    boost::regex_replace(std::back_inserter(result), text.begin(), text.end(), compiled_->pattern,
                         format);
    return result;
}

}  // namespace tarvek
