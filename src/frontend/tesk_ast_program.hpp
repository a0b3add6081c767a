#pragma once

// The syntax tree of a whole program, built while the parser runs: each
// top-level statement, declaration and function definition is converted as
// soon as the parser has finished it, and its parse nodes go at once, so the
// parse tree of the whole program never exists. The lists that hold the
// top-level items come out exactly as the parser's list builder would make
// them and the converter would turn them into statement lists: the tree is
// the one that converting the whole parse tree gives.

#include <cstdint>
#include <memory>

#include "frontend/expression.hpp"
#include "frontend/tesk_ast.hpp"
#include "frontend/tesk_parser_context.hpp"

namespace tarvek {

namespace detail {
class TeskAstMemory;
class ParseTreeConverter;
}  // namespace detail

class TeskAstProgramBuilder final : public TeskTopLevelSink {
  public:
    TeskAstProgramBuilder();
    ~TeskAstProgramBuilder() override;
    TeskAstProgramBuilder(const TeskAstProgramBuilder&) = delete;
    TeskAstProgramBuilder& operator=(const TeskAstProgramBuilder&) = delete;

    void statement(TeskParserContext& context, std::shared_ptr<Expression> node,
                   bool first) override;
    void endStatements(TeskParserContext& context) override;
    void item(TeskParserContext& context, std::shared_ptr<Expression> node, bool first) override;

    // The program's syntax tree (empty for an empty program), owning the
    // memory of its nodes as a converted tree does; the builder is spent.
    TeskAstNodePtr take();

  private:
    // A node of the program that further entries may join, as the parser's
    // list builder treats it: a statement list takes them in, anything else
    // becomes the first entry of a new list.
    struct Entry {
        TeskAstNodePtr node;
        bool isStatementList = false;
        // Levels of the parse subtree it stands for (0 when absent).
        std::int32_t depth = 0;
        // The first line of that subtree's deepest path (Expression::deepLine).
        std::int32_t deepLine = 0;
    };

    Entry convert(std::shared_ptr<Expression> node);
    void join(TeskParserContext& context, Entry& list, Entry&& entry, bool first);

    // Declared first: goes last, after every node cut from it.
    std::unique_ptr<detail::TeskAstMemory> memory_;
    std::unique_ptr<detail::ParseTreeConverter> converter_;
    // The run of top-level statements being parsed, and whether it is
    // complete (then it is the next item of the program).
    Entry statements_;
    bool statementsDone_ = false;
    Entry program_;
};

}  // namespace tarvek
