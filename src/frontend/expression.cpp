/*
 * Builds the syntax tree for the parser. The builders called by the grammar take raw pointers,
 * turn them into owners through the context's adopt, assemble a node and hand it back through
 * registerNode, so the context holds finished nodes until a parent adopts them. A finished node
 * stores the depth and weight of its subtree, computed from its direct children alone, so children
 * must be finished before their parent; a depth above kMaxNestingDepth ends in abortParse.
 * Destruction and deep copying walk the tree with explicit lists instead of recursion. Top-level
 * statements and items go to a sink if the context has one, else into a list.
 */
#include "frontend/expression.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "frontend/tesk_parser_context.hpp"

namespace tarvek {

namespace {

// The numeric value is the index, so a table must list its texts in the order of the enumerators,
// starting at 0. The signed 64-bit comparison also catches negative values: with 3 texts, both -1
// and 3 give the empty string.
template <typename Enum, std::size_t N>
std::string textOf(Enum value, const std::array<const char*, N>& texts) {
    const auto index = static_cast<std::int64_t>(value);
    if (index < 0 || index >= static_cast<std::int64_t>(N)) {
        return {};
    }
    return texts[static_cast<std::size_t>(index)];
}

using Node = std::shared_ptr<Expression>;

// Children may be null, for example an operand that is absent; such an entry counts as depth 0 and
// weight 0.
std::int32_t depthOf(const Node& node) {
    return node ? node->depth : 0;
}

std::uint64_t weightOf(const Node& node) {
    return node ? node->weight : 0;
}

// The sum stays at the maximum instead of wrapping round to a small weight. Comparing with the
// maximum minus b avoids the overflow that testing a + b would run into.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// The attributes keep the building of the message out of the inlined finish, whose usual path does
// not need it.
[[gnu::cold, gnu::noinline]] void refuseNesting(TeskParserContext* ctx, std::int32_t line) {
    ctx->abortParse("program nested too deeply (more than " + std::to_string(kMaxNestingDepth) +
                        " levels)",
                    line);
}

// Stamps the depth (and, unless `keepLine`, the line) of a finished node and
// refuses a tree nested deeper than the bound.
inline void finish(TeskParserContext* ctx, Expression& node, bool keepLine = false) {
    // Direct children suffice, since each already carries the totals of its own subtree. A leaf
    // gets depth 1 and weight 1; a node over children of depths 2 and 3 and weights 4 and 5 gets
    // depth 4 and weight 10.
    std::int32_t deepest = 0;
    const Expression* deepestChild = nullptr;
    std::uint64_t weight = 1;
    for (const auto& child : node.children) {
        // The strict comparison keeps the first of equally deep children, and a null child with
        // its depth 0 is never chosen.
        if (depthOf(child) > deepest) {
            deepest = depthOf(child);
            deepestChild = child.get();
        }
        weight = saturatingAdd(weight, weightOf(child));
    }
    node.depth = deepest + 1;
    node.weight = weight;
    if (!keepLine) {
        node.line = ctx->currentLineNumber();
    }
    // The parser makes a node with a token read past it, possibly on a
    // later line: a refusal is reported at the first line of the deepest
    // part instead.
    node.deepLine =
        deepestChild != nullptr ? std::min(node.line, deepLineOf(*deepestChild)) : node.line;
    // A depth equal to the bound is still accepted. The fields are stamped before the refusal,
    // which needs deepLine.
    if (node.depth > kMaxNestingDepth) {
        refuseNesting(ctx, node.deepLine);
    }
}

inline Node makeNode(TeskParserContext* ctx, EOperationType kind) {
    return ctx->makeNode(kind);
}

// Builds on owned nodes; the public builders adopt their arguments first, so
// an allocation failure releases everything through the owners.
Node operatorNode(TeskParserContext* ctx, Node&& left, Node&& right, EOperator op) {
    Node node = makeNode(ctx, EOperationType::eOPERATOR);
    node->op = op;
    // A null operand is stored as well, so the left one keeps index 0 and the right one index 1.
    node->children.push_back(std::move(left));
    node->children.push_back(std::move(right));
    finish(ctx, *node);
    return node;
}

Node listNode(TeskParserContext* ctx, EOperationType kind, Node&& a, Node&& b) {
    Node node = makeNode(ctx, kind);
    node->children.push_back(std::move(a));
    node->children.push_back(std::move(b));
    finish(ctx, *node);
    return node;
}

Node commandNode(TeskParserContext* ctx, ECommandType command, ExpressionChildren&& children) {
    Node node = makeNode(ctx, EOperationType::eCOMMAND);
    node->command = command;
    node->children = std::move(children);
    finish(ctx, *node);
    return node;
}

template <typename... Raw>
ExpressionChildren adoptAll(TeskParserContext* ctx, Raw*... raw) {
    ExpressionChildren nodes;
    // With the room reserved first, an allocation failure comes before the first pointer is
    // adopted. The comma fold below runs from left to right, so the children keep the order of the
    // arguments.
    nodes.reserve(sizeof...(raw));
    (nodes.push_back(ctx->adopt(raw)), ...);
    return nodes;
}

inline Expression* give(TeskParserContext* ctx, Node&& node) {
    return ctx->registerNode(std::move(node));
}

// A declaration list hands the type to each of its declarators and keeps its
// own fields.
void applyType(TeskParserContext* ctx, Expression& target, VarType type) {
    // Any node but a declaration list takes the type and the current line. Lists inside a list are
    // followed recursively, and null declarators are skipped.
    if (target.operation != EOperationType::eDECLLIST) {
        target.varType = type;
        target.line = ctx->currentLineNumber();
        return;
    }
    for (const auto& declarator : target.children) {
        if (declarator) {
            applyType(ctx, *declarator, type);
        }
    }
}

}  // namespace

// The node's own line stands in as long as deepLine holds no positive number.
std::int32_t deepLineOf(const Expression& node) {
    return node.deepLine > 0 ? node.deepLine : node.line;
}

// Applies the same bound to a depth counted without a node at hand; the caller supplies the line
// to report.
void checkNestingDepth(TeskParserContext* ctx, std::int32_t depth, std::int32_t line) {
    if (depth > kMaxNestingDepth) {
        refuseNesting(ctx, line);
    }
}

std::string str(EOperationType value) {
    static constexpr std::array<const char*, 13> texts = {
        "eCOMMAND", "eFUNCTION",     "eFUNCTIONCALL", "eVARIABLE",  "eOPERATOR",
        "eARRAY",   "eARGLIST",      "eDECLLIST",     "ePARAMLIST", "eSTMTLIST",
        "eLABEL",   "eVARIABLETYPE", "eVALUE"};
    return textOf(value, texts);
}

std::string str(EValueCategory value) {
    static constexpr std::array<const char*, 3> texts = {"eNOVALUECATEGORY", "eLVALUE", "eRVALUE"};
    return textOf(value, texts);
}

std::string str(EDirection value) {
    static constexpr std::array<const char*, 3> texts = {"eIN", "eOUT", "eINOUT"};
    return textOf(value, texts);
}

std::string str(EOperator value) {
    // The last of the 22 texts is empty, so value 21 gives the same result as a value outside the
    // table.
    static constexpr std::array<const char*, 22> texts = {
        "+",  "-",  "*",  "/",  "%", ">>", "<<", ">",  "<",  "<=", ">=",
        "==", "!=", "++", "--", "&", "|",  "^",  "&&", "||", "=",  ""};
    return textOf(value, texts);
}

std::string str(ECommandType value) {
    static constexpr std::array<const char*, 17> texts = {
        "eIF",      "eIFELSE", "eSWITCH",   "eCASE",     "eFOR",   "eWHILE",
        "eDOWHILE", "eREPEAT", "eCONDEXPR", "eCONTINUE", "eBREAK", "eRETURN",
        "eNEG",     "ePOS",    "eINV",      "eNOT",      "eNOCMD"};
    return textOf(value, texts);
}

// The children are copied as shared pointers, so the new node shares its subtrees with the
// original; copyExpression relies on this and then replaces them. A member added to the class has
// to be added here too, or copies will lose its value.
Expression::Expression(const Expression& other)
    : operation(other.operation),
      category(other.category),
      line(other.line),
      value(other.value),
      text(other.text),
      children(other.children),
      op(other.op),
      command(other.command),
      varType(other.varType),
      direction(other.direction),
      depth(other.depth),
      deepLine(other.deepLine),
      weight(other.weight) {}

Expression::~Expression() {
    if (children.empty()) {
        return;
    }
    // A chain of single owners is unwound here, one node at a time, so that
    // no destructor recurses into its children: the subtree of each child in
    // turn, last child first, through a list of nodes still to release. A node
    // goes before its children, last child first, which is the reverse of the
    // order in which the parser lays them out.
    std::vector<std::shared_ptr<Expression>> pending;
    try {
        pending.reserve(32);
    } catch (...) {
        return;  // out of memory: the children go the recursive way
    }
    // For a child A with children B and C, A is taken out, B and C are listed and A is released;
    // then C goes, and last B.
    for (std::size_t i = children.size(); i > 0; --i) {
        pending.push_back(std::move(children[i - 1]));
        while (!pending.empty()) {
            std::shared_ptr<Expression> node = std::move(pending.back());
            pending.pop_back();
            // A node with a further owner keeps its children, since another tree may still use
            // them; letting go here just lowers its count. A null entry or a leaf has nothing to
            // unwind.
            if (!node || node.use_count() != 1 || node->children.empty()) {
                continue;
            }
            try {
                // The room is secured before any child is moved, so the push_back calls below
                // cannot throw with the subtree half taken apart. Doubling keeps the cost of
                // growth low for wide trees.
                const std::size_t needed = pending.size() + node->children.size();
                if (needed > pending.capacity()) {
                    pending.reserve(std::max(needed, 2 * pending.capacity()));
                }
            } catch (...) {
                continue;  // out of memory: this subtree goes the recursive way
            }
            for (auto& child : node->children) {
                pending.push_back(std::move(child));
            }
            // The entries are null after the moves. Emptying the list lets the node's own
            // destructor return at its first test, without reserving a list of its own.
            node->children.clear();
        }
    }
    children.clear();
}

Expression* createValue(TeskParserContext* ctx, double value) {
    Node node = makeNode(ctx, EOperationType::eVALUE);
    node->category = EValueCategory::eRVALUE;
    node->value = value;
    finish(ctx, *node);
    return give(ctx, std::move(node));
}

Expression* createString(TeskParserContext* ctx, std::string_view text) {
    Node node = makeNode(ctx, EOperationType::eVALUE);
    node->category = EValueCategory::eRVALUE;
    node->varType = VarType::String;
    // The characters are copied into the node, so the tree does not depend on the buffer behind
    // the view.
    node->text.assign(text);
    finish(ctx, *node);
    return give(ctx, std::move(node));
}

Expression* createVariable(TeskParserContext* ctx, std::string_view name) {
    Node node = makeNode(ctx, EOperationType::eVARIABLE);
    node->text.assign(name);
    finish(ctx, *node);
    return give(ctx, std::move(node));
}

Expression* createVariableType(TeskParserContext* ctx, VarType type) {
    Node node = makeNode(ctx, EOperationType::eVARIABLETYPE);
    node->varType = type;
    finish(ctx, *node);
    return give(ctx, std::move(node));
}

Expression* createOperator(TeskParserContext* ctx, Expression* left, Expression* right,
                           EOperator op) {
    Node l = ctx->adopt(left);
    Node r = ctx->adopt(right);
    return give(ctx, operatorNode(ctx, std::move(l), std::move(r), op));
}

// Expands a compound assignment into two nodes: a += b becomes an eASSIGN with a copy of a on the
// left and the operation a + b on the right. For a target of weight 3, such as an index expression
// over two leaves, 2 repeated nodes are noted, as the root has a copy of its own. A leaf or a null
// target notes 0, and the test for a positive weight keeps the unsigned subtraction from wrapping.
Expression* createAssignOperator(TeskParserContext* ctx, Expression* target, Expression* value,
                                 EOperator op) {
    Node t = ctx->adopt(target);
    Node v = ctx->adopt(value);
    // The copy is taken before the operation node exists; the grammar marks
    // the target afterwards, so the copy keeps the target's old category.
    Node copy = t ? ctx->copyNode(*t) : Node{};
    // The copy's children occur once more in the syntax tree.
    ctx->noteRepeatedNodes(weightOf(t) > 0 ? weightOf(t) - 1 : 0);
    // The target is moved away here, so the copy and the weight above must be taken before this
    // call.
    Node operation = operatorNode(ctx, std::move(t), std::move(v), op);
    return give(ctx, operatorNode(ctx, std::move(copy), std::move(operation), EOperator::eASSIGN));
}

Expression* createArray(TeskParserContext* ctx, Expression* base, Expression* index) {
    return createListType(ctx, EOperationType::eARRAY, base, index);
}

Expression* createListType(TeskParserContext* ctx, EOperationType kind, Expression* a,
                           Expression* b) {
    Node first = ctx->adopt(a);
    Node second = ctx->adopt(b);
    return give(ctx, listNode(ctx, kind, std::move(first), std::move(second)));
}

Expression* createOrAppendListType(TeskParserContext* ctx, EOperationType kind, Expression* list,
                                   Expression* item) {
    // A first argument that is null or of another kind becomes child 0 of a new list, with the
    // item as child 1. Given x and y the result is the list (x, y); a further call with that list
    // and z extends the same node to (x, y, z).
    if (list == nullptr || list->operation != kind) {
        return createListType(ctx, kind, list, item);
    }
    // Room first, growing geometrically, so that nothing can fail once the
    // item has left the pool.
    auto& children = list->children;
    // A full list of capacity 2 grows to at least 4, then 8, then 16, so a long list is not moved
    // again for each item.
    if (children.size() == children.capacity()) {
        children.reserve(std::max<std::size_t>(4, 2 * children.capacity()));
    }
    Node entry = ctx->adopt(item);
    // The totals are updated from the new entry alone, because going through finish each time
    // would revisit all earlier children. In a list of depth 3 an entry of depth 2 changes neither
    // depth nor deepLine, while one of depth 3 raises the depth to 4 and brings in its line.
    if (entry && depthOf(entry) + 1 > list->depth) {
        list->deepLine = std::min(list->line, deepLineOf(*entry));
    }
    list->depth = std::max(list->depth, depthOf(entry) + 1);
    list->weight = saturatingAdd(list->weight, weightOf(entry));
    children.push_back(std::move(entry));
    // finish runs here for its refusal: it goes over the children once more and reports the line
    // of the deepest part. The list keeps the line it started with.
    if (list->depth > kMaxNestingDepth) {
        finish(ctx, *list, /*keepLine=*/true);
    }
    return list;
}

Expression* createOrAppendArgList(TeskParserContext* ctx, Expression* list, Expression* item) {
    return createOrAppendListType(ctx, EOperationType::eARGLIST, list, item);
}

Expression* createOrAppendDeclList(TeskParserContext* ctx, Expression* list, Expression* item) {
    return createOrAppendListType(ctx, EOperationType::eDECLLIST, list, item);
}

Expression* createOrAppendParamList(TeskParserContext* ctx, Expression* list, Expression* item) {
    return createOrAppendListType(ctx, EOperationType::ePARAMLIST, list, item);
}

Expression* createOrAppendStmtList(TeskParserContext* ctx, Expression* list, Expression* item) {
    return createOrAppendListType(ctx, EOperationType::eSTMTLIST, list, item);
}

Expression* createFunctionCall(TeskParserContext* ctx, Expression* callee, Expression* arguments) {
    Node c = ctx->adopt(callee);
    Node a = ctx->adopt(arguments);
    Node node = listNode(ctx, EOperationType::eFUNCTIONCALL, std::move(c), std::move(a));
    node->category = EValueCategory::eRVALUE;
    return give(ctx, std::move(node));
}

// Moves all but the first child of the declarator up into the function node. A declarator with
// children (p, q), a body b and a return type r give a function with children (declarator, q, b,
// r), and the declarator is left with (p). Body and return type are therefore the last two
// children, however many come before them.
Expression* createFunction(TeskParserContext* ctx, Expression* declarator, Expression* body,
                           Expression* returnType) {
    Node head = ctx->adopt(declarator);
    Node b = ctx->adopt(body);
    Node r = ctx->adopt(returnType);
    Node node = makeNode(ctx, EOperationType::eFUNCTION);
    const std::size_t headChildren = head ? head->children.size() : 0;
    // One place for the declarator, one for each of its children after the first, and two for body
    // and return type: with 2 declarator children that makes 4.
    node->children.reserve(headChildren + 2);
    node->children.push_back(head);
    if (head) {
        for (std::size_t i = 1; i < head->children.size(); ++i) {
            node->children.push_back(head->children[i]);
        }
        if (head->children.size() > 1) {
            // The function node already shares these children, so erasing them here does not
            // release them.
            head->children.erase(head->children.begin() + 1, head->children.end());
        }
        // The declarator has lost children, so its depth and weight are computed anew before the
        // function node adds them up; otherwise the moved children would count twice. Its line
        // stays.
        finish(ctx, *head, /*keepLine=*/true);
    }
    node->children.push_back(std::move(b));
    node->children.push_back(std::move(r));
    finish(ctx, *node);
    return give(ctx, std::move(node));
}

Expression* createCommand(TeskParserContext* ctx, ECommandType command,
                          std::initializer_list<Expression*> nodes) {
    ExpressionChildren children;
    // The position of a pointer in the argument list becomes its index among the children, as in
    // the fixed builders below.
    children.reserve(nodes.size());
    for (Expression* raw : nodes) {
        children.push_back(ctx->adopt(raw));
    }
    return give(ctx, commandNode(ctx, command, std::move(children)));
}

Expression* createIf(TeskParserContext* ctx, Expression* cond, Expression* stmt) {
    return give(ctx, commandNode(ctx, ECommandType::eIF, adoptAll(ctx, cond, stmt)));
}

Expression* createIfElse(TeskParserContext* ctx, Expression* cond, Expression* thenStmt,
                         Expression* elseStmt) {
    return give(ctx,
                commandNode(ctx, ECommandType::eIFELSE, adoptAll(ctx, cond, thenStmt, elseStmt)));
}

Expression* createSwitch(TeskParserContext* ctx, Expression* selector, Expression* body) {
    return give(ctx, commandNode(ctx, ECommandType::eSWITCH, adoptAll(ctx, selector, body)));
}

Expression* createCase(TeskParserContext* ctx, Expression* label, Expression* stmt) {
    // The raw pointer is tested before adoption, since the node built from it is what counts
    // afterwards.
    const bool hasStatement = stmt != nullptr;
    Node node = commandNode(ctx, ECommandType::eCASE, adoptAll(ctx, label, stmt));
    if (hasStatement) {
        // With a statement, the line that finish stamped is replaced by the one before the
        // parser's current line: 11 when the parser stands at 12. A label without a statement
        // keeps the stamped line.
        node->line = ctx->currentLineNumber() - 1;
    }
    return give(ctx, std::move(node));
}

Expression* createCondExpression(TeskParserContext* ctx, Expression* cond, Expression* a,
                                 Expression* b) {
    return give(ctx, commandNode(ctx, ECommandType::eCONDEXPR, adoptAll(ctx, cond, a, b)));
}

Expression* createFor(TeskParserContext* ctx, Expression* init, Expression* cond, Expression* step,
                      Expression* body) {
    // The order fixes the indices: 0 is init, 1 the condition, 2 the step and 3 the body.
    return give(ctx, commandNode(ctx, ECommandType::eFOR, adoptAll(ctx, init, cond, step, body)));
}

Expression* createWhile(TeskParserContext* ctx, Expression* cond, Expression* body) {
    return give(ctx, commandNode(ctx, ECommandType::eWHILE, adoptAll(ctx, cond, body)));
}

Expression* createRepeat(TeskParserContext* ctx, Expression* count, Expression* body) {
    return give(ctx, commandNode(ctx, ECommandType::eREPEAT, adoptAll(ctx, count, body)));
}

Expression* createDoWhile(TeskParserContext* ctx, Expression* cond, Expression* body) {
    // The body is child 0 and the condition child 1, the reverse of createWhile, although both
    // functions take their parameters in the same order.
    return give(ctx, commandNode(ctx, ECommandType::eDOWHILE, adoptAll(ctx, body, cond)));
}

Expression* addVariableType(TeskParserContext* ctx, Expression* target, Expression* typeNode,
                            bool nested) {
    // A missing type or target is replaced by a NoType node, so applyType has a node to work on
    // and the caller gets a result that is not null.
    if (typeNode == nullptr) {
        typeNode = createVariableType(ctx, VarType::NoType);
    }
    if (target == nullptr) {
        target = createVariableType(ctx, VarType::NoType);
    }
    applyType(ctx, *target, typeNode->varType);
    if (!nested) {
        // Adoption takes the node out of the pool, and dropping the returned owner lets go of it.
        // In the nested case it stays in the pool.
        ctx->adopt(typeNode);  // the type node is not part of the tree
    }
    return target;
}

Expression* addTopLevelStatement(TeskParserContext* ctx, Expression* list, Expression* statement,
                                 bool first) {
    // With a sink, each statement is handed over with its ownership as soon as it arrives, and the
    // null result means that no list builds up. Without one, the first statement is returned as it
    // is, and a list comes into being with the second, unless the first is itself an eSTMTLIST,
    // which is then extended.
    if (TeskTopLevelSink* sink = ctx->topLevelSink()) {
        sink->statement(*ctx, ctx->adopt(statement), first);
        return nullptr;
    }
    return first ? statement : createOrAppendStmtList(ctx, list, statement);
}

Expression* endTopLevelStatements(TeskParserContext* ctx, Expression* list) {
    // The sink is told that the statements have ended; there is no list to return, as they were
    // all handed over one by one.
    if (TeskTopLevelSink* sink = ctx->topLevelSink()) {
        sink->endStatements(*ctx);
        return nullptr;
    }
    return list;
}

Expression* addTopLevelItem(TeskParserContext* ctx, Expression* list, Expression* item,
                            bool first) {
    // Items follow the same two ways as statements, through the sink's item call or into an
    // eSTMTLIST.
    if (TeskTopLevelSink* sink = ctx->topLevelSink()) {
        sink->item(*ctx, ctx->adopt(item), first);
        return nullptr;
    }
    return first ? item : createOrAppendStmtList(ctx, list, item);
}

std::shared_ptr<Expression> copyExpression(const std::shared_ptr<Expression>& node) {
    if (!node) {
        return {};
    }
    // Breadth by breadth through a list of copies whose children still point
    // at the originals, so that no depth costs stack.
    auto root = std::make_shared<Expression>(*node);
    // Plain pointers are enough here: each copy is owned by its parent's children, and through
    // them by root, before it is listed.
    std::vector<Expression*> pending{root.get()};
    while (!pending.empty()) {
        Expression* copy = pending.back();
        pending.pop_back();
        for (auto& child : copy->children) {
            if (child) {
                // The slot belongs to the copy, so the assignment gives up its share in the
                // original child and leaves the original tree unchanged. A node that occurs in two
                // places is copied once for each, so the result shares no nodes. Depth, weight and
                // lines carry over, as the shape stays the same.
                child = std::make_shared<Expression>(*child);
                pending.push_back(child.get());
            }
        }
    }
    return root;
}

}  // namespace tarvek
