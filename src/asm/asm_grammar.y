/* The assembly-text grammar: one line per parse. Actions build the line's
   operand tree through the builders of asm/asm_expression.hpp and
   asm/asm_line_builders.hpp; every node stays owned by the parse context
   until the caller takes the line's tree. The tokens are declared in the
   order in which expected tokens appear in syntax-error messages. */

%code requires {
#include <cstdint>
#include <memory>
#include <string>

#include "asm/asm_expression.hpp"
#include "asm/asm_parser_context.hpp"
}

%code provides {
void asmerror(tarvek::AsmParserContext* context, std::shared_ptr<tarvek::AsmExpression>* result,
              void* scanner, const char* message);
int asmlex(ASMSTYPE* value, void* scanner);
}

%code {
#include "asm/asm_line_builders.hpp"

using namespace tarvek;

/* The stacks live in the parser's frame, so nothing of them is lost when a
   failure leaves the parser by an exception. */
#define YYSTACK_USE_ALLOCA 1
}

%define api.pure full
%define api.prefix {asm}
%define api.token.prefix {ASM_TOK_}
%define parse.error verbose

%parse-param {tarvek::AsmParserContext* context}
             {std::shared_ptr<tarvek::AsmExpression>* result}
             {void* scanner}
%lex-param {void* scanner}

%union {
    std::int32_t number;
    const std::string* text;
    tarvek::AsmExpression* node;
}

%token <number> REGISTER
%token <text> STRING STRING_LITERAL
%token <number> NUMBER
%token <text> PLACEHOLDER_LINE
%token DISABLE_OPT

%type <node> inst cmd argList arg
%type <text> placeholder lbl

%start line

%%

/* The line number of errors is set by the caller for each line: counting
   lines here would count a line before an error found at its end. */
line
    : %empty            { *result = nullptr; }
    | inst DISABLE_OPT  { *result = context->shared($1); context->disableOpt(); }
    | inst              { *result = context->shared($1); context->enableOpt(); }
    ;

inst
    : placeholder       { $$ = context->keep(addNode(*context, $1)); }
    | cmd               {
                            $$ = context->keep(addCommand(*context, nullptr, context->shared($1),
                                                          context->programCounter(), nullptr));
                            context->incrementProgramCounter();
                        }
    | cmd argList       {
                            $$ = context->keep(addCommand(*context, context->shared($2), context->shared($1),
                                                          context->programCounter(), nullptr));
                            context->incrementProgramCounter();
                        }
    | lbl cmd           {
                            $$ = context->keep(addCommand(*context, nullptr, context->shared($2),
                                                          context->programCounter(), $1));
                            context->incrementProgramCounter();
                        }
    | lbl cmd argList   {
                            $$ = context->keep(addCommand(*context, context->shared($3), context->shared($2),
                                                          context->programCounter(), $1));
                            context->incrementProgramCounter();
                        }
    | lbl               {
                            $$ = context->keep(addCommand(*context, nullptr, nullptr,
                                                          context->programCounter(), $1));
                        }
    ;

placeholder
    : PLACEHOLDER_LINE  { $$ = $1; }
    ;

lbl
    : STRING ':'        { $$ = $1; }
    ;

cmd
    : STRING            { $$ = context->keep(createName(*$1)); }
    ;

argList
    : arg                   { $$ = context->keep(createArgList(context->shared($1))); }
    | argList ',' arg       { $$ = context->keep(appendArgList(context->shared($1), context->shared($3))); }
    | STRING_LITERAL        { $$ = context->keep(createName(*$1)); }
    ;

arg
    : REGISTER          { $$ = context->keep(createRegister($1)); }
    | NUMBER            { $$ = context->keep(createValue($1)); }
    | STRING            { $$ = context->keep(createName(*$1)); }
    ;

%%

void asmerror(AsmParserContext* context, std::shared_ptr<AsmExpression>* /*result*/,
              void* /*scanner*/, const char* message) {
    context->raiseError(message);
    context->setSyntaxError();
}
