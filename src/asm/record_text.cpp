#include "asm/record_text.hpp"

#include <ostream>

namespace tarvek {

const std::string& RecordText::emptyText() noexcept {
    static const std::string empty;
    return empty;
}

std::ostream& operator<<(std::ostream& out, const RecordText& text) {
    return out << text.str();
}

}  // namespace tarvek
