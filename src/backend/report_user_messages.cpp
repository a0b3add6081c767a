// The user's messages. Every err entry is reported as an error and every msg
// entry as an info, with its text and line; unless the flag word is 0 the
// reported entry then becomes an empty entry (otherwise the assembler skips
// it).

#include <string>

#include "backend/asm_optimize.hpp"
#include "backend/list_vocabulary.hpp"

namespace tarvek {

void AsmOptimize::reportUserMessages() {
    for (auto& entry : asmList) {
        const auto command = entry.instruction.command;
        if (command != Assembler::ERR && command != Assembler::MSG) {
            continue;
        }
        const auto& immediates = entry.instruction.trailingImmediates;
        const std::string text = immediates.empty() ? std::string() : toString(immediates.front());
        const auto& report = command == Assembler::ERR ? errorCallback : infoCallback;
        if (report) {
            report(text, entry.line);
        }
        if (flags != 0) {
            listing::empty(entry);
        }
    }
}

}  // namespace tarvek
