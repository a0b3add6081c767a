#pragma once

// Definitions shared by the concrete syntax-tree classes (for their .cpp
// files only).

#include <memory>
#include <ostream>

#include "frontend/tesk_ast_evaluator.hpp"

// Label print, clone through the copy constructor, the copy without
// children, evaluation by the caller's evaluator, and the destructor.
#define TARVEK_DEFINE_TESK_NODE_MEMBERS(Class, Text)                                               \
    static_assert(alignof(Class) <= alignof(void*), "a node follows a one-word header");           \
    void Class::print(std::ostream& out) const {                                                   \
        out << Text;                                                                               \
    }                                                                                              \
    TeskAstNodePtr Class::clone() const {                                                          \
        return std::make_unique<Class>(*this);                                                     \
    }                                                                                              \
    TeskAstNodePtr Class::copyWithoutChildren() const {                                            \
        return TeskAstNodePtr(new Class(*this, WithoutChildren{}));                                \
    }                                                                                              \
    TeskEvalResult Class::evaluate(const TeskAstEvaluator& evaluator, const TeskScope& scope,      \
                                   FrontendLoweringContext& context, FrontendLoweringState& state) \
        const {                                                                                    \
        return evaluator.evaluate(*this, scope, context, state);                                   \
    }                                                                                              \
    Class::~Class() = default;
