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

namespace tarvek {

void RecordChunks::seal() {
    if (!current_.empty()) {
        sealed_.push_back(std::move(current_));
        current_ = AsmList{};
    }
}

void RecordChunks::take(const std::shared_ptr<EvalResults>& child) {
    if (!child || child->asmList.empty()) {
        return;
    }
    AsmList& records = child->asmList;
    const bool owned = child.use_count() == 1;
    if (owned && records.size() >= kChunkEntries) {
        // A long child list is a chunk of its own, taken over whole.
        seal();
        sealed_.push_back(std::move(records));
        records.clear();
        return;
    }
    if (current_.size() + records.size() > kChunkEntries) {
        seal();
    }
    if (!sealed_.empty() && current_.empty()) {
        current_.reserve(kChunkEntries);
    }
    auto& entries = current_.entries();
    if (owned) {
        entries.insert(entries.end(), std::make_move_iterator(records.begin()),
                       std::make_move_iterator(records.end()));
        records.clear();
    } else {
        entries.insert(entries.end(), records.begin(), records.end());
    }
}

void RecordChunks::joinInto(AsmList& into) {
    if (sealed_.empty() || (sealed_.size() == 1 && current_.empty() && into.empty())) {
        into.append(sealed_.empty() ? std::move(current_) : std::move(sealed_.front()));
        current_ = AsmList{};
        sealed_.clear();
        return;
    }
    std::size_t total = into.size() + current_.size();
    for (const AsmList& chunk : sealed_) {
        total += chunk.size();
    }
    into.reserve(total + kTailRoom);
    auto& entries = into.entries();
    const auto moveIn = [&entries](AsmList& chunk) {
        entries.insert(entries.end(), std::make_move_iterator(chunk.begin()),
                       std::make_move_iterator(chunk.end()));
        // Freed at once, so the heap hands the chunk's memory to the next
        // allocations while the list is being joined.
        chunk = AsmList{};
    };
    for (AsmList& chunk : sealed_) {
        moveIn(chunk);
    }
    moveIn(current_);
    sealed_.clear();
}

}  // namespace tarvek
