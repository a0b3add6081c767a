#pragma once

// The name of a scope: the name of the scope it was made in, a colon and a
// part of its own ("global:for:if"). The parts are shared with the names
// above, so naming a scope costs the same under thousands of enclosing
// scopes as under one, and a name stays whole after the scopes above it
// are gone.

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace tarvek {

class ScopeName {
  public:
    ScopeName() = default;
    // A name without a prefix (a root, or a function's own scope).
    explicit ScopeName(std::string whole);
    // `prefix`, a colon and `part`.
    ScopeName(const ScopeName& prefix, std::string_view part);

    std::string str() const;
    std::size_t size() const noexcept { return last_ ? last_->length : 0; }
    bool operator==(std::string_view text) const;
    friend std::ostream& operator<<(std::ostream& out, const ScopeName& name);

  private:
    struct Part {
        Part(std::shared_ptr<const Part> prefix, std::string text);
        // Lets go of a chain of prefixes that nothing else holds one after
        // the other, not by recursion, so a deep chain cannot exhaust the
        // stack.
        ~Part();
        Part(const Part&) = delete;
        Part& operator=(const Part&) = delete;

        mutable std::shared_ptr<const Part> prefix;
        std::string text;
        // Of the whole name, colons included.
        std::size_t length;
    };
    std::shared_ptr<const Part> last_;
};

}  // namespace tarvek
