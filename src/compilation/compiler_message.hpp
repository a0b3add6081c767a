#pragma once

// One diagnostic of a compilation and the report text of a list of them.

#include <cstdint>
#include <string>
#include <vector>

namespace tarvek {

struct CompilerMessage {
    enum CompilerMessageType : std::uint32_t {
        error = 0,
        warning = 1,
        info = 2,
    };

    CompilerMessageType type;
    // A value below 1 means that the message has no line.
    std::int32_t line;
    std::string text;

    // "Compiler Error", "Warning" or "Info", then " (line: N): " when the
    // message has a line and `noLine` is false, else ": ", then the text.
    std::string str(bool noLine) const;
};

// Every message's str(false) followed by a line feed, in order, then
// `assemblerReport` unchanged. Empty for no messages and no assembler report.
std::string compileReport(const std::vector<CompilerMessage>& messages,
                          const std::string& assemblerReport = {});

}  // namespace tarvek
