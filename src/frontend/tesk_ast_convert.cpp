#include "frontend/tesk_ast_convert.hpp"

#include <iostream>
#include <utility>
#include <vector>

#include "foundation/exception.hpp"
#include "frontend/tesk_ast_nodes.hpp"
#include "frontend/tesk_parser_context.hpp"

namespace tarvek {

namespace {

struct Fields {
    EValueCategory category;
    int line;
    EDirection direction;
    VarType type;
};

TeskAstNodePtr toTeskAstRecursor(const Expression* node, int depth);

// Converted child `index` of `node`; absent when the parse node has no such
// child.
TeskAstNodePtr child(const Expression& node, std::size_t index, int depth) {
    if (index >= node.children.size()) {
        return nullptr;
    }
    return toTeskAstRecursor(node.children[index].get(), depth + 1);
}

// The converted child when it is of class T; any other node is dropped.
template <typename T>
std::unique_ptr<T> childOf(const Expression& node, std::size_t index, int depth) {
    TeskAstNodePtr converted = child(node, index, depth);
    if (auto* typed = dynamic_cast<T*>(converted.get())) {
        converted.release();
        return std::unique_ptr<T>(typed);
    }
    return nullptr;
}

std::vector<TeskAstNodePtr> entries(const Expression& node, int depth) {
    std::vector<TeskAstNodePtr> converted;
    converted.reserve(node.children.size());
    for (const auto& entry : node.children) {
        converted.push_back(toTeskAstRecursor(entry.get(), depth + 1));
    }
    return converted;
}

template <typename T, typename... Args>
TeskAstNodePtr make(const Fields& f, Args&&... args) {
    return std::make_unique<T>(f.category, f.line, f.direction, f.type,
                               std::forward<Args>(args)...);
}

template <typename T>
TeskAstNodePtr unary(const Fields& f, const Expression& node, int depth) {
    return make<T>(f, child(node, 0, depth));
}

template <typename T>
TeskAstNodePtr binary(const Fields& f, const Expression& node, int depth) {
    auto first = child(node, 0, depth);
    auto second = child(node, 1, depth);
    return make<T>(f, std::move(first), std::move(second));
}

template <typename T>
TeskAstNodePtr ternary(const Fields& f, const Expression& node, int depth) {
    auto first = child(node, 0, depth);
    auto second = child(node, 1, depth);
    auto third = child(node, 2, depth);
    return make<T>(f, std::move(first), std::move(second), std::move(third));
}

TeskAstNodePtr convertCommand(const Fields& f, const Expression& node, int depth) {
    switch (node.command) {
        case ECommandType::eIF:
            return binary<TeskIfCondition>(f, node, depth);
        case ECommandType::eIFELSE:
            return ternary<TeskIfElse>(f, node, depth);
        case ECommandType::eSWITCH:
            return binary<TeskSwitchCase>(f, node, depth);
        case ECommandType::eCASE:
            return binary<TeskCaseEntry>(f, node, depth);
        case ECommandType::eFOR: {
            auto init = child(node, 0, depth);
            auto cond = child(node, 1, depth);
            auto incr = child(node, 2, depth);
            auto body = child(node, 3, depth);
            return make<TeskForLoop>(f, std::move(init), std::move(cond), std::move(incr),
                                     std::move(body));
        }
        case ECommandType::eWHILE:
            return binary<TeskWhileLoop>(f, node, depth);
        case ECommandType::eDOWHILE: {
            // The parse node holds the body first.
            auto body = child(node, 0, depth);
            auto cond = child(node, 1, depth);
            return make<TeskDoWhile>(f, std::move(cond), std::move(body));
        }
        case ECommandType::eREPEAT:
            return binary<TeskRepeat>(f, node, depth);
        case ECommandType::eCONDEXPR:
            return ternary<TeskCondExpr>(f, node, depth);
        case ECommandType::eCONTINUE:
            return make<TeskContinueStatement>(f);
        case ECommandType::eBREAK:
            return make<TeskBreakStatement>(f);
        case ECommandType::eRETURN:
            return unary<TeskReturnStatement>(f, node, depth);
        case ECommandType::eNEG:
            return unary<TeskNeg>(f, node, depth);
        case ECommandType::ePOS:
            return unary<TeskPos>(f, node, depth);
        case ECommandType::eINV:
            return unary<TeskInv>(f, node, depth);
        case ECommandType::eNOT:
            return unary<TeskNotExpr>(f, node, depth);
        case ECommandType::eNOCMD:
            return make<TeskNoCmd>(f);
    }
    return nullptr;
}

TeskAstNodePtr convertOperator(const Fields& f, const Expression& node, int depth) {
    switch (node.op) {
        case EOperator::ePLUS:
            return binary<TeskPlus>(f, node, depth);
        case EOperator::eMINUS:
            return binary<TeskMinus>(f, node, depth);
        case EOperator::eMULT:
            return binary<TeskMult>(f, node, depth);
        case EOperator::eDIV:
            return binary<TeskDiv>(f, node, depth);
        case EOperator::eMOD:
            return binary<TeskMod>(f, node, depth);
        case EOperator::eSHIFTR:
            return binary<TeskShiftR>(f, node, depth);
        case EOperator::eSHIFTL:
            return binary<TeskShiftL>(f, node, depth);
        case EOperator::eGREATER:
            return binary<TeskGreater>(f, node, depth);
        case EOperator::eLOWER:
            return binary<TeskLower>(f, node, depth);
        case EOperator::eLEQUAL:
            return binary<TeskLEqual>(f, node, depth);
        case EOperator::eGEQUAL:
            return binary<TeskGEqual>(f, node, depth);
        case EOperator::eEQUAL:
            return binary<TeskEqual>(f, node, depth);
        case EOperator::eNEQUAL:
            return binary<TeskNEqual>(f, node, depth);
        case EOperator::eINC:
            return binary<TeskInc>(f, node, depth);
        case EOperator::eDEC:
            return binary<TeskDec>(f, node, depth);
        case EOperator::eAND:
            return binary<TeskAndExpr>(f, node, depth);
        case EOperator::eOR:
            return binary<TeskOrExpr>(f, node, depth);
        case EOperator::eXOR:
            return binary<TeskXorExpr>(f, node, depth);
        case EOperator::eLOGAND:
            return binary<TeskLogAnd>(f, node, depth);
        case EOperator::eLOGOR:
            return binary<TeskLogOr>(f, node, depth);
        case EOperator::eASSIGN:
            return binary<TeskAssign>(f, node, depth);
        case EOperator::eNOOP:
            return make<TeskNoOp>(f);
    }
    return nullptr;
}

TeskAstNodePtr toTeskAstRecursor(const Expression* node, int depth) {
    if (node == nullptr) {
        return nullptr;
    }
    if (depth > kMaxNestingDepth) {
        BOOST_THROW_EXCEPTION(RIZUZCompilerException(
            "program nested too deeply (more than " + std::to_string(kMaxNestingDepth) +
            " levels) at line " + std::to_string(node->line)));
    }
    const Fields f{node->category, node->line, node->direction, node->varType};
    switch (node->operation) {
        case EOperationType::eCOMMAND:
            return convertCommand(f, *node, depth);
        case EOperationType::eOPERATOR:
            return convertOperator(f, *node, depth);
        case EOperationType::eFUNCTION: {
            auto call = childOf<TeskFunctionCall>(*node, 0, depth);
            auto params = child(*node, 1, depth);
            auto body = child(*node, 2, depth);
            auto retType = childOf<TeskVariableType>(*node, 3, depth);
            return make<TeskFunction>(f, std::move(call), std::move(params), std::move(body),
                                      std::move(retType));
        }
        case EOperationType::eFUNCTIONCALL: {
            auto callee = childOf<TeskVariable>(*node, 0, depth);
            auto arguments = child(*node, 1, depth);
            return make<TeskFunctionCall>(f, std::move(callee), std::move(arguments));
        }
        case EOperationType::eVARIABLE:
            return make<TeskVariable>(f, node->text);
        case EOperationType::eARRAY: {
            auto array = childOf<TeskVariable>(*node, 0, depth);
            auto index = child(*node, 1, depth);
            return make<TeskArray>(f, std::move(array), std::move(index));
        }
        case EOperationType::eARGLIST:
            return make<TeskArgList>(f, entries(*node, depth));
        case EOperationType::eDECLLIST:
            return make<TeskDeclList>(f, entries(*node, depth));
        case EOperationType::ePARAMLIST:
            return make<TeskParamList>(f, entries(*node, depth));
        case EOperationType::eSTMTLIST:
            return make<TeskStmtList>(f, entries(*node, depth));
        case EOperationType::eLABEL:
            return make<TeskLabel>(f);
        case EOperationType::eVARIABLETYPE:
            return make<TeskVariableType>(f);
        case EOperationType::eVALUE:
            if (node->varType == VarType::String) {
                return make<TeskValue>(f, node->text);
            }
            return make<TeskValue>(f, node->value);
    }
    return nullptr;
}

}  // namespace

TeskAstNodePtr toTeskAst(const std::shared_ptr<Expression>& root) {
    return toTeskAstRecursor(root.get(), 1);
}

void printTeskAst(const TeskAstNode& node) {
    printTeskAst(node, std::string());
}

void printTeskAst(const TeskAstNode& node, const std::string& prefix) {
    node.print();
    std::cout << " (line: " << node.line << ")\n";
    const auto children = node.children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const bool last = i + 1 == children.size();
        std::cout << prefix << (last ? "`-" : "|-");
        if (children[i] == nullptr) {
            std::cout << "NULL\n";
        } else {
            printTeskAst(*children[i], prefix + (last ? "  " : "| "));
        }
    }
}

}  // namespace tarvek
