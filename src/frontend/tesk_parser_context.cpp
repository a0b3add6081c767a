#include "frontend/tesk_parser_context.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "foundation/logging.hpp"
#include "frontend/expression.hpp"

namespace tarvek {

TeskParserContext::TeskParserContext() : arena_(std::make_unique<detail::NodeArenaHandle>()) {}

TeskParserContext::~TeskParserContext() = default;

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
    // Nodes of the last parse keep their own arena for as long as they live.
    arena_ = std::make_unique<detail::NodeArenaHandle>();
}

std::shared_ptr<Expression> TeskParserContext::makeNode(EOperationType kind) {
    ++madeNodes_;
    return std::allocate_shared<Expression>(allocator(), kind);
}

std::shared_ptr<Expression> TeskParserContext::copyNode(const Expression& node) {
    ++madeNodes_;
    return std::allocate_shared<Expression>(allocator(), node);
}

void TeskParserContext::noteRepeatedNodes(std::uint64_t count) {
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    repeatedNodes_ = repeatedNodes_ > limit - count ? limit : repeatedNodes_ + count;
    if (repeatedNodes_ - std::min(repeatedNodes_, madeNodes_) > kMaxExtraRepeatedNodes) {
        abortParse(
            "program too large (compound assignments nested in their targets repeat "
            "too many nodes)");
    }
}

void TeskParserContext::setErrorCallback(ErrorCallback callback) {
    errorCallback = std::move(callback);
}

void TeskParserContext::raiseError(const std::string& message) const {
    if (errorCallback) {
        errorCallback(lineNumber, message);
        return;
    }
    logging::detail::LogRecord(logging::Severity::warning)
        << "Line " << lineNumber << ": Warning not tracked: " << message;
}

void TeskParserContext::startLineComment() {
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
    if (abortRequested_) {
        return;
    }
    abortRequested_ = true;
    setSyntaxError();
    raiseError(message);
}

Expression* TeskParserContext::registerNode(std::shared_ptr<Expression> node) {
    Expression* raw = node.get();
    if (freeSlots_.empty()) {
        pending_.push_back(std::move(node));
        raw->poolSlot_ = static_cast<std::uint32_t>(pending_.size() - 1);
    } else {
        const std::uint32_t slot = freeSlots_.back();
        pending_[slot] = std::move(node);
        freeSlots_.pop_back();
        raw->poolSlot_ = slot;
    }
    return raw;
}

std::shared_ptr<Expression> TeskParserContext::adopt(Expression* node) {
    if (node == nullptr) {
        return {};
    }
    const std::uint32_t slot = node->poolSlot_;
    if (slot >= pending_.size() || pending_[slot].get() != node) {
        throw std::logic_error("parse node is not owned by this parser context");
    }
    // Reserve first: once the slot is emptied nothing may fail before it is
    // listed as free.
    if (freeSlots_.size() == freeSlots_.capacity()) {
        freeSlots_.reserve(std::max<std::size_t>(16, 2 * freeSlots_.capacity()));
    }
    std::shared_ptr<Expression> owned = std::move(pending_[slot]);
    node->poolSlot_ = Expression::kNoSlot;
    freeSlots_.push_back(slot);
    return owned;
}

void TeskParserContext::releaseNodes() {
    // Move the nodes out before they are destroyed: destroying one may not
    // touch the pool.
    std::vector<std::shared_ptr<Expression>> nodes = std::move(pending_);
    pending_.clear();
    freeSlots_.clear();
    for (auto& node : nodes) {
        if (node) {
            node->poolSlot_ = Expression::kNoSlot;
        }
    }
}

}  // namespace tarvek
