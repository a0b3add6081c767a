#pragma once

// One parse of a Tesk program, from its text to the root of the parse tree,
// with the scanner, its buffer and every parse node released on every path.

#include <memory>
#include <string>
#include <string_view>

#include "frontend/expression.hpp"
#include "frontend/tesk_ast.hpp"
#include "frontend/tesk_parser_context.hpp"

namespace tarvek {

struct TeskParseResult {
    // 0 accepted, 1 syntax error, 2 parser stacks full ("memory exhausted").
    int status = 0;
    // The parse tree; empty for an empty program and after any error. Its
    // nodes live in memory of their own that the root holds and that goes
    // back in one piece with the last share of the root: a node kept apart
    // from the root must not outlive it (copyExpression makes an independent
    // copy).
    std::shared_ptr<Expression> root;
};

// Resets the context, scans and parses the whole of `text`, read where it is
// and never copied whole (a NUL byte in it is a syntax error at its line) and reports every message through the context. A program that the
// context marked with a syntax error, even where the parser went on to
// accept it, has status 1. Raises RIZUZCompilerException "Lexer error while
// parsing sequence" when the scanner cannot be set up or the text is longer
// than it can read (2 GiB); failures of the context's callback pass on.
TeskParseResult parseTesk(TeskParserContext& context, std::string_view text);

struct TeskAstParseResult {
    // As for parseTesk.
    int status = 0;
    // The syntax tree, as toTeskAst makes it from the parse tree; empty for
    // an empty program and after any error.
    TeskAstNodePtr root;
};

// The same parse, giving the syntax tree: each top-level statement,
// declaration and function definition is converted as soon as it is parsed
// and its parse nodes go, so the parse tree of the whole program never
// exists at once.
TeskAstParseResult parseTeskToAst(TeskParserContext& context, std::string_view text);

}  // namespace tarvek
