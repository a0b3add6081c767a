#pragma once

// The map from emitted instructions back to the program list and the source,
// as the image's ".linenr" section stores it.

#include <cstdint>
#include <vector>

#include "asm/asm_list.hpp"
#include "foundation/large_buffer_allocator.hpp"

namespace tarvek {

// Four values per emitted instruction, in program order: base + n, n (the
// 0-based number among emitted instructions), the 1-based position among the
// entries that are not placeholders or empty (labels counted), and the
// entry's source line. Placeholders and empty entries count nothing; labels
// only advance the position.
std::vector<std::int32_t> lineMap(const AsmList& program, std::int32_t base);

// What the map keeps of one emitted instruction once the program list is
// gone: its position and source line (the first two values are its number
// among the emitted instructions, which its place in a list of rows gives).
struct LineMapRow {
    std::int32_t position;
    std::int32_t line;
};
// One row per emitted instruction, in program order; in a large compilation
// the rows are the compilation's memory.
using LineMapRows = LargeBufferVector<LineMapRow>;
LineMapRows lineMapRows(const AsmList& program);

// The same four values handed to `row(a, b, c, d)` one instruction at a time.
template <typename Row>
void forEachLineMapRow(const AsmList& program, std::int32_t base, Row&& row) {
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
        row(static_cast<std::int32_t>(static_cast<std::uint32_t>(base) +
                                      static_cast<std::uint32_t>(n)),
            n, position, entry.line);
        ++n;
        ++position;
    }
}

}  // namespace tarvek
