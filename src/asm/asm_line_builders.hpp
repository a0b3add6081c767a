#pragma once

// The line-level builders of the assembly-text parser: a placeholder line and
// an instruction or label line. Problems are raised through the context (as
// assembler messages) and the line still yields what could be built.

#include <cstdint>
#include <string>

#include "asm/asm_expression.hpp"
#include "asm/asm_parser_context.hpp"

namespace tarvek {

// A placeholder line ("placeholder # " and the node text): a cmd node with
// command NONE whose nodeText is the text after the '#', trimmed. A run of
// adjacent '#' counts as one; a line with more than one such run raises
// "line needs to contain exactly one '#' character" and carries no node
// text. Without a text, raises "line needs to contain node" and yields none.
AsmExpression::Ptr addNode(AsmParserContext& context, const std::string* text);

// An instruction line (a command name, with or without operands) or a label
// line (a label, with or without an instruction). The result is the operand
// list node (or a new node) turned into a cmd node at word address `pc`.
// Raises "unknown command: " with the mnemonic when it is not known (the
// command stays NONE) and "label <name> defined multiple times" for a name
// seen before (the line keeps its label). A label alone gives the command
// LABEL.
AsmExpression::Ptr addCommand(AsmParserContext& context, AsmExpression::Ptr operands,
                              const AsmExpression::Ptr& commandName, std::int32_t pc,
                              const std::string* labelText);

}  // namespace tarvek
