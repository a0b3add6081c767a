#pragma once

// The operand tree in which the assembler and the assembly-text reader speak
// about a program: one command node per instruction line, holding its
// operands (registers, values, names) in source order, the label defined on
// the line and, for a placeholder line, the text of its play node.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "asm/asm_parser_context.hpp"
#include "asm/assembler.hpp"

namespace tarvek {

enum class AsmOperationType : std::int32_t {
    cmd = 0,
    reg = 1,
    name = 2,
    value = 3,
};

// "cmd", "reg", "name", "value"; "?" for any other value.
std::string str(AsmOperationType type);

struct AsmExpression {
    using Ptr = std::shared_ptr<AsmExpression>;

    AsmOperationType type = AsmOperationType::cmd;
    // The text of a name operand: a label name, or a quoted text with its
    // quotes.
    std::string name;
    // The text after the first "//" of the source line.
    std::string comment;
    // The command of a cmd node: NONE for a placeholder line or an unknown
    // mnemonic, LABEL for a line with a label alone, COMMENT for a line with
    // a comment alone.
    Assembler::Command command = Assembler::END;
    // Register number (reg), number (value), word address of the line (cmd).
    std::int32_t value = 0;
    // Operands of a cmd node, in source order; never holds an empty entry.
    std::vector<Ptr> args;
    std::optional<AsmParserContext::Label> label;
    // The text after the '#' of a placeholder line, trimmed.
    std::optional<std::string> nodeText;
    // The line ended with "#disableOpt".
    bool optDisabled = false;
};

// The tree builders. Each returns a new node owned by the caller.
AsmExpression::Ptr createValue(std::int32_t number);
AsmExpression::Ptr createRegister(std::int32_t number);
// No node for an empty text.
AsmExpression::Ptr createName(const std::string& text);
// A cmd node whose operands hold `arg` (none when it is empty).
AsmExpression::Ptr createArgList(AsmExpression::Ptr arg);
// Appends `arg` (unless empty) to `list`, which is made when empty.
AsmExpression::Ptr appendArgList(AsmExpression::Ptr list, AsmExpression::Ptr arg);

// A dump of the tree: the node's text (mnemonic, "R" and number, name or
// number), " (", its type, ")" and a line feed, then each operand's dump
// after two blanks.
std::string str(const AsmExpression::Ptr& expression);

}  // namespace tarvek
