#pragma once

// Taking a child's result into its parent's. A child result that nobody else
// holds gives its records and values up (moved, not copied), so lowering a
// long program costs time in proportion to its length, not to its length
// times its nesting.

#include "lowering/eval_results.hpp"

#include <memory>

namespace tarvek {

// Appends the child's instruction records to `into`.
void appendRecords(EvalResults& into, const std::shared_ptr<EvalResults>& child);
// Appends the child's values to `into`.
void appendValues(EvalResults& into, const std::shared_ptr<EvalResults>& child);

}  // namespace tarvek

namespace tarvek {

// The child's values, moved out when nobody else holds the child.
std::vector<EvalResultValue> takeValues(const std::shared_ptr<EvalResults>& child);

}  // namespace tarvek
