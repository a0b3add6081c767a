/* The Tesk grammar: an LALR(1) parser whose actions build the parse tree
   through the builders of frontend/expression.hpp. The rules stay in this
   order: the order in which single-character tokens first appear fixes the
   order of the expected tokens in syntax-error messages. */

%code requires {
#include "frontend/expression.hpp"
#include "frontend/tesk_parser_context.hpp"
}

%code provides {
/* The root `tesk_parse` stores, like every node the builders make, is owned by
   the context's pool until the caller adopts it (TeskParserContext::adopt). */
void tesk_error(tarvek::TeskParserContext* context, tarvek::Expression** root, void* scanner,
                const char* message);
int tesk_lex(TESK_STYPE* value, void* scanner);
}

%code {
#include <new>
#include <string>

using namespace tarvek;

namespace {

// An assignment's target: read as input, an lvalue.
void markTarget(Expression* node) {
    if (node != nullptr) {
        node->direction = EDirection::eIN;
        node->category = EValueCategory::eLVALUE;
    }
}

}  // namespace

/* The stacks beyond their first entries live in memory the context owns, so
   nothing of them is lost when a failure leaves the parser by an exception,
   and nesting costs heap, not the thread's stack; every parse node is owned
   by the context's pool until it is attached. */
#define YYMALLOC(bytes) context->allocateParserStack(bytes)
#define YYFREE(block) context->releaseParserStack(block)
#define YYINITDEPTH tarvek::kInitialParserStackEntries
#define YYMAXDEPTH tarvek::kMaxParserStackEntries
}

%define api.pure full
%define api.prefix {tesk_}
%define parse.error custom
%expect 66

%parse-param {tarvek::TeskParserContext* context} {tarvek::Expression** root} {void* scanner}
%lex-param {void* scanner}

%union {
    double number;
    const char* text;
    tarvek::Expression* node;
}

%token <number> CONSTANT 258
%token <text> IDENTIFIER 259 STRING_LITERAL 260
%token INC_OP 261 DEC_OP 262 LSH_OP 263 RSH_OP 264 LE_OP 265 GE_OP 266 EQ_OP 267 NE_OP 268
%token AND_OP 269 OR_OP 270
%token MUL_ASSIGN 271 DIV_ASSIGN 272 MOD_ASSIGN 273 ADD_ASSIGN 274 SUB_ASSIGN 275
%token LSH_ASSIGN 276 RSH_ASSIGN 277 AND_ASSIGN 278 XOR_ASSIGN 279 OR_ASSIGN 280
%token KW_CONST 281 KW_CVAR 282 KW_STRING 283 KW_VAR 284 KW_VOID 285 KW_WAVE 286
%token KW_CASE 287 KW_DEFAULT 288 KW_IF 289 KW_ELSE 290 KW_SWITCH 291 KW_WHILE 292 KW_DO 293
%token KW_FOR 294 KW_CONTINUE 295 KW_BREAK 296 KW_RETURN 297 KW_REPEAT 298

%type <node> primary_expression postfix_expression argument_expression_list unary_expression
%type <node> multiplicative_expression additive_expression shift_expression
%type <node> relational_expression equality_expression and_expression exclusive_or_expression
%type <node> inclusive_or_expression logical_and_expression logical_or_expression
%type <node> conditional_expression assignment_expression expression constant_expression
%type <node> declaration init_declarator_list init_declarator type_specifier declarator
%type <node> function_declarator parameter_list parameter_declaration identifier initializer
%type <node> statement unlabeled_statement labeled_statement compound_statement compound_body
%type <node> statement_list expression_statement selection_statement iteration_statement
%type <node> jump_statement translation_unit external_declaration_list external_declaration
%type <node> function_definition

%start translation_unit

%%

primary_expression
    : identifier                { $$ = $1; }
    | CONSTANT                  { $$ = createValue(context, $1); }
    | STRING_LITERAL            { $$ = createString(context, $1); }
    | '(' expression ')'        { $$ = $2; }
    ;

postfix_expression
    : primary_expression                                  { $$ = $1; }
    | postfix_expression '[' expression ']'               { $$ = createArray(context, $1, $3); }
    | postfix_expression '(' ')'                          { $$ = createFunctionCall(context, $1, nullptr); }
    | postfix_expression '(' argument_expression_list ')' { $$ = createFunctionCall(context, $1, $3); }
    | postfix_expression INC_OP     { $$ = createOperator(context, $1, nullptr, EOperator::eINC); }
    | postfix_expression DEC_OP     { $$ = createOperator(context, $1, nullptr, EOperator::eDEC); }
    ;

argument_expression_list
    : assignment_expression                               { $$ = $1; }
    | argument_expression_list ',' assignment_expression  { $$ = createOrAppendArgList(context, $1, $3); }
    ;

unary_expression
    : postfix_expression        { $$ = $1; }
    | INC_OP unary_expression   { $$ = createOperator(context, nullptr, $2, EOperator::eINC); }
    | DEC_OP unary_expression   { $$ = createOperator(context, nullptr, $2, EOperator::eDEC); }
    | '-' unary_expression      { $$ = createCommand(context, ECommandType::eNEG, {$2}); }
    | '+' unary_expression      { $$ = createCommand(context, ECommandType::ePOS, {$2}); }
    | '~' unary_expression      { $$ = createCommand(context, ECommandType::eINV, {$2}); }
    | '!' unary_expression      { $$ = createCommand(context, ECommandType::eNOT, {$2}); }
    ;

multiplicative_expression
    : unary_expression                                 { $$ = $1; }
    | multiplicative_expression '*' unary_expression   { $$ = createOperator(context, $1, $3, EOperator::eMULT); }
    | multiplicative_expression '/' unary_expression   { $$ = createOperator(context, $1, $3, EOperator::eDIV); }
    | multiplicative_expression '%' unary_expression   { $$ = createOperator(context, $1, $3, EOperator::eMOD); }
    ;

additive_expression
    : multiplicative_expression                          { $$ = $1; }
    | additive_expression '+' multiplicative_expression  { $$ = createOperator(context, $1, $3, EOperator::ePLUS); }
    | additive_expression '-' multiplicative_expression  { $$ = createOperator(context, $1, $3, EOperator::eMINUS); }
    ;

shift_expression
    : additive_expression                          { $$ = $1; }
    | shift_expression LSH_OP additive_expression  { $$ = createOperator(context, $1, $3, EOperator::eSHIFTL); }
    | shift_expression RSH_OP additive_expression  { $$ = createOperator(context, $1, $3, EOperator::eSHIFTR); }
    ;

relational_expression
    : shift_expression                              { $$ = $1; }
    | relational_expression '<' shift_expression    { $$ = createOperator(context, $1, $3, EOperator::eLOWER); }
    | relational_expression '>' shift_expression    { $$ = createOperator(context, $1, $3, EOperator::eGREATER); }
    | relational_expression LE_OP shift_expression  { $$ = createOperator(context, $1, $3, EOperator::eLEQUAL); }
    | relational_expression GE_OP shift_expression  { $$ = createOperator(context, $1, $3, EOperator::eGEQUAL); }
    ;

equality_expression
    : relational_expression                              { $$ = $1; }
    | equality_expression EQ_OP relational_expression    { $$ = createOperator(context, $1, $3, EOperator::eEQUAL); }
    | equality_expression NE_OP relational_expression    { $$ = createOperator(context, $1, $3, EOperator::eNEQUAL); }
    ;

and_expression
    : equality_expression                     { $$ = $1; }
    | and_expression '&' equality_expression  { $$ = createOperator(context, $1, $3, EOperator::eAND); }
    ;

exclusive_or_expression
    : and_expression                              { $$ = $1; }
    | exclusive_or_expression '^' and_expression  { $$ = createOperator(context, $1, $3, EOperator::eXOR); }
    ;

inclusive_or_expression
    : exclusive_or_expression                              { $$ = $1; }
    | inclusive_or_expression '|' exclusive_or_expression  { $$ = createOperator(context, $1, $3, EOperator::eOR); }
    ;

logical_and_expression
    : inclusive_or_expression                                { $$ = $1; }
    | logical_and_expression AND_OP inclusive_or_expression  { $$ = createOperator(context, $1, $3, EOperator::eLOGAND); }
    ;

logical_or_expression
    : logical_and_expression                              { $$ = $1; }
    | logical_or_expression OR_OP logical_and_expression  { $$ = createOperator(context, $1, $3, EOperator::eLOGOR); }
    ;

conditional_expression
    : logical_or_expression                                           { $$ = $1; }
    | logical_or_expression '?' expression ':' conditional_expression { $$ = createCondExpression(context, $1, $3, $5); }
    ;

assignment_expression
    : conditional_expression                                 { $$ = $1; }
    | unary_expression '=' assignment_expression             { $$ = createOperator(context, $1, $3, EOperator::eASSIGN); markTarget($1); }
    | unary_expression ADD_ASSIGN assignment_expression      { $$ = createAssignOperator(context, $1, $3, EOperator::ePLUS); markTarget($1); }
    | unary_expression SUB_ASSIGN assignment_expression      { $$ = createAssignOperator(context, $1, $3, EOperator::eMINUS); markTarget($1); }
    | unary_expression MUL_ASSIGN assignment_expression      { $$ = createAssignOperator(context, $1, $3, EOperator::eMULT); markTarget($1); }
    | unary_expression DIV_ASSIGN assignment_expression      { $$ = createAssignOperator(context, $1, $3, EOperator::eDIV); markTarget($1); }
    | unary_expression MOD_ASSIGN assignment_expression      { $$ = createAssignOperator(context, $1, $3, EOperator::eMOD); markTarget($1); }
    | unary_expression AND_ASSIGN assignment_expression      { $$ = createAssignOperator(context, $1, $3, EOperator::eAND); markTarget($1); }
    | unary_expression XOR_ASSIGN assignment_expression      { $$ = createAssignOperator(context, $1, $3, EOperator::eXOR); markTarget($1); }
    | unary_expression OR_ASSIGN assignment_expression       { $$ = createAssignOperator(context, $1, $3, EOperator::eOR); markTarget($1); }
    | unary_expression LSH_ASSIGN assignment_expression      { $$ = createAssignOperator(context, $1, $3, EOperator::eSHIFTL); markTarget($1); }
    | unary_expression RSH_ASSIGN assignment_expression      { $$ = createAssignOperator(context, $1, $3, EOperator::eSHIFTR); markTarget($1); }
    ;

expression
    : assignment_expression     { $$ = $1; }
    ;

constant_expression
    : conditional_expression    { $$ = $1; }
    ;

declaration
    : type_specifier init_declarator_list ';'  { $$ = addVariableType(context, $2, $1, false); }
    ;

init_declarator_list
    : init_declarator                           { $$ = $1; }
    | init_declarator_list ',' init_declarator  { $$ = createOrAppendDeclList(context, $1, $3); }
    ;

init_declarator
    : declarator                    { $$ = $1; }
    | declarator '=' initializer    { $$ = createOperator(context, $1, $3, EOperator::eASSIGN); markTarget($1); }
    ;

type_specifier
    : KW_VOID       { $$ = createVariableType(context, VarType::Void); }
    | KW_VAR        { $$ = createVariableType(context, VarType::Var); }
    | KW_STRING     { $$ = createVariableType(context, VarType::String); }
    | KW_CONST      { $$ = createVariableType(context, VarType::Const); }
    | KW_CVAR       { $$ = createVariableType(context, VarType::CVar); }
    | KW_WAVE       { $$ = createVariableType(context, VarType::Wave); }
    ;

declarator
    : identifier                                { $$ = $1; }
    | declarator '[' constant_expression ']'    { $$ = createArray(context, $1, $3); }
    | declarator '[' ']'                        { $$ = createArray(context, $1, nullptr); }
    ;

function_declarator
    : declarator '(' parameter_list ')'     { $$ = createFunctionCall(context, $1, $3); }
    | declarator '(' ')'                    { $$ = createFunctionCall(context, $1, nullptr); }
    ;

parameter_list
    : parameter_declaration                     { $$ = $1; }
    | parameter_list ',' parameter_declaration  { $$ = createOrAppendParamList(context, $1, $3); }
    ;

parameter_declaration
    : type_specifier declarator     { $$ = addVariableType(context, $2, $1, false); }
    | type_specifier                { $$ = $1; }
    ;

identifier
    : IDENTIFIER                    { $$ = createVariable(context, $1); }
    ;

initializer
    : assignment_expression         { $$ = $1; }
    ;

statement
    : labeled_statement             { $$ = $1; }
    | unlabeled_statement           { $$ = $1; }
    ;

unlabeled_statement
    : compound_statement            { $$ = $1; }
    | expression_statement          { $$ = $1; }
    | selection_statement           { $$ = $1; }
    | iteration_statement           { $$ = $1; }
    | jump_statement                { $$ = $1; }
    ;

labeled_statement
    : KW_CASE constant_expression ':' unlabeled_statement   { $$ = createCase(context, $2, $4); }
    | KW_DEFAULT ':' unlabeled_statement                    { $$ = createCase(context, nullptr, $3); }
    | KW_CASE constant_expression ':'                       { $$ = createCase(context, $2, nullptr); }
    | KW_DEFAULT ':'                                        { $$ = createCase(context, nullptr, nullptr); }
    ;

compound_statement
    : '{' '}'                   { $$ = nullptr; }
    | '{' compound_body '}'     { $$ = $2; }
    ;

compound_body
    : declaration                   { $$ = $1; }
    | statement                     { $$ = $1; }
    | compound_body declaration     { $$ = createOrAppendStmtList(context, $1, $2); }
    | compound_body statement       { $$ = createOrAppendStmtList(context, $1, $2); }
    ;

statement_list
    : statement                     { $$ = addTopLevelStatement(context, nullptr, $1, true); }
    | statement_list statement      { $$ = addTopLevelStatement(context, $1, $2, false); }
    ;

expression_statement
    : ';'                           { $$ = nullptr; }
    | expression ';'                { $$ = $1; }
    ;

selection_statement
    : KW_IF '(' expression ')' statement                        { $$ = createIf(context, $3, $5); }
    | KW_IF '(' expression ')' statement KW_ELSE statement      { $$ = createIfElse(context, $3, $5, $7); }
    | KW_SWITCH '(' expression ')' compound_statement           { $$ = createSwitch(context, $3, $5); }
    ;

iteration_statement
    : KW_WHILE '(' expression ')' statement                                          { $$ = createWhile(context, $3, $5); }
    | KW_DO statement KW_WHILE '(' expression ')' ';'                                { $$ = createDoWhile(context, $5, $2); }
    | KW_FOR '(' declaration expression_statement ')' statement                      { $$ = createFor(context, $3, $4, nullptr, $6); }
    | KW_FOR '(' expression_statement expression_statement ')' statement             { $$ = createFor(context, $3, $4, nullptr, $6); }
    | KW_FOR '(' declaration expression_statement expression ')' statement           { $$ = createFor(context, $3, $4, $5, $7); }
    | KW_FOR '(' expression_statement expression_statement expression ')' statement  { $$ = createFor(context, $3, $4, $5, $7); }
    | KW_REPEAT '(' expression ')' statement                                         { $$ = createRepeat(context, $3, $5); }
    ;

jump_statement
    : KW_CONTINUE ';'               { $$ = createCommand(context, ECommandType::eCONTINUE); }
    | KW_BREAK ';'                  { $$ = createCommand(context, ECommandType::eBREAK); }
    | KW_RETURN ';'                 { $$ = createCommand(context, ECommandType::eRETURN); }
    | KW_RETURN expression ';'      { $$ = createCommand(context, ECommandType::eRETURN, {$2}); }
    ;

translation_unit
    : %empty                        { $$ = nullptr; }
    | external_declaration_list     { $$ = $1; *root = $1; }
    ;

external_declaration_list
    : external_declaration                              { $$ = addTopLevelItem(context, nullptr, $1, true); }
    | external_declaration_list external_declaration    { $$ = addTopLevelItem(context, $1, $2, false); }
    ;

external_declaration
    : function_definition           { $$ = $1; }
    | declaration                   { $$ = $1; }
    | statement_list                { $$ = endTopLevelStatements(context, $1); }
    ;

function_definition
    : type_specifier function_declarator compound_statement   { $$ = createFunction(context, $2, $3, $1); }
    ;

%%

namespace {

// The names a message prints: the end marker and the unknown token keep the
// names this language has always reported.
std::string symbolName(yysymbol_kind_t symbol) {
    switch (symbol) {
        case YYSYMBOL_YYEOF:
            return "$end";
        case YYSYMBOL_YYUNDEF:
            return "$undefined";
        default:
            return yysymbol_name(symbol);
    }
}

}  // namespace

/* One message for the first error: the look-ahead, and the tokens the state
   that detected it accepts when there are one to four of them. Without memory
   for the message, "syntax error" and then "memory exhausted" (result 2). */
static int yyreport_syntax_error(const yypcontext_t* yyctx, TeskParserContext* context,
                                 Expression** root, void* scanner) {
    // The parser goes to its "memory exhausted" exit when this returns 2.
    constexpr int kOutOfMemory = 2;
    constexpr int kMaxExpected = 4;
    // A parse the context has already refused reports no further error.
    if (context->abortRequested()) {
        return 0;
    }
    yysymbol_kind_t expected[kMaxExpected];
    const int count = yypcontext_expected_tokens(yyctx, expected, kMaxExpected);
    if (count < 0) {
        return count;
    }
    const yysymbol_kind_t lookahead = yypcontext_token(yyctx);
    std::string message;
    try {
        message = "syntax error";
        if (lookahead != YYSYMBOL_YYEMPTY) {
            message += ", unexpected " + symbolName(lookahead);
            for (int i = 0; i < count; ++i) {
                message += (i == 0 ? ", expecting " : " or ") + symbolName(expected[i]);
            }
        }
    } catch (const std::bad_alloc&) {
        tesk_error(context, root, scanner, "syntax error");
        return kOutOfMemory;
    }
    tesk_error(context, root, scanner, message.c_str());
    return 0;
}

void tesk_error(TeskParserContext* context, Expression** /*root*/, void* /*scanner*/,
                const char* message) {
    context->raiseError(message);
    context->setSyntaxError();
}
