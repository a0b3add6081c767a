#pragma once

// The state that the assembly-text scanner, its parser and the assembler
// share: comment state, the optimisation marker of the last line, the error
// flag, the line number given to raised errors, the program counter (word
// address of the next instruction line), the receiver of raised errors and
// the label names defined so far.
//
// Comment state, program counter and label names carry over from line to
// line, so one context reads one text. The nodes the parser builds for a line
// are owned here until the line's tree is taken; whatever is left when the
// line ends, however it ends, is released with it.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarvek {

struct AsmExpression;

class AsmParserContext {
  public:
    // A label defined on a line: its word address and its name.
    struct Label {
        std::int32_t address = 0;
        std::string name;
        // Labels are the same when their names are.
        bool operator==(const Label& other) const { return name == other.name; }
    };

    using ErrorCallback = std::function<void(std::int32_t line, const std::string& text)>;

    AsmParserContext() = default;
    AsmParserContext(const AsmParserContext&) = delete;
    AsmParserContext& operator=(const AsmParserContext&) = delete;

    bool isComment() const { return inComment; }
    bool isLineComment() const { return lineComment; }
    bool hadSyntaxError() const { return syntaxError; }
    bool doOpt() const { return optimize; }
    std::int32_t currentLineNumber() const { return lineNumber; }
    std::int32_t programCounter() const { return pc; }

    // A line comment does not start inside a block comment, nor a block
    // comment inside a line comment; each ends only itself.
    void startLineComment();
    void endLineComment();
    void startBlockComment();
    void endBlockComment();

    void setSyntaxError() { syntaxError = true; }
    // Clears the comment state and the error flag and sets the line number
    // to 1; program counter, optimisation marker and labels stay.
    void clearSyntaxError();

    void enableOpt() { optimize = true; }
    void disableOpt() { optimize = false; }

    // Both wrap instead of overflowing.
    void incrementLineNumber();
    void incrementProgramCounter();
    // The line number given to errors raised from now on.
    void setLineNumber(std::int32_t line) { lineNumber = line; }

    // A copy of `text` owned by the context until cleanStringCopies; the
    // pointer stays valid until then.
    const std::string* trackedStringCopy(std::string text);
    void cleanStringCopies();

    void addLabel(const std::string& name) { labelNames.insert(name); }
    bool hasLabel(const std::string& name) const { return labelNames.count(name) != 0; }

    void setErrorCallback(ErrorCallback callback) { errorCallback = std::move(callback); }
    // To the callback with the current line number, or, without one, to the
    // log as a warning.
    void raiseError(const std::string& text) const;

    // Ownership of the nodes the parser builds for the current line. `keep`
    // registers a node and hands out its address; `shared` finds the owner of
    // a kept node again (null for an address never kept); `releaseNodes`
    // drops every kept node.
    AsmExpression* keep(std::shared_ptr<AsmExpression> node);
    std::shared_ptr<AsmExpression> shared(const AsmExpression* node) const;
    void releaseNodes() { lineNodes_.clear(); }
    std::size_t keptNodeCount() const { return lineNodes_.size(); }

  private:
    bool inComment = false;
    bool lineComment = false;
    bool blockComment = false;
    bool syntaxError = false;
    bool optimize = true;
    std::int32_t lineNumber = 0;
    std::int32_t pc = 0;
    ErrorCallback errorCallback;
    // A deque keeps the strings in place while it grows.
    std::deque<std::string> trackedCopies;
    std::unordered_set<std::string> labelNames;
    std::vector<std::shared_ptr<AsmExpression>> lineNodes_;
};

}  // namespace tarvek
