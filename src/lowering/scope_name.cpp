#include "lowering/scope_name.hpp"

#include <ostream>
#include <utility>

#include "foundation/pool_allocator.hpp"

namespace tarvek {

ScopeName::Part::Part(std::shared_ptr<const Part> prefix, std::string text)
    : prefix(std::move(prefix)), text(std::move(text)) {
    length = this->text.size() + (this->prefix ? this->prefix->length + 1 : 0);
}

ScopeName::Part::~Part() {
    std::shared_ptr<const Part> next = std::move(prefix);
    // A name's parts belong to the scopes of one compilation, which one
    // thread runs: a count of one means this was the last holder.
    while (next && next.use_count() == 1) {
        std::shared_ptr<const Part> after = std::move(next->prefix);
        next = std::move(after);
    }
}

// Scopes are made by the thousand, in the compilation's memory; so are
// their names.
ScopeName::ScopeName(std::string whole)
    : last_(std::allocate_shared<const Part>(PoolAllocator<Part>(), nullptr, std::move(whole))) {}

ScopeName::ScopeName(const ScopeName& prefix, std::string_view part)
    : last_(std::allocate_shared<const Part>(PoolAllocator<Part>(), prefix.last_,
                                             std::string(part))) {}

std::string ScopeName::str() const {
    std::string whole(size(), ':');
    std::size_t end = whole.size();
    for (const Part* part = last_.get(); part != nullptr; part = part->prefix.get()) {
        end -= part->text.size();
        whole.replace(end, part->text.size(), part->text);
        if (end > 0) {
            --end;
        }
    }
    return whole;
}

bool ScopeName::operator==(std::string_view text) const {
    if (text.size() != size()) {
        return false;
    }
    std::size_t end = text.size();
    for (const Part* part = last_.get(); part != nullptr; part = part->prefix.get()) {
        end -= part->text.size();
        if (text.substr(end, part->text.size()) != part->text) {
            return false;
        }
        if (end > 0) {
            if (text[end - 1] != ':') {
                return false;
            }
            --end;
        }
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const ScopeName& name) {
    return out << name.str();
}

}  // namespace tarvek
