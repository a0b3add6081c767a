#pragma once

// Every class of the syntax tree.

#include "frontend/tesk_ast.hpp"
#include "frontend/tesk_ast_commands.hpp"
#include "frontend/tesk_ast_generic.hpp"
#include "frontend/tesk_ast_operators.hpp"
