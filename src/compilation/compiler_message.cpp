/*
 * Turns diagnostics into text: compileReport joins the line-bearing form of each message, which
 * str composes from a type word, the optional line and the text.
 */
#include "compilation/compiler_message.hpp"

namespace tarvek {

namespace {
const char* typeWord(CompilerMessage::CompilerMessageType type) {
    switch (type) {
        case CompilerMessage::error:
            return "Compiler Error";
        case CompilerMessage::warning:
            return "Warning";
        case CompilerMessage::info:
            return "Info";
    }
    // Reached only for a value outside the three enumerators, which the enum's fixed underlying
    // type can hold.
    return "Message";
}
}  // namespace

std::string CompilerMessage::str(bool noLine) const {
    std::string result = typeWord(type);
    if (!noLine && line >= 1) {
        result += " (line: ";
        result += std::to_string(line);
        result += "): ";
    } else {
        result += ": ";
    }
    result += text;
    return result;
}

std::string compileReport(const std::vector<CompilerMessage>& messages,
                          const std::string& assemblerReport) {
    std::string report;
    for (const auto& message : messages) {
        report += message.str(false);
        report += '\n';
    }
    report += assemblerReport;
    return report;
}

}  // namespace tarvek
