/*
 * Builds the nodes of the operand tree one at a time and turns a finished tree into readable text.
 * Operand nodes come from the value, register and name builders. The list builders gather them
 * under a node that keeps the default type cmd and command END, until a later step fills in the
 * real command. The dump walks the tree depth first and leaves out label, comment, node text and
 * the optimisation flag.
 */
#include "asm/asm_expression.hpp"

#include "foundation/logging.hpp"

namespace tarvek {

std::string str(AsmOperationType type) {
    switch (type) {
        case AsmOperationType::cmd:
            return "cmd";
        case AsmOperationType::reg:
            return "reg";
        case AsmOperationType::name:
            return "name";
        case AsmOperationType::value:
            return "value";
    }
    return "?";
}

AsmExpression::Ptr createValue(std::int32_t number) {
    auto node = std::make_shared<AsmExpression>();
    node->type = AsmOperationType::value;
    node->value = number;
    return node;
}

AsmExpression::Ptr createRegister(std::int32_t number) {
    auto node = std::make_shared<AsmExpression>();
    node->type = AsmOperationType::reg;
    node->value = number;
    return node;
}

AsmExpression::Ptr createName(const std::string& text) {
    if (text.empty()) {
        return nullptr;
    }
    auto node = std::make_shared<AsmExpression>();
    node->type = AsmOperationType::name;
    node->name = text;
    return node;
}

// A null argument gives an empty list, not a null entry, so code that walks the operands can
// dereference each one.
AsmExpression::Ptr createArgList(AsmExpression::Ptr arg) {
    auto list = std::make_shared<AsmExpression>();
    if (arg) {
        list->args.push_back(std::move(arg));
    }
    return list;
}

// Changes the node passed in and returns the same pointer, so other holders of that list see the
// new operand too.
AsmExpression::Ptr appendArgList(AsmExpression::Ptr list, AsmExpression::Ptr arg) {
    if (!list) {
        list = std::make_shared<AsmExpression>();
    }
    if (arg) {
        list->args.push_back(std::move(arg));
    }
    return list;
}

std::string str(const AsmExpression::Ptr& expression) {
    if (!expression) {
        return {};
    }
    std::string text;
    switch (expression->type) {
        case AsmOperationType::cmd:
            text = Assembler::commandToString(expression->command);
            break;
        case AsmOperationType::reg:
            text = "R" + std::to_string(expression->value);
            break;
        case AsmOperationType::name:
            text = expression->name;
            break;
        case AsmOperationType::value:
            text = std::to_string(expression->value);
            break;
        default:
            // An out-of-range type is only logged; the text stays empty and the node's line
            // becomes " (?)".
            logging::detail::LogRecord(logging::Severity::debug)
                << "Unknown AsmOperationType with code "
                << static_cast<std::int32_t>(expression->type) << ".";
            break;
    }
    text += " (" + str(expression->type) + ")\n";
    for (const auto& arg : expression->args) {
        // The indent goes before the operand's first line only, so deeper levels don't indent
        // further: a cmd node with operand R1 gives its own line, then "  R1 (reg)".
        text += "  " + str(arg);
    }
    return text;
}

}  // namespace tarvek
