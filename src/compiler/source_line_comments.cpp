/*
 * Carries the last quoted line through one pass over the program, so that each run is quoted just
 * once.
 */
#include "compiler/source_line_comments.hpp"

namespace tarvek {

void addSourceLineComments(AsmList& program, const std::vector<std::string>& sourceLines) {
    std::int32_t runLine = 0;
    for (auto& entry : program) {
        const std::int32_t line = entry.line;
        if (line == 0) {
            runLine = 0;
            continue;
        }
        if (line < 0 || line == runLine || static_cast<std::size_t>(line) > sourceLines.size()) {
            continue;
        }
        const std::string& text = sourceLines[static_cast<std::size_t>(line) - 1];
        const auto command = entry.instruction.command;
        if (text.empty() || command == Assembler::NONE || command == Assembler::NOP ||
            command == Assembler::LABEL) {
            continue;
        }
        entry.instruction.comment = std::to_string(line) + ": " + text;
        runLine = line;
    }
}

}  // namespace tarvek
