#include "frontend/parse_tesk.hpp"

#include <limits>
#include <string_view>
#include <vector>

#include "foundation/compiler_limits.hpp"
#include "foundation/exception.hpp"
#include "frontend/node_blocks.hpp"
#include "frontend/tesk_ast_program.hpp"
#include "frontend/tesk_grammar.hpp"
#define YYSTYPE TESK_STYPE
#include "frontend/tesk_scanner.hpp"

namespace tarvek {

namespace {

class ScannerSession {
  public:
    explicit ScannerSession(TeskParserContext& context) : context_(context) {
        if (tesk_lex_init_extra(&context, &scanner_) != 0) {
            scanner_ = nullptr;
            BOOST_THROW_EXCEPTION(RIZUZCompilerException("Lexer error while parsing sequence"));
        }
    }
    ~ScannerSession() {
        if (buffer_ != nullptr) {
            tesk__delete_buffer(buffer_, scanner_);
        }
        tesk_lex_destroy(scanner_);
        context_.setScanInput({});
        // Nodes left by a parse that did not finish are not wanted.
        context_.releaseNodes();
    }
    ScannerSession(const ScannerSession&) = delete;
    ScannerSession& operator=(const ScannerSession&) = delete;

    void scan(std::string_view text) {
        // Beyond this the scanner's int counts of positions and lines are
        // not to be trusted.
        const std::size_t length = text.size();
        if (length > kMaxProgramLength) {
            BOOST_THROW_EXCEPTION(RIZUZCompilerException(
                "Lexer error while parsing sequence: program text too long"));
        }
        // The scanner reads the text where it is, a piece at a time, into a
        // buffer of its own (which grows only for a token longer than it).
        context_.setScanInput(text);
        buffer_ = tesk__create_buffer(nullptr, kScanBufferBytes, scanner_);
        if (buffer_ == nullptr) {
            BOOST_THROW_EXCEPTION(RIZUZCompilerException("Lexer error while parsing sequence"));
        }
        tesk__switch_to_buffer(buffer_, scanner_);
    }
    yyscan_t scanner() const { return scanner_; }

  private:
    TeskParserContext& context_;
    yyscan_t scanner_ = nullptr;
    YY_BUFFER_STATE buffer_ = nullptr;
};

// One parse tree with the memory its nodes are cut from. A block of it goes
// back as soon as every node cut from it has gone (the conversion lets go of
// subtrees while it converts), the rest after the last node.
struct ParseTree {
    detail::NodeBlocks memory{detail::NodeBlocks::Counting::on};
    std::shared_ptr<Expression> root;
};

// Makes the context's nodes in `memory` while it exists.
class NodeMemoryScope {
  public:
    NodeMemoryScope(TeskParserContext& context, std::pmr::memory_resource& memory)
        : context_(context) {
        context_.setNodeMemory(&memory);
    }
    ~NodeMemoryScope() { context_.setNodeMemory(nullptr); }
    NodeMemoryScope(const NodeMemoryScope&) = delete;
    NodeMemoryScope& operator=(const NodeMemoryScope&) = delete;

  private:
    TeskParserContext& context_;
};

// Hands the context's top-level items to `sink` while it exists.
class TopLevelSinkScope {
  public:
    TopLevelSinkScope(TeskParserContext& context, TeskTopLevelSink& sink) : context_(context) {
        context_.setTopLevelSink(&sink);
    }
    ~TopLevelSinkScope() { context_.setTopLevelSink(nullptr); }
    TopLevelSinkScope(const TopLevelSinkScope&) = delete;
    TopLevelSinkScope& operator=(const TopLevelSinkScope&) = delete;

  private:
    TeskParserContext& context_;
};

int runParser(TeskParserContext& context, ScannerSession& session, Expression*& root) {
    int status = tesk_parse(&context, &root, session.scanner());
    if (status == 0 && context.hadSyntaxError()) {
        status = 1;
    }
    return status;
}

}  // namespace

TeskParseResult parseTesk(TeskParserContext& context, std::string_view text) {
    context.reset();
    // Declared before the session, which releases unfinished nodes first.
    auto tree = std::make_shared<ParseTree>();
    NodeMemoryScope nodeMemory(context, tree->memory);
    ScannerSession session(context);
    session.scan(text);
    Expression* root = nullptr;
    TeskParseResult result;
    result.status = runParser(context, session, root);
    if (result.status == 0 && root != nullptr) {
        tree->root = context.adopt(root);
        Expression* const node = tree->root.get();
        result.root = std::shared_ptr<Expression>(std::move(tree), node);
    }
    return result;
}

TeskAstParseResult parseTeskToAst(TeskParserContext& context, std::string_view text) {
    context.reset();
    // Declared in this order so that they go in the reverse one: the session
    // releases unfinished parse nodes while their memory is still there, and
    // the builder's syntax nodes go before the builder.
    detail::NodeBlocks parseMemory{detail::NodeBlocks::Counting::on};
    NodeMemoryScope nodeMemory(context, parseMemory);
    TeskAstProgramBuilder builder;
    TopLevelSinkScope sink(context, builder);
    ScannerSession session(context);
    session.scan(text);
    Expression* root = nullptr;
    TeskAstParseResult result;
    result.status = runParser(context, session, root);
    if (result.status == 0) {
        result.root = builder.take();
    }
    return result;
}

}  // namespace tarvek
