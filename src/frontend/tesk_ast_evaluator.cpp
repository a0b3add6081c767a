/*
 * Supplies the default body of every evaluator overload, and each of them throws. The bodies are
 * generated from the same class lists that declare them in the header, so a class added to a list
 * gets its declaration and its default together.
 */
#include "frontend/tesk_ast_evaluator.hpp"

#include <string>

#include "foundation/exception.hpp"

namespace tarvek {

namespace {

// `[[noreturn]]` lets the functions below end in this call without returning a value.
[[noreturn]] void noEvaluation(const char* what) {
    BOOST_THROW_EXCEPTION(RIZUZCompilerException(std::string("no evaluation for ") + what));
}

}  // namespace

// `#Class` turns the class name into the message text, so `TeskIfElse` gives "no evaluation for
// TeskIfElse".
#define TARVEK_DEFINE_EVALUATE(Class)                                                             \
    TeskEvalResult TeskAstEvaluator::evaluate(                                                    \
        const Class&, const TeskScope&, FrontendLoweringContext&, FrontendLoweringState&) const { \
        noEvaluation(#Class);                                                                     \
    }
TARVEK_TESK_EVALUATED_CLASSES(TARVEK_DEFINE_EVALUATE)
#undef TARVEK_DEFINE_EVALUATE

#define TARVEK_DEFINE_OPERATE(Class, Text)                                                     \
    TeskEvalResult TeskAstEvaluator::operate(const Class&, const TeskScope&,                   \
                                             FrontendLoweringContext&, FrontendLoweringState&, \
                                             const EvalResults&, const EvalResults&) const {   \
        noEvaluation(#Class);                                                                  \
    }
TARVEK_TESK_OPERATOR_CLASSES(TARVEK_DEFINE_OPERATE)
#undef TARVEK_DEFINE_OPERATE

std::vector<TeskEvalResult> TeskAstEvaluator::evalCases(const TeskSwitchCase&, const TeskScope&,
                                                        const TeskEvalResult&,
                                                        FrontendLoweringContext&,
                                                        FrontendLoweringState&) const {
    // The cases have no class of their own to name, so the text is written out.
    noEvaluation("the cases of TeskSwitchCase");
}

}  // namespace tarvek
