#include "frontend/tesk_ast_convert.hpp"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/tesk_ast_memory.hpp"
#include "frontend/tesk_ast_nodes.hpp"

namespace tarvek {

namespace {

struct Fields {
    EValueCategory category;
    int line;
    EDirection direction;
    VarType type;
    // Where the new nodes go.
    detail::TeskAstMemory& memory;
};

// The converted children of one parse node, taken by position; a position the
// parse node does not have is an absent child.
class Converted {
  public:
    explicit Converted(TeskAstSlots& slots) : slots_(slots) {}

    TeskAstNodePtr take(std::size_t index) {
        return index < slots_.size() ? std::move(slots_[index]) : nullptr;
    }
    // The child when it is of class T; a node of any other class is dropped.
    template <typename T>
    std::unique_ptr<T> takeAs(std::size_t index) {
        TeskAstNodePtr node = take(index);
        if (auto* typed = dynamic_cast<T*>(node.get())) {
            node.release();
            return std::unique_ptr<T>(typed);
        }
        return nullptr;
    }
    TeskAstSlots all() { return std::move(slots_); }

  private:
    TeskAstSlots& slots_;
};

template <typename T, typename... Args>
TeskAstNodePtr make(const Fields& f, Args&&... args) {
    return TeskAstNodePtr(
        new (f.memory) T(f.category, f.line, f.direction, f.type, std::forward<Args>(args)...));
}

template <typename T>
TeskAstNodePtr unary(const Fields& f, Converted& c) {
    return make<T>(f, c.take(0));
}

template <typename T>
TeskAstNodePtr binary(const Fields& f, Converted& c) {
    auto first = c.take(0);
    auto second = c.take(1);
    return make<T>(f, std::move(first), std::move(second));
}

template <typename T>
TeskAstNodePtr ternary(const Fields& f, Converted& c) {
    auto first = c.take(0);
    auto second = c.take(1);
    auto third = c.take(2);
    return make<T>(f, std::move(first), std::move(second), std::move(third));
}

TeskAstNodePtr buildCommand(const Fields& f, ECommandType command, Converted& c) {
    switch (command) {
        case ECommandType::eIF:
            return binary<TeskIfCondition>(f, c);
        case ECommandType::eIFELSE:
            return ternary<TeskIfElse>(f, c);
        case ECommandType::eSWITCH:
            return binary<TeskSwitchCase>(f, c);
        case ECommandType::eCASE:
            return binary<TeskCaseEntry>(f, c);
        case ECommandType::eFOR: {
            auto init = c.take(0);
            auto cond = c.take(1);
            auto incr = c.take(2);
            auto body = c.take(3);
            return make<TeskForLoop>(f, std::move(init), std::move(cond), std::move(incr),
                                     std::move(body));
        }
        case ECommandType::eWHILE:
            return binary<TeskWhileLoop>(f, c);
        case ECommandType::eDOWHILE: {
            // The parse node holds the body first.
            auto body = c.take(0);
            auto cond = c.take(1);
            return make<TeskDoWhile>(f, std::move(cond), std::move(body));
        }
        case ECommandType::eREPEAT:
            return binary<TeskRepeat>(f, c);
        case ECommandType::eCONDEXPR:
            return ternary<TeskCondExpr>(f, c);
        case ECommandType::eCONTINUE:
            return make<TeskContinueStatement>(f);
        case ECommandType::eBREAK:
            return make<TeskBreakStatement>(f);
        case ECommandType::eRETURN:
            return unary<TeskReturnStatement>(f, c);
        case ECommandType::eNEG:
            return unary<TeskNeg>(f, c);
        case ECommandType::ePOS:
            return unary<TeskPos>(f, c);
        case ECommandType::eINV:
            return unary<TeskInv>(f, c);
        case ECommandType::eNOT:
            return unary<TeskNotExpr>(f, c);
        case ECommandType::eNOCMD:
            return make<TeskNoCmd>(f);
    }
    return nullptr;
}

TeskAstNodePtr buildOperator(const Fields& f, EOperator op, Converted& c) {
    switch (op) {
        case EOperator::ePLUS:
            return binary<TeskPlus>(f, c);
        case EOperator::eMINUS:
            return binary<TeskMinus>(f, c);
        case EOperator::eMULT:
            return binary<TeskMult>(f, c);
        case EOperator::eDIV:
            return binary<TeskDiv>(f, c);
        case EOperator::eMOD:
            return binary<TeskMod>(f, c);
        case EOperator::eSHIFTR:
            return binary<TeskShiftR>(f, c);
        case EOperator::eSHIFTL:
            return binary<TeskShiftL>(f, c);
        case EOperator::eGREATER:
            return binary<TeskGreater>(f, c);
        case EOperator::eLOWER:
            return binary<TeskLower>(f, c);
        case EOperator::eLEQUAL:
            return binary<TeskLEqual>(f, c);
        case EOperator::eGEQUAL:
            return binary<TeskGEqual>(f, c);
        case EOperator::eEQUAL:
            return binary<TeskEqual>(f, c);
        case EOperator::eNEQUAL:
            return binary<TeskNEqual>(f, c);
        case EOperator::eINC:
            return binary<TeskInc>(f, c);
        case EOperator::eDEC:
            return binary<TeskDec>(f, c);
        case EOperator::eAND:
            return binary<TeskAndExpr>(f, c);
        case EOperator::eOR:
            return binary<TeskOrExpr>(f, c);
        case EOperator::eXOR:
            return binary<TeskXorExpr>(f, c);
        case EOperator::eLOGAND:
            return binary<TeskLogAnd>(f, c);
        case EOperator::eLOGOR:
            return binary<TeskLogOr>(f, c);
        case EOperator::eASSIGN:
            return binary<TeskAssign>(f, c);
        case EOperator::eNOOP:
            return make<TeskNoOp>(f);
    }
    return nullptr;
}

// The syntax node for parse node `node`, whose children are already
// converted.
TeskAstNodePtr build(const Expression& node, Converted& c, detail::TeskAstMemory& memory) {
    const Fields f{node.category, node.line, node.direction, node.varType, memory};
    switch (node.operation) {
        case EOperationType::eCOMMAND:
            return buildCommand(f, node.command, c);
        case EOperationType::eOPERATOR:
            return buildOperator(f, node.op, c);
        case EOperationType::eFUNCTION: {
            auto call = c.takeAs<TeskFunctionCall>(0);
            auto params = c.take(1);
            auto body = c.take(2);
            auto retType = c.takeAs<TeskVariableType>(3);
            return make<TeskFunction>(f, std::move(call), std::move(params), std::move(body),
                                      std::move(retType));
        }
        case EOperationType::eFUNCTIONCALL: {
            auto callee = c.takeAs<TeskVariable>(0);
            auto arguments = c.take(1);
            return make<TeskFunctionCall>(f, std::move(callee), std::move(arguments));
        }
        case EOperationType::eVARIABLE:
            return make<TeskVariable>(f, node.text);
        case EOperationType::eARRAY: {
            auto array = c.takeAs<TeskVariable>(0);
            auto index = c.take(1);
            return make<TeskArray>(f, std::move(array), std::move(index));
        }
        case EOperationType::eARGLIST:
            return make<TeskArgList>(f, c.all());
        case EOperationType::eDECLLIST:
            return make<TeskDeclList>(f, c.all());
        case EOperationType::ePARAMLIST:
            return make<TeskParamList>(f, c.all());
        case EOperationType::eSTMTLIST:
            return make<TeskStmtList>(f, c.all());
        case EOperationType::eLABEL:
            return make<TeskLabel>(f);
        case EOperationType::eVARIABLETYPE:
            return make<TeskVariableType>(f);
        case EOperationType::eVALUE:
            if (node.varType == VarType::String) {
                return make<TeskValue>(f, node.text);
            }
            return make<TeskValue>(f, node.value);
    }
    return nullptr;
}

// One parse node on the way down, with a place for the syntax node of each of
// its children.
struct Frame {
    Frame(Expression* parseNode, bool releasing)
        : node(parseNode), children(parseNode->children.size()), release(releasing) {}

    Expression* node;
    TeskAstSlots children;
    // Children converted so far, counted from the last.
    std::size_t done = 0;
    // Whether this subtree is the converter's alone: each child's parse
    // subtree is then let go as soon as it is converted.
    bool release;
};

// Converts children before their parent without recursing, so the depth of
// the parse tree costs heap, not stack. The parser makes every node after its
// children, so walking the children last to first visits the nodes mostly in
// descending address order, which the hardware prefetches well. With
// `release`, the parse tree's memory goes back while the syntax tree grows;
// a subtree that is also held elsewhere (a compound assignment's repeated
// target) is converted without being let go.
TeskAstNodePtr toTeskAstRecursor(Expression* root, detail::TeskAstMemory& memory, bool release,
                                 std::vector<Frame>& stack) {
    if (root == nullptr) {
        return nullptr;
    }
    stack.clear();
    stack.reserve(64);
    stack.emplace_back(root, release);
    TeskAstSlots noChildren;
    for (;;) {
        Frame& top = stack.back();
        auto& children = top.node->children;
        if (top.done < children.size()) {
            const std::size_t index = children.size() - 1 - top.done;
            Expression* child = children[index].get();
            if (child == nullptr) {
                ++top.done;
            } else if (child->children.empty()) {
                Converted converted(noChildren);
                top.children[index] = build(*child, converted, memory);
                if (top.release) {
                    children[index].reset();
                }
                ++top.done;
            } else {
                stack.emplace_back(child, top.release && children[index].use_count() == 1);
            }
            continue;
        }
        Converted converted(top.children);
        TeskAstNodePtr built = build(*top.node, converted, memory);
        stack.pop_back();
        if (stack.empty()) {
            return built;
        }
        Frame& parent = stack.back();
        const std::size_t index = parent.node->children.size() - 1 - parent.done;
        parent.children[index] = std::move(built);
        if (parent.release) {
            parent.node->children[index].reset();
        }
        ++parent.done;
    }
}

}  // namespace

struct detail::ParseTreeConverter::WorkList {
    std::vector<Frame> frames;
};

detail::ParseTreeConverter::ParseTreeConverter(TeskAstMemory& memory)
    : memory_(memory), work_(std::make_unique<WorkList>()) {}

detail::ParseTreeConverter::~ParseTreeConverter() = default;

TeskAstNodePtr detail::ParseTreeConverter::convert(Expression* root, bool release) {
    return toTeskAstRecursor(root, memory_, release, work_->frames);
}

namespace {

TeskAstNodePtr convert(Expression* root, bool release) {
    auto memory = std::make_unique<detail::TeskAstMemory>();
    std::vector<Frame> stack;
    TeskAstNodePtr tree = toTeskAstRecursor(root, *memory, release, stack);
    if (tree) {
        // The root releases the memory when it goes, after the nodes below.
        memory->setOwner(tree.get());
        memory.release();
    }
    return tree;
}

}  // namespace

TeskAstNodePtr toTeskAst(const std::shared_ptr<Expression>& root) {
    return convert(root.get(), false);
}

TeskAstNodePtr toTeskAstReleasing(std::shared_ptr<Expression> root) {
    const bool alone = root.use_count() == 1;
    return convert(root.get(), alone);
}

void printTeskAst(const TeskAstNode& node) {
    printTeskAst(node, std::cout, std::string());
}

void printTeskAst(const TeskAstNode& node, std::ostream& out) {
    printTeskAst(node, out, std::string());
}

void printTeskAst(const TeskAstNode& node, const std::string& prefix) {
    printTeskAst(node, std::cout, prefix);
}

void printTeskAst(const TeskAstNode& node, std::ostream& out, const std::string& prefix) {
    // One entry per level of the node being printed, and one indentation
    // text that grows and shrinks with the levels, so neither the stack nor
    // the memory grows faster than the depth.
    struct Level {
        std::vector<const TeskAstNode*> children;
        std::size_t next;
        std::size_t indent;
    };
    std::vector<Level> levels;
    std::string indent = prefix;
    const auto open = [&](const TeskAstNode& opened) {
        opened.print(out);
        out << " (line: " << opened.line << ")\n";
        levels.push_back({opened.children(), 0, indent.size()});
    };
    open(node);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.children.size()) {
            levels.pop_back();
            continue;
        }
        indent.resize(level.indent);
        const TeskAstNode* child = level.children[level.next++];
        const bool last = level.next == level.children.size();
        out << indent << (last ? "`-" : "|-");
        if (child == nullptr) {
            out << "NULL\n";
            continue;
        }
        indent += last ? "  " : "| ";
        open(*child);
    }
}

}  // namespace tarvek
