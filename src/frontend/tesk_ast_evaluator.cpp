#include "frontend/tesk_ast_evaluator.hpp"

#include <atomic>

namespace tarvek {

#define TARVEK_DEFINE_EVALUATE(Class)                                                             \
    TeskEvalResult TeskAstEvaluator::evaluate(                                                    \
        const Class&, const TeskScope&, FrontendLoweringContext&, FrontendLoweringState&) const { \
        return {};                                                                                \
    }
TARVEK_TESK_EVALUATED_CLASSES(TARVEK_DEFINE_EVALUATE)
#undef TARVEK_DEFINE_EVALUATE

#define TARVEK_DEFINE_OPERATE(Class, Text)                                                     \
    TeskEvalResult TeskAstEvaluator::operate(const Class&, const TeskScope&,                   \
                                             FrontendLoweringContext&, FrontendLoweringState&, \
                                             const EvalResults&, const EvalResults&) const {   \
        return {};                                                                             \
    }
TARVEK_TESK_OPERATOR_CLASSES(TARVEK_DEFINE_OPERATE)
#undef TARVEK_DEFINE_OPERATE

namespace {

std::atomic<const TeskAstEvaluator*> installedEvaluator{nullptr};

}  // namespace

void setTeskAstEvaluator(const TeskAstEvaluator* evaluator) noexcept {
    installedEvaluator.store(evaluator, std::memory_order_release);
}

const TeskAstEvaluator& teskAstEvaluator() noexcept {
    static const TeskAstEvaluator defaultEvaluator;
    const TeskAstEvaluator* evaluator = installedEvaluator.load(std::memory_order_acquire);
    return evaluator != nullptr ? *evaluator : defaultEvaluator;
}

}  // namespace tarvek
