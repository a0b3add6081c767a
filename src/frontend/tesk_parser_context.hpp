#pragma once

// The state that the Tesk scanner, the parser and the parse-tree builders
// share during one parse: comment state, current line, syntax-error flag, the
// receiver of scanner and parser messages, and the pool that owns every parse
// node until it is attached to its parent.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/compiler_limits.hpp"
#include "frontend/expression.hpp"

namespace tarvek {

class TeskParserContext;

// Takes the top level of a program from the parser as it finishes each part
// (see addTopLevelStatement and addTopLevelItem), in place of the lists of
// the parse tree. Each node comes adopted, the sink's alone.
class TeskTopLevelSink {
  public:
    virtual ~TeskTopLevelSink() = default;
    // A statement of a run of top-level statements; `first` starts the run.
    virtual void statement(TeskParserContext& context, std::shared_ptr<Expression> node,
                           bool first) = 0;
    // The run is complete: it is the program's next item.
    virtual void endStatements(TeskParserContext& context) = 0;
    // The program's next item: a declaration or function definition, or,
    // right after endStatements, the run (`node` is then null).
    virtual void item(TeskParserContext& context, std::shared_ptr<Expression> node,
                      bool first) = 0;
};

class TeskParserContext {
  public:
    using ErrorCallback = std::function<void(int line, const std::string& message)>;

    TeskParserContext();
    ~TeskParserContext();
    TeskParserContext(const TeskParserContext&) = delete;
    TeskParserContext& operator=(const TeskParserContext&) = delete;

    // All flags cleared, line 1, nodes of an earlier parse released; the
    // callback stays.
    void reset();
    void setErrorCallback(ErrorCallback callback);
    // To the callback with the current line, or, without one, to the log.
    void raiseError(const std::string& message) const;
    // Warnings of the scanner (a number literal it had to cut), which do not
    // stop the parse; the callback stays across reset like the error
    // callback.
    void setWarningCallback(ErrorCallback callback);
    // To the warning callback with the current line, or, without one, to the
    // log.
    void raiseWarning(const std::string& message) const;

    bool isComment() const { return inComment; }
    void startLineComment();
    void endLineComment();
    void startBlockComment();
    void endBlockComment();

    void incrementLineNumber() { ++lineNumber; }
    int currentLineNumber() const { return lineNumber; }

    void setSyntaxError() { syntaxError = true; }
    bool hadSyntaxError() const { return syntaxError; }

    // Reports `message` as a syntax error at the current line (or `line`)
    // and makes the scanner end the parse at its next token. Only the first
    // call reports.
    void abortParse(const std::string& message);
    void abortParse(const std::string& message, std::int32_t line);
    bool abortRequested() const { return abortRequested_; }

    // Counts nodes that a compound assignment repeats (its target's
    // children, which the syntax tree holds twice). Targets that hold
    // compound assignments of their own repeat them again, which doubles the
    // tree with each level; a program whose repeated nodes outnumber its own
    // nodes by more than kMaxExtraRepeatedNodes is refused.
    void noteRepeatedNodes(std::uint64_t count);

    // Counts a node made; past kMaxParseNodes the parse is refused as too
    // large (and ends at the next token).
    void countNode() {
        if (++madeNodes_ > kMaxParseNodes) {
            refuseTooManyNodes();
        }
    }
    [[gnu::cold, gnu::noinline]] void refuseTooManyNodes();

    // A new parse node: from the memory set by `setNodeMemory`, else from the
    // heap.
    std::shared_ptr<Expression> makeNode(EOperationType kind) {
        countNode();
        if (nodeMemory_ != nullptr) {
            return std::allocate_shared<Expression>(
                std::pmr::polymorphic_allocator<Expression>(nodeMemory_), kind);
        }
        return std::make_shared<Expression>(kind);
    }
    std::shared_ptr<Expression> copyNode(const Expression& node) {
        countNode();
        if (nodeMemory_ != nullptr) {
            return std::allocate_shared<Expression>(
                std::pmr::polymorphic_allocator<Expression>(nodeMemory_), node);
        }
        return std::make_shared<Expression>(node);
    }
    // Where the nodes made from now on go; null for the heap. The memory must
    // outlive them.
    void setNodeMemory(std::pmr::memory_resource* memory) { nodeMemory_ = memory; }
    // A node of the tree made other than by makeNode (a list the top-level
    // sink makes), counted as made.
    void noteBuiltNode() { countNode(); }

    // Where the top level of a program goes; null: into the parse tree.
    void setTopLevelSink(TeskTopLevelSink* sink) { topLevelSink_ = sink; }
    TeskTopLevelSink* topLevelSink() const { return topLevelSink_; }

    // Ownership of parse nodes. A builder registers each node it makes; a
    // node leaves the pool when it is adopted (becomes a child, the root, or
    // is dropped). Whatever is still registered when the parse ends, however
    // it ends, is released by `releaseNodes`, `reset` or the destructor.
    Expression* registerNode(std::shared_ptr<Expression>&& node) {
        Expression* raw = node.get();
        std::uint32_t slot;
        if (freeSlots_.empty()) {
            slot = static_cast<std::uint32_t>(pending_.size());
            pending_.push_back(std::move(node));
        } else {
            slot = freeSlots_.back();
            pending_[slot] = std::move(node);
            freeSlots_.pop_back();
        }
        raw->poolSlot_ = slot;
        return raw;
    }
    // Takes over a node a builder returned (null gives null). The caller owns
    // the result; the node must come from this context's builders and must
    // not be adopted twice.
    std::shared_ptr<Expression> adopt(Expression* node) {
        if (node == nullptr) {
            return {};
        }
        const std::uint32_t slot = node->poolSlot_;
        if (slot >= pending_.size() || pending_[slot].get() != node) {
            throwForeignNode();
        }
        // Room first: once the slot is emptied nothing may fail before it is
        // listed as free.
        if (freeSlots_.size() == freeSlots_.capacity()) {
            freeSlots_.reserve(std::max<std::size_t>(16, 2 * freeSlots_.capacity()));
        }
        std::shared_ptr<Expression> owned = std::move(pending_[slot]);
        node->poolSlot_ = Expression::kNoSlot;
        freeSlots_.push_back(slot);
        return owned;
    }
    void releaseNodes();
    // The program text the scanner reads, piece by piece into its own
    // buffer (so the whole text is never copied). It must stay alive and
    // unchanged while the scanner runs.
    void setScanInput(std::string_view text) noexcept { scanInput_ = text; }
    // Copies the next at most `capacity` bytes of the scan input to `buffer`
    // and returns their number; 0 at the end.
    std::size_t readScanInput(char* buffer, std::size_t capacity) noexcept {
        const std::size_t count = std::min(capacity, scanInput_.size());
        if (count > 0) {
            std::memcpy(buffer, scanInput_.data(), count);
            scanInput_.remove_prefix(count);
        }
        return count;
    }
    std::size_t pendingNodeCount() const { return pending_.size() - freeSlots_.size(); }

    // Memory for the parser's stacks once they outgrow their first
    // kInitialParserStackEntries entries: null when there is none. The
    // context keeps every block it hands out until `releaseParserStack`, the
    // next `reset` or its end, so a parse that leaves by an exception loses
    // nothing, and deep nesting costs heap instead of the thread's stack.
    void* allocateParserStack(std::size_t bytes) noexcept;
    void releaseParserStack(void* block) noexcept;

  private:
    [[noreturn]] static void throwForeignNode();

    // Invariant: inComment == (lineComment || blockComment), and at most one
    // of the two is set.
    bool inComment = false;
    bool lineComment = false;
    bool blockComment = false;
    bool syntaxError = false;
    std::int32_t lineNumber = 1;
    ErrorCallback errorCallback;
    ErrorCallback warningCallback;
    bool abortRequested_ = false;
    // Nodes made and nodes repeated by compound assignments in this parse.
    std::uint64_t madeNodes_ = 0;
    std::uint64_t repeatedNodes_ = 0;
    std::vector<std::shared_ptr<Expression>> pending_;
    std::vector<std::uint32_t> freeSlots_;
    std::string_view scanInput_;
    std::vector<std::unique_ptr<std::byte[]>> parserStacks_;
    std::pmr::memory_resource* nodeMemory_ = nullptr;
    TeskTopLevelSink* topLevelSink_ = nullptr;
};

}  // namespace tarvek
