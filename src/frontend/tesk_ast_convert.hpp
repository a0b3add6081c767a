#pragma once

// From the parse tree to the syntax tree, and the syntax tree's debug outline.

#include <iosfwd>
#include <memory>
#include <string>

#include "frontend/expression.hpp"
#include "frontend/tesk_ast.hpp"

namespace tarvek {

// A new syntax tree that shares nothing with the parse tree; empty for an
// empty parse tree. A parse node of an unknown kind, command or operator
// gives an absent node, and a child of the wrong class in a slot that needs a
// class is dropped. Any depth converts; the walk does not recurse. The nodes
// live in memory of the tree's own that goes back in one piece when the root
// is deleted: a node kept apart from the tree must not outlive the root
// (clone a subtree that is to live longer).
TeskAstNodePtr toTeskAst(const std::shared_ptr<Expression>& root);
// The same from a parse tree handed over: when nothing else holds it, each
// parse subtree is let go as soon as it is converted, so a parse tree whose
// nodes give their memory back (the parser's do) shrinks while the syntax
// tree grows. What is left of the parse tree goes with `root`.
TeskAstNodePtr toTeskAstReleasing(std::shared_ptr<Expression> root);

namespace detail {
class TeskAstMemory;
// Converts parse subtrees one after another into the memory of one syntax
// tree, keeping its work list from one to the next.
class ParseTreeConverter {
  public:
    explicit ParseTreeConverter(TeskAstMemory& memory);
    ~ParseTreeConverter();
    ParseTreeConverter(const ParseTreeConverter&) = delete;
    ParseTreeConverter& operator=(const ParseTreeConverter&) = delete;

    // The syntax subtree of parse subtree `root` (null gives null). With
    // `release`, each parse subtree that nothing else holds is let go as
    // soon as it is converted.
    TeskAstNodePtr convert(Expression* root, bool release);

  private:
    struct WorkList;
    TeskAstMemory& memory_;
    std::unique_ptr<WorkList> work_;
};
}  // namespace detail

// Writes the outline of `node` and its subtree to `out` (standard output when
// not given): one line per node with its label and line, absent children as
// "NULL". `prefix` starts every line below the first.
void printTeskAst(const TeskAstNode& node);
void printTeskAst(const TeskAstNode& node, std::ostream& out);
void printTeskAst(const TeskAstNode& node, const std::string& prefix);
void printTeskAst(const TeskAstNode& node, std::ostream& out, const std::string& prefix);

}  // namespace tarvek
