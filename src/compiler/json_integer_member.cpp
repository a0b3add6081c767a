/*
 * Runs the event parser of Boost.JSON over a text with a handler that tracks only the nesting
 * depth, the current key and the spelling of the current number. A matching top-level key arms a
 * flag, the value after it settles the answer and clears the flag.
 */
#include "compiler/json_integer_member.hpp"

#include <string>

#include <boost/json/basic_parser_impl.hpp>

namespace tarvek {
namespace {

using boost::json::error_code;
using boost::json::string_view;

// Follows the top-level members of an object and notes, for each occurrence
// of one name, whether its value is an integer literal; builds nothing.
class IntegerMemberHandler {
  public:
    // basic_parser requires these four limits of its handler; -1 converts to the largest size_t,
    // so none of them takes effect.
    static constexpr std::size_t max_array_size = -1;
    static constexpr std::size_t max_object_size = -1;
    static constexpr std::size_t max_string_size = -1;
    static constexpr std::size_t max_key_size = -1;

    // Only a view is kept, so the characters of `name` must outlive the parser.
    explicit IntegerMemberHandler(std::string_view name) : name_(name) {}

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_array_begin(error_code&) { return enter(); }
    bool on_array_end(std::size_t, error_code&) { return leave(); }
    bool on_object_begin(error_code&) { return enter(); }
    bool on_object_end(std::size_t, error_code&) { return leave(); }
    bool on_string_part(string_view, std::size_t, error_code&) { return true; }
    bool on_string(string_view, std::size_t, error_code&) { return scalar(false); }
    // The parser may deliver a key in pieces; they are joined here and compared once on_key brings
    // the last one.
    bool on_key_part(string_view s, std::size_t, error_code&) {
        key_.append(s.data(), s.size());
        return true;
    }
    bool on_key(string_view s, std::size_t, error_code&) {
        key_.append(s.data(), s.size());
        // Depth 1 is the inside of the outermost container, so the same name in a nested object
        // does not match.
        inMember_ = depth_ == 1 && key_ == name_;
        key_.clear();
        return true;
    }
    bool on_number_part(string_view s, error_code&) {
        number_.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t, string_view s, error_code&) { return number(s); }
    bool on_uint64(std::uint64_t, string_view s, error_code&) { return number(s); }
    bool on_double(double, string_view s, error_code&) { return number(s); }
    bool on_bool(bool, error_code&) { return scalar(false); }
    bool on_null(error_code&) { return scalar(false); }
    bool on_comment_part(string_view, error_code&) { return true; }
    bool on_comment(string_view, error_code&) { return true; }

    bool integer() const { return integer_; }

  private:
    bool enter() {
        // Settled before the contents are read: in {"samplerate": [5]} the flag is already clear
        // when the 5 arrives.
        if (inMember_) {  // an array or object value
            scalar(false);
        }
        ++depth_;
        return true;
    }
    bool leave() {
        --depth_;
        return true;
    }
    bool scalar(bool integer) {
        if (inMember_) {
            // Overwritten at each occurrence, so the last one decides: 1.5 followed by 7 gives
            // true.
            integer_ = integer;
            inMember_ = false;
        }
        return true;
    }
    bool number(string_view last) {
        number_.append(last.data(), last.size());
        // The spelling decides, not the event: an integer beyond 64 bits arrives through on_double
        // but has neither point nor exponent.
        scalar(number_.find_first_of(".eE") == std::string::npos);
        // Cleared after every number, also those of other members, or their digits would run into
        // the next one.
        number_.clear();
        return true;
    }

    std::string_view name_;
    std::string key_;
    std::string number_;
    int depth_ = 0;
    bool inMember_ = false;
    bool integer_ = false;
};

}  // namespace

bool isIntegerLiteralMember(std::string_view text, std::string_view name) {
    boost::json::basic_parser<IntegerMemberHandler> parser(boost::json::parse_options{}, name);
    error_code ec;
    // `false` says that no more text follows, so an object cut off in the middle sets `ec`.
    parser.write_some(false, text.data(), text.size(), ec);
    return !ec && parser.handler().integer();
}

}  // namespace tarvek
