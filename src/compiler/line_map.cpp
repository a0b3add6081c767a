#include "compiler/line_map.hpp"

namespace tarvek {

std::vector<std::int32_t> lineMap(const AsmList& program, std::int32_t base) {
    std::vector<std::int32_t> map;
    std::int32_t n = 0;
    std::int32_t position = 1;
    for (const auto& entry : program) {
        const auto command = entry.instruction.command;
        if (command == Assembler::NONE) {
            continue;
        }
        if (command == Assembler::LABEL) {
            ++position;
            continue;
        }
        // Wraps like the 32-bit fields it fills rather than overflowing.
        map.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(base) +
                                                static_cast<std::uint32_t>(n)));
        map.push_back(n);
        map.push_back(position);
        map.push_back(entry.line);
        ++n;
        ++position;
    }
    return map;
}

}  // namespace tarvek
