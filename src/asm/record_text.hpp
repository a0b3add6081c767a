#pragma once

// A text field of an instruction record (a label name, a comment) held out of
// line: one pointer, null while the text is empty, so the many records
// without a label or comment carry no string of their own. Reads as a
// `const std::string&` wherever one is expected. Within a compilation that
// takes huge pages the string is a small piece of its block source (a large
// program has a label per branch), else it is on the heap.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace tarvek {

class RecordText {
  public:
    RecordText() noexcept = default;
    RecordText(const std::string& text) { assign(text); }
    RecordText(std::string&& text) { assign(std::move(text)); }
    RecordText(const char* text) { assign(std::string(text)); }
    RecordText(std::string_view text) { assign(std::string(text)); }

    RecordText(const RecordText& other) {
        if (other.text_ != nullptr) {
            text_ = make(*other.text_);
        }
    }
    RecordText(RecordText&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    RecordText& operator=(const RecordText& other) {
        if (this != &other) {
            assign(other.str());
        }
        return *this;
    }
    RecordText& operator=(RecordText&& other) noexcept {
        std::swap(text_, other.text_);
        return *this;
    }
    RecordText& operator=(const std::string& text) {
        assign(text);
        return *this;
    }
    RecordText& operator=(std::string&& text) {
        assign(std::move(text));
        return *this;
    }
    RecordText& operator=(const char* text) {
        assign(std::string(text));
        return *this;
    }
    RecordText& operator=(std::string_view text) {
        assign(std::string(text));
        return *this;
    }
    ~RecordText() { release(text_); }

    // The text; a shared empty string when there is none.
    const std::string& str() const noexcept { return text_ != nullptr ? *text_ : emptyText(); }
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }

    bool empty() const noexcept { return text_ == nullptr; }
    std::size_t size() const noexcept { return str().size(); }
    const char* c_str() const noexcept { return str().c_str(); }
    const char* data() const noexcept { return str().data(); }
    std::size_t find(std::string_view what, std::size_t from = 0) const noexcept {
        return str().find(what, from);
    }
    std::size_t find_first_of(std::string_view chars, std::size_t from = 0) const noexcept {
        return str().find_first_of(chars, from);
    }
    void clear() noexcept {
        release(text_);
        text_ = nullptr;
    }

    friend bool operator==(const RecordText& a, const RecordText& b) noexcept {
        return a.str() == b.str();
    }
    friend bool operator==(const RecordText& a, std::string_view b) noexcept {
        return std::string_view(a.str()) == b;
    }
    friend bool operator==(const RecordText& a, const std::string& b) noexcept {
        return a.str() == b;
    }
    friend bool operator==(const RecordText& a, const char* b) noexcept {
        return a.str() == b;
    }
    friend std::string operator+(const RecordText& a, std::string_view b) {
        std::string out = a.str();
        out += b;
        return out;
    }
    friend std::string operator+(const std::string& a, const RecordText& b) { return a + b.str(); }
    friend std::string operator+(const char* a, const RecordText& b) { return a + b.str(); }

  private:
    static const std::string& emptyText() noexcept;
    // A string holding `text`, from the thread's current block source when
    // it takes huge pages, else from the heap.
    static std::string* make(const std::string& text);
    static std::string* make(std::string&& text);
    // Gives back a string of `make` (null: nothing).
    static void release(std::string* text) noexcept;

    // An empty text keeps no storage, so two empty fields are the same
    // however they became empty.
    template <typename S>
    void assign(S&& text) {
        if (text.empty()) {
            clear();
        } else if (text_ != nullptr) {
            *text_ = std::forward<S>(text);
        } else {
            text_ = make(std::forward<S>(text));
        }
    }

    std::string* text_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const RecordText& text);

}  // namespace tarvek
