#pragma once

// The messages of one compilation. Stages record into it through bound
// callbacks; no two stored messages have the same line and text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compilation/compiler_message.hpp"

namespace tarvek {

// A warning at the collection's current line.
using WarningCallback = std::function<void(const std::string& text)>;
// A message at a line (a negative line means the current line).
using LineMessageCallback = std::function<void(const std::string& text, std::int32_t line)>;
// A scanner or parser error, recorded with its line exactly as given.
using ParserMessageCallback = std::function<void(std::int32_t line, const std::string& text)>;

class CompilerMessageCollection {
  public:
    // Records `text` (one trailing line feed removed) unless a stored message
    // has the same line and text, whatever its type.
    void compilerMessage(CompilerMessage::CompilerMessageType type, std::int32_t line,
                         const std::string& text);

    // A negative line is replaced by the current line. errorMessage marks the
    // compilation as failed even when the message is dropped as a duplicate.
    void errorMessage(const std::string& text, std::int32_t line = -1);
    void warningMessage(const std::string& text, std::int32_t line = -1);
    void infoMessage(const std::string& text, std::int32_t line = -1);
    // An error at `line` as given, which does not mark the compilation as
    // failed (the parser's own state does).
    void parserMessage(std::int32_t line, const std::string& text);

    void setLineNr(std::int32_t line) { currentLine_ = line; }
    std::int32_t lineNr() const { return currentLine_; }
    bool hadCompilerError() const { return hadError_; }
    // The errors reported since the last reset, duplicates included: a stage
    // that repeats work can tell whether a round failed.
    std::uint64_t errorCount() const { return errorCount_; }
    // Empties the list and clears the error flag; the current line stays.
    void reset();
    const std::vector<CompilerMessage>& messages() const { return messages_; }

    // Callbacks bound to this collection; it must outlive them.
    WarningCallback warningCallback();
    LineMessageCallback warningWithLineCallback();
    LineMessageCallback errorCallback();
    LineMessageCallback infoCallback();
    ParserMessageCallback parserCallback();

  private:
    static std::size_t keyHash(std::int32_t line, const std::string& text);

    std::vector<CompilerMessage> messages_;
    // Hash of (line, text) to positions in messages_, so duplicates are found
    // without scanning the list.
    std::unordered_multimap<std::size_t, std::size_t> index_;
    std::int32_t currentLine_ = 0;
    bool hadError_ = false;
    std::uint64_t errorCount_ = 0;
};

}  // namespace tarvek
