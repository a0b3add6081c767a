/*
 * Carries out the rules that keep the shared state consistent. A line comment and a block comment
 * shut each other out, so `inComment` is true exactly while one of the two flags is. Nodes go in
 * through `keep` as raw addresses and come out through `shared` as owners, which has to happen
 * before `releaseNodes`.
 */
#include "asm/asm_parser_context.hpp"

#include <algorithm>

#include "asm/asm_expression.hpp"
#include "foundation/logging.hpp"

namespace tarvek {

namespace {

// Overflow of a signed integer is undefined, so the addition is done unsigned: 2147483647 becomes
// -2147483648.
std::int32_t wrappingIncrement(std::int32_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u);
}

}  // namespace

void AsmParserContext::startLineComment() {
    if (!blockComment) {
        inComment = true;
        lineComment = true;
    }
}

void AsmParserContext::endLineComment() {
    if (!blockComment) {
        inComment = false;
        lineComment = false;
    }
}

void AsmParserContext::startBlockComment() {
    if (!lineComment) {
        inComment = true;
        blockComment = true;
    }
}

void AsmParserContext::endBlockComment() {
    if (!lineComment) {
        inComment = false;
        blockComment = false;
    }
}

void AsmParserContext::clearSyntaxError() {
    inComment = false;
    lineComment = false;
    blockComment = false;
    syntaxError = false;
    lineNumber = 1;
}

void AsmParserContext::incrementLineNumber() {
    lineNumber = wrappingIncrement(lineNumber);
}

void AsmParserContext::incrementProgramCounter() {
    pc = wrappingIncrement(pc);
}

const std::string* AsmParserContext::trackedStringCopy(std::string text) {
    return &trackedCopies.emplace_back(std::move(text));
}

void AsmParserContext::cleanStringCopies() {
    trackedCopies.clear();
}

// Raising an error does not set `syntaxError`; a caller that wants the flag calls `setSyntaxError`
// as well.
void AsmParserContext::raiseError(const std::string& text) const {
    if (errorCallback) {
        errorCallback(lineNumber, text);
        return;
    }
    logging::detail::LogRecord(logging::Severity::warning)
        << "Line " << lineNumber << ": Warning not tracked: " << text;
}

AsmExpression* AsmParserContext::keep(std::shared_ptr<AsmExpression> node) {
    AsmExpression* raw = node.get();
    // A null node is passed through without being stored, so `keptNodeCount` counts real nodes
    // only.
    if (raw != nullptr) {
        lineNodes_.push_back(std::move(node));
    }
    return raw;
}

std::shared_ptr<AsmExpression> AsmParserContext::shared(const AsmExpression* node) const {
    if (node == nullptr) {
        return {};
    }
    // The tree of a line is usually the last node kept.
    const auto it = std::find_if(lineNodes_.rbegin(), lineNodes_.rend(),
                                 [node](const auto& kept) { return kept.get() == node; });
    return it == lineNodes_.rend() ? nullptr : *it;
}

}  // namespace tarvek
