/*
 * Gathers the diagnostics of a compilation and drops repeats. The typed methods and the bound
 * callbacks all end in compilerMessage, the one place that appends to the list. A negative line is
 * resolved to the current line before that call, so duplicates are judged by the line that is
 * stored. The failure flag and error count are kept apart from the list.
 */
#include "compilation/compiler_message_collection.hpp"

#include <string_view>

#include <boost/container_hash/hash.hpp>

namespace tarvek {

std::size_t CompilerMessageCollection::keyHash(std::int32_t line, const std::string& text) {
    std::size_t seed = std::hash<std::string_view>{}(text);
    boost::hash_combine(seed, line);
    return seed;
}

void CompilerMessageCollection::compilerMessage(CompilerMessage::CompilerMessageType type,
                                                std::int32_t line, const std::string& text) {
    std::string trimmed = text;
    // Trimming comes before hashing, so "b\n" and "b" count as one message. Only one line feed
    // goes: "a\n\n" is stored as "a\n".
    if (!trimmed.empty() && trimmed.back() == '\n') {
        trimmed.pop_back();
    }
    const auto hash = keyHash(line, trimmed);
    const auto [first, last] = index_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        const auto& stored = messages_[it->second];
        // Different messages can share a hash, so line and text are compared before anything is
        // dropped.
        if (stored.line == line && stored.text == trimmed) {
            return;
        }
    }
    // The size before the append is the position the new message will get, so the index entry has
    // to be made first.
    index_.emplace(hash, messages_.size());
    messages_.push_back(CompilerMessage{type, line, std::move(trimmed)});
}

void CompilerMessageCollection::errorMessage(const std::string& text, std::int32_t line) {
    // Zero is not negative: it stays 0 and yields a message without a line.
    compilerMessage(CompilerMessage::error, line < 0 ? currentLine_ : line, text);
    hadError_ = true;
    ++errorCount_;
}

void CompilerMessageCollection::warningMessage(const std::string& text, std::int32_t line) {
    compilerMessage(CompilerMessage::warning, line < 0 ? currentLine_ : line, text);
}

void CompilerMessageCollection::infoMessage(const std::string& text, std::int32_t line) {
    compilerMessage(CompilerMessage::info, line < 0 ? currentLine_ : line, text);
}

void CompilerMessageCollection::parserMessage(std::int32_t line, const std::string& text) {
    compilerMessage(CompilerMessage::error, line, text);
}

void CompilerMessageCollection::reset() {
    messages_.clear();
    // The index holds positions in messages_, so both are emptied together; a leftover entry would
    // point past the end of the list.
    index_.clear();
    hadError_ = false;
    errorCount_ = 0;
}

WarningCallback CompilerMessageCollection::warningCallback() {
    // The current line is read when the callback runs, not when it is made.
    return [this](const std::string& text) { warningMessage(text, -1); };
}

LineMessageCallback CompilerMessageCollection::warningWithLineCallback() {
    return [this](const std::string& text, std::int32_t line) { warningMessage(text, line); };
}

LineMessageCallback CompilerMessageCollection::errorCallback() {
    return [this](const std::string& text, std::int32_t line) { errorMessage(text, line); };
}

LineMessageCallback CompilerMessageCollection::infoCallback() {
    return [this](const std::string& text, std::int32_t line) { infoMessage(text, line); };
}

ParserMessageCallback CompilerMessageCollection::parserCallback() {
    return [this](std::int32_t line, const std::string& text) { parserMessage(line, text); };
}

}  // namespace tarvek
