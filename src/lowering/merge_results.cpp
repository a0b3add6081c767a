#include "lowering/merge_results.hpp"

#include <iterator>
#include <utility>

namespace tarvek {

namespace {

bool ownedAlone(const std::shared_ptr<EvalResults>& child) {
    return child.use_count() == 1;
}

}  // namespace

void appendRecords(EvalResults& into, const std::shared_ptr<EvalResults>& child) {
    if (!child || child->asmList.empty()) {
        return;
    }
    if (ownedAlone(child)) {
        into.asmList.append(std::move(child->asmList));
    } else {
        into.asmList.append(child->asmList);
    }
}

void appendValues(EvalResults& into, const std::shared_ptr<EvalResults>& child) {
    if (!child || child->values.empty()) {
        return;
    }
    if (ownedAlone(child)) {
        if (into.values.empty()) {
            into.values = std::move(child->values);
        } else {
            into.values.insert(into.values.end(), std::make_move_iterator(child->values.begin()),
                               std::make_move_iterator(child->values.end()));
        }
        child->values.clear();
    } else {
        into.values.insert(into.values.end(), child->values.begin(), child->values.end());
    }
}

}  // namespace tarvek

namespace tarvek {

std::vector<EvalResultValue> takeValues(const std::shared_ptr<EvalResults>& child) {
    if (!child) {
        return {};
    }
    if (child.use_count() == 1) {
        std::vector<EvalResultValue> values = std::move(child->values);
        child->values.clear();
        return values;
    }
    return child->values;
}

}  // namespace tarvek
