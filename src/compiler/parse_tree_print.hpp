#pragma once

// The debug outline of a parse tree (debug print bit 2): one line per node
// with its kind, operator or command, leaf details and line, children drawn
// with "|-" and "`-".

#include <iosfwd>
#include <memory>
#include <string>

#include "frontend/expression.hpp"

namespace tarvek {

// Writes "NULL\n" for an empty node.
void printAST(const std::shared_ptr<Expression>& node, const std::string& indent,
              std::ostream& out);

}  // namespace tarvek
