#pragma once

// The parse tree: one untyped node class that the grammar actions build
// through the builder functions below, and its five enumerations.
//
// Ownership while parsing: a builder returns a node registered in the
// context's pool; when a builder takes a node as a child it adopts it from
// the pool into the child entry. Code outside the parser that calls builders
// takes each result it keeps with `TeskParserContext::adopt`.

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "value/var_type.hpp"

namespace tarvek {

class TeskParserContext;
class Expression;

// The children of a parse node: most have two or fewer, kept inside the node.
using ExpressionChildren = boost::container::small_vector<std::shared_ptr<Expression>, 2>;

enum class EOperationType : std::int32_t {
    eCOMMAND = 0,
    eFUNCTION = 1,
    eFUNCTIONCALL = 2,
    eVARIABLE = 3,
    eOPERATOR = 4,
    eARRAY = 5,
    eARGLIST = 6,
    eDECLLIST = 7,
    ePARAMLIST = 8,
    eSTMTLIST = 9,
    eLABEL = 10,
    eVARIABLETYPE = 11,
    eVALUE = 12,
};

enum class EValueCategory : std::int32_t {
    eNOVALUECATEGORY = 0,
    eLVALUE = 1,
    eRVALUE = 2,
};

enum class EDirection : std::int32_t {
    eIN = 0,
    eOUT = 1,
    eINOUT = 2,
};

// Code 5 is the right shift and 6 the left shift throughout the system.
enum class EOperator : std::int32_t {
    ePLUS = 0,
    eMINUS = 1,
    eMULT = 2,
    eDIV = 3,
    eMOD = 4,
    eSHIFTR = 5,
    eSHIFTL = 6,
    eGREATER = 7,
    eLOWER = 8,
    eLEQUAL = 9,
    eGEQUAL = 10,
    eEQUAL = 11,
    eNEQUAL = 12,
    eINC = 13,
    eDEC = 14,
    eAND = 15,
    eOR = 16,
    eXOR = 17,
    eLOGAND = 18,
    eLOGOR = 19,
    eASSIGN = 20,
    eNOOP = 21,
};

enum class ECommandType : std::int32_t {
    eIF = 0,
    eIFELSE = 1,
    eSWITCH = 2,
    eCASE = 3,
    eFOR = 4,
    eWHILE = 5,
    eDOWHILE = 6,
    eREPEAT = 7,
    eCONDEXPR = 8,
    eCONTINUE = 9,
    eBREAK = 10,
    eRETURN = 11,
    eNEG = 12,
    ePOS = 13,
    eINV = 14,
    eNOT = 15,
    eNOCMD = 16,
};

// Debug texts; empty for a value outside the enumeration.
std::string str(EOperationType value);
std::string str(EValueCategory value);
std::string str(EDirection value);
std::string str(EOperator value);
std::string str(ECommandType value);

class Expression {
  public:
    Expression() = default;
    explicit Expression(EOperationType kind) : operation(kind) {}
    // Copies every field; the children entries share the copied node's
    // children.
    Expression(const Expression& other);
    Expression& operator=(const Expression&) = delete;
    // Releases the subtree without recursing, however deep it is.
    ~Expression();

    EOperationType operation = EOperationType::eCOMMAND;
    EValueCategory category = EValueCategory::eNOVALUECATEGORY;
    std::int32_t line = 0;
    double value = 0.0;
    std::string text;
    ExpressionChildren children;
    EOperator op = EOperator::eNOOP;
    ECommandType command = ECommandType::eNOCMD;
    VarType varType = VarType::NoType;
    EDirection direction = EDirection::eINOUT;
    // Levels of the subtree rooted here (1 for a leaf), kept by the builders.
    std::int32_t depth = 1;
    // The first line of the subtree's deepest path (its first deepest child
    // at each level), where a refusal for nesting too deep is reported; 0
    // for a leaf, whose line it is.
    std::int32_t deepLine = 0;
    // Nodes of the subtree with a shared child counted at each place it
    // occurs, as the syntax tree will hold them; saturating.
    std::uint64_t weight = 1;

  private:
    friend class TeskParserContext;
    static constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t poolSlot_ = kNoSlot;
};

// Builders. Each reads the context's current line and returns a node from the
// context's pool; node arguments may be null and are adopted as children.
Expression* createValue(TeskParserContext* ctx, double value);
Expression* createString(TeskParserContext* ctx, std::string_view text);
Expression* createVariable(TeskParserContext* ctx, std::string_view name);
Expression* createVariableType(TeskParserContext* ctx, VarType type);
Expression* createOperator(TeskParserContext* ctx, Expression* left, Expression* right,
                           EOperator op);
// target op= value: "=" [shallow copy of target, op [target, value]].
Expression* createAssignOperator(TeskParserContext* ctx, Expression* target, Expression* value,
                                 EOperator op);
Expression* createArray(TeskParserContext* ctx, Expression* base, Expression* index);
Expression* createListType(TeskParserContext* ctx, EOperationType kind, Expression* a,
                           Expression* b);
// Appends `item` when `list` is already a list of `kind`, else makes one of
// [list, item].
Expression* createOrAppendListType(TeskParserContext* ctx, EOperationType kind, Expression* list,
                                   Expression* item);
Expression* createOrAppendArgList(TeskParserContext* ctx, Expression* list, Expression* item);
Expression* createOrAppendDeclList(TeskParserContext* ctx, Expression* list, Expression* item);
Expression* createOrAppendParamList(TeskParserContext* ctx, Expression* list, Expression* item);
Expression* createOrAppendStmtList(TeskParserContext* ctx, Expression* list, Expression* item);
Expression* createFunctionCall(TeskParserContext* ctx, Expression* callee, Expression* arguments);
// [call node holding the name, parameters, body, return type] from the
// call-shaped declarator [name, parameters].
Expression* createFunction(TeskParserContext* ctx, Expression* declarator, Expression* body,
                           Expression* returnType);
Expression* createCommand(TeskParserContext* ctx, ECommandType command,
                          std::initializer_list<Expression*> nodes = {});
Expression* createIf(TeskParserContext* ctx, Expression* cond, Expression* stmt);
Expression* createIfElse(TeskParserContext* ctx, Expression* cond, Expression* thenStmt,
                         Expression* elseStmt);
Expression* createSwitch(TeskParserContext* ctx, Expression* selector, Expression* body);
// Line: the current line minus one when `stmt` is present.
Expression* createCase(TeskParserContext* ctx, Expression* label, Expression* stmt);
Expression* createCondExpression(TeskParserContext* ctx, Expression* cond, Expression* a,
                                 Expression* b);
Expression* createFor(TeskParserContext* ctx, Expression* init, Expression* cond, Expression* step,
                      Expression* body);
Expression* createWhile(TeskParserContext* ctx, Expression* cond, Expression* body);
Expression* createRepeat(TeskParserContext* ctx, Expression* count, Expression* body);
// Stored as [body, cond].
Expression* createDoWhile(TeskParserContext* ctx, Expression* cond, Expression* body);
// Gives `target` (or each declarator of a declaration list) the type of
// `typeNode`. With `nested` false the type node is dropped afterwards.
Expression* addVariableType(TeskParserContext* ctx, Expression* target, Expression* typeNode,
                            bool nested);

// The top level of a program: a run of statements, and the program's items
// (declarations, function definitions and runs of statements). Without a
// top-level sink in the context they build the lists as
// createOrAppendStmtList does (`first` passes the node on alone); with one
// they hand each finished node to the sink and give null.
Expression* addTopLevelStatement(TeskParserContext* ctx, Expression* list, Expression* statement,
                                 bool first);
// The run of statements is complete: it becomes an item of the program.
Expression* endTopLevelStatements(TeskParserContext* ctx, Expression* list);
Expression* addTopLevelItem(TeskParserContext* ctx, Expression* list, Expression* item,
                            bool first);

// Refuses, as a syntax error at `line`, a tree of more than kMaxNestingDepth
// levels.
void checkNestingDepth(TeskParserContext* ctx, std::int32_t depth, std::int32_t line);
// The first line of `node`'s deepest path (see Expression::deepLine).
std::int32_t deepLineOf(const Expression& node);

// A deep copy that shares no node with `node`; empty for an empty input.
std::shared_ptr<Expression> copyExpression(const std::shared_ptr<Expression>& node);

}  // namespace tarvek
