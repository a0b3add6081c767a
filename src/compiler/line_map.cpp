/*
 * Collects what forEachLineMapRow hands out, either as a flat list of four values per instruction
 * or as compact rows of position and line.
 */
#include "compiler/line_map.hpp"

namespace tarvek {

std::vector<std::int32_t> lineMap(const AsmList& program, std::int32_t base) {
    std::vector<std::int32_t> map;
    forEachLineMapRow(program, base,
                      [&map](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
                          map.insert(map.end(), {a, b, c, d});
                      });
    return map;
}

LineMapRows lineMapRows(const AsmList& program) {
    // Counts with the same condition under which forEachLineMapRow emits a row, so the reserved
    // size is exact and push_back never reallocates.
    std::size_t emitted = 0;
    for (const auto& entry : program) {
        const auto command = entry.instruction.command;
        emitted += command != Assembler::NONE && command != Assembler::LABEL ? 1 : 0;
    }
    LineMapRows rows;
    rows.reserve(emitted);
    forEachLineMapRow(program, 0, [&rows](std::int32_t, std::int32_t, std::int32_t position,
                                          std::int32_t line) { rows.push_back({position, line}); });
    return rows;
}

}  // namespace tarvek
