/*
 * Prints a tree depth first, each parent before its children, using an explicit stack of levels.
 * Opening a node writes its line and pushes a level; the loop then takes the next child of the
 * topmost level, draws its branch and opens it, and pops the level once its children are used up.
 */
#include "compiler/parse_tree_print.hpp"

#include <ostream>
#include <string>
#include <vector>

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

void printAST(const std::shared_ptr<Expression>& node, const std::string& indent,
              std::ostream& out) {
    // One entry per level of the node being printed, and one indentation
    // text that grows and shrinks with the levels: no recursion, however
    // deep the tree.
    struct Level {
        // Not owning: the caller's shared pointer keeps the tree alive during the print.
        const Expression* node;
        std::size_t next;
        std::size_t indent;
    };
    std::vector<Level> levels;
    std::string prefix = indent;
    const auto open = [&](const Expression* opened) {
        if (opened == nullptr) {
            // No level is pushed, so an empty root ends the print after this line.
            out << "NULL\n";
            return;
        }
        out << str(opened->operation);
        if (opened->operation == EOperationType::eOPERATOR) {
            out << " (" << str(opened->op) << ")";
        } else if (opened->operation == EOperationType::eCOMMAND) {
            out << " (" << str(opened->command) << ")";
        }
        if (opened->children.empty()) {
            printLeaf(*opened, out);
        }
        out << "  (line: " << opened->line << ")\n";
        // When a child is opened, the prefix already includes the two characters added for it, so
        // its own children are drawn two columns further right.
        levels.push_back({opened, 0, prefix.size()});
    };
    open(node.get());
    while (!levels.empty()) {
        Level& level = levels.back();
        const auto& children = level.node->children;
        if (level.next == children.size()) {
            levels.pop_back();
            continue;
        }
        // Cuts off what deeper levels and the previous sibling added.
        prefix.resize(level.indent);
        const Expression* child = children[level.next++].get();
        // next has already moved past this child, so equality means that it is the last one.
        const bool last = level.next == children.size();
        out << prefix << (last ? "`-" : "|-");
        // The bar continues only while siblings follow. With an empty indent, a root with children
        // A and C, where A has a child B, gives "|-" for A, "| `-" for B and "`-" for C.
        prefix += last ? "  " : "| ";
        // May push to levels and move its entries, so level must not be used after this call.
        open(child);
    }
}

}  // namespace tarvek
