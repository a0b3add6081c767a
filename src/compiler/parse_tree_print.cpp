#include "compiler/parse_tree_print.hpp"

#include <ostream>

namespace tarvek {

namespace {

void printLeaf(const Expression& node, std::ostream& out) {
    switch (node.operation) {
        case EOperationType::eVARIABLE:
            out << " = " << node.text;
            if (node.varType != VarType::NoType) {
                out << " (" << str(node.varType) << ")";
            }
            switch (node.direction) {
                case EDirection::eIN:
                    out << " [IN]";
                    break;
                case EDirection::eOUT:
                    out << " [OUT]";
                    break;
                default:
                    out << " [INOUT]";
                    break;
            }
            break;
        case EOperationType::eVARIABLETYPE:
            out << " = " << str(node.varType);
            break;
        case EOperationType::eVALUE:
            if (node.varType == VarType::String) {
                out << " = " << node.text << " (STRING)";
            } else {
                out << " = " << node.value << " (VALUE)";
            }
            break;
        default:
            out << "????";
            break;
    }
}

}  // namespace

// The parse tree is at most kMaxNestingDepth levels deep, so the recursion is
// bounded.
void printAST(const std::shared_ptr<Expression>& node, const std::string& indent,
              std::ostream& out) {
    if (!node) {
        out << "NULL\n";
        return;
    }
    out << str(node->operation);
    if (node->operation == EOperationType::eOPERATOR) {
        out << " (" << str(node->op) << ")";
    } else if (node->operation == EOperationType::eCOMMAND) {
        out << " (" << str(node->command) << ")";
    }
    if (node->children.empty()) {
        printLeaf(*node, out);
    }
    out << "  (line: " << node->line << ")\n";
    for (std::size_t i = 0; i < node->children.size(); ++i) {
        const bool last = i + 1 == node->children.size();
        out << indent << (last ? "`-" : "|-");
        printAST(node->children[i], indent + (last ? "  " : "| "), out);
    }
}

}  // namespace tarvek
