/*
 * Implements the parse state's less frequent operations: clearing it, passing messages on,
 * tracking comments, refusing oversized programs, and releasing nodes and stack blocks. Messages
 * go to the callback set for them, or to the log without one. Both size limits end in abortParse,
 * which marks a syntax error and reports once; that mark lasts until reset, so a context must be
 * reset before it serves another parse.
 */
#include "frontend/tesk_parser_context.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "foundation/logging.hpp"
#include "frontend/expression.hpp"

namespace tarvek {

TeskParserContext::TeskParserContext() = default;

TeskParserContext::~TeskParserContext() = default;

// The node memory and the top-level sink stay set as well, so a caller that no longer wants them
// must clear them itself.
void TeskParserContext::reset() {
    inComment = false;
    lineComment = false;
    blockComment = false;
    syntaxError = false;
    lineNumber = 1;
    abortRequested_ = false;
    madeNodes_ = 0;
    repeatedNodes_ = 0;
    releaseNodes();
    parserStacks_.clear();
    scanInput_ = {};
}

void* TeskParserContext::allocateParserStack(std::size_t bytes) noexcept {
    try {
        // Room is made before the block is allocated, so push_back cannot throw out of this
        // noexcept function; running out of memory is told by null.
        parserStacks_.reserve(parserStacks_.size() + 1);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::unique_ptr<std::byte[]> block(new (std::nothrow) std::byte[bytes]);
    void* const memory = block.get();
    if (block) {
        parserStacks_.push_back(std::move(block));
    }
    return memory;
}

// A null pointer or a block not held here matches nothing and is ignored.
void TeskParserContext::releaseParserStack(void* block) noexcept {
    const auto it = std::find_if(parserStacks_.begin(), parserStacks_.end(),
                                 [block](const auto& held) { return held.get() == block; });
    if (it != parserStacks_.end()) {
        parserStacks_.erase(it);
    }
}

void TeskParserContext::refuseTooManyNodes() {
    abortParse("program too large (more than " + std::to_string(kMaxParseNodes) +
               " nodes in its syntax tree)");
}

void TeskParserContext::noteRepeatedNodes(std::uint64_t count) {
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    // Adds with saturation: a sum that wrapped round to a small number would slip under the limit
    // below.
    repeatedNodes_ = repeatedNodes_ > limit - count ? limit : repeatedNodes_ + count;
    // The min keeps the unsigned difference from wrapping: 5 repeated and 8 made nodes give 5 - 5
    // = 0.
    if (repeatedNodes_ - std::min(repeatedNodes_, madeNodes_) > kMaxExtraRepeatedNodes) {
        abortParse(
            "program too large (compound assignments nested in their targets repeat "
            "too many nodes)");
    }
}

void TeskParserContext::setErrorCallback(ErrorCallback callback) {
    errorCallback = std::move(callback);
}

// Reports without setting the syntax-error flag, unlike abortParse.
void TeskParserContext::raiseError(const std::string& message) const {
    if (errorCallback) {
        errorCallback(lineNumber, message);
        return;
    }
    logging::detail::LogRecord(logging::Severity::warning)
        << "Line " << lineNumber << ": Warning not tracked: " << message;
}

void TeskParserContext::setWarningCallback(ErrorCallback callback) {
    warningCallback = std::move(callback);
}

void TeskParserContext::raiseWarning(const std::string& message) const {
    if (warningCallback) {
        warningCallback(lineNumber, message);
        return;
    }
    logging::detail::LogRecord(logging::Severity::warning)
        << "Line " << lineNumber << ": Warning not tracked: " << message;
}

void TeskParserContext::startLineComment() {
    // Inside a block comment "//" is plain text; the guards in these four methods keep the two
    // kinds of comment from overlapping.
    if (!blockComment) {
        inComment = true;
        lineComment = true;
    }
}

void TeskParserContext::endLineComment() {
    if (!blockComment) {
        inComment = false;
        lineComment = false;
    }
}

void TeskParserContext::startBlockComment() {
    if (!lineComment) {
        inComment = true;
        blockComment = true;
    }
}

void TeskParserContext::endBlockComment() {
    if (!lineComment) {
        inComment = false;
        blockComment = false;
    }
}

void TeskParserContext::abortParse(const std::string& message) {
    abortParse(message, lineNumber);
}

void TeskParserContext::abortParse(const std::string& message, std::int32_t line) {
    if (abortRequested_) {
        return;
    }
    // Set before the callback runs, so a callback that calls abortParse again returns at once.
    abortRequested_ = true;
    setSyntaxError();
    if (errorCallback) {
        errorCallback(line, message);
        return;
    }
    logging::detail::LogRecord(logging::Severity::warning)
        << "Line " << line << ": Warning not tracked: " << message;
}

void TeskParserContext::throwForeignNode() {
    throw std::logic_error("parse node is not owned by this parser context");
}

void TeskParserContext::releaseNodes() {
    // Move the nodes out before they are destroyed: destroying one may not
    // touch the pool.
    std::vector<std::shared_ptr<Expression>> nodes = std::move(pending_);
    pending_.clear();
    // Free slots are indexes into pending_, so they must go together with it.
    freeSlots_.clear();
    for (auto& node : nodes) {
        // Slots emptied by adopt are null. The others lose their index, so a node that someone
        // else still holds does not point into the emptied pool.
        if (node) {
            node->poolSlot_ = Expression::kNoSlot;
        }
    }
}

}  // namespace tarvek
