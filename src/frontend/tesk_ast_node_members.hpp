#pragma once

// Definitions shared by the concrete syntax-tree classes (for their .cpp
// files only).

#include <iostream>
#include <memory>

#include "frontend/tesk_ast_evaluator.hpp"

// Label print, clone through the copy constructor, evaluation through the
// installed evaluator, and the destructor.
#define TARVEK_DEFINE_TESK_NODE_MEMBERS(Class, Text)                                         \
    void Class::print() const {                                                              \
        std::cout << Text;                                                                   \
    }                                                                                        \
    TeskAstNodePtr Class::clone() const {                                                    \
        return std::make_unique<Class>(*this);                                               \
    }                                                                                        \
    TeskEvalResult Class::evaluate(const TeskScope& scope, FrontendLoweringContext& context, \
                                   FrontendLoweringState& state) const {                     \
        return teskAstEvaluator().evaluate(*this, scope, context, state);                    \
    }                                                                                        \
    Class::~Class() = default;
