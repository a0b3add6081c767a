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
        std::vector<EvalResultValue> values(std::make_move_iterator(child->values.begin()),
                                            std::make_move_iterator(child->values.end()));
        child->values.clear();
        return values;
    }
    return {child->values.begin(), child->values.end()};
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
    if (target_ != nullptr) {
        if (owned) {
            target_->append(std::move(records));
            records.clear();
        } else {
            target_->append(records);
        }
        return;
    }
    if (owned && records.size() >= kChunkEntries) {
        // A long child list is a chunk of its own, taken over whole.
        seal();
        sealed_.push_back(std::move(records));
        records.clear();
        return;
    }
    if (owned && current_.empty() && sealed_.empty()) {
        // The first records of the list (often its only ones: a loop body or
        // branch of one statement) keep their buffer.
        current_ = std::move(records);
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
    if (target_ != nullptr) {
        return;
    }
    if (sealed_.empty()) {
        into.append(std::move(current_));
        current_ = AsmList{};
        return;
    }
    seal();
    std::size_t total = into.size();
    std::size_t largest = 0;
    for (std::size_t i = 0; i < sealed_.size(); ++i) {
        total += sealed_[i].size();
        if (sealed_[i].entries().capacity() > sealed_[largest].entries().capacity()) {
            largest = i;
        }
    }
    std::size_t before = 0;
    for (std::size_t i = 0; i < largest; ++i) {
        before += sealed_[i].size();
    }
    const auto moveRange = [](AsmList::Entries& to, AsmList::Entries::iterator at,
                              AsmList& chunk) {
        to.insert(at, std::make_move_iterator(chunk.begin()), std::make_move_iterator(chunk.end()));
        // Freed at once, so the heap hands the chunk's memory to the next
        // allocations while the list is being joined.
        chunk = AsmList{};
    };
    AsmList joined;
    std::size_t next = 0;
    if (into.empty() && sealed_[largest].entries().capacity() >= total &&
        before <= kChunkEntries) {
        // A nested list that holds nearly everything (the body of a program
        // after a few declarations) has room for the rest: its buffer
        // becomes the list's, and the few entries before it (one chunk at
        // most, so one shift) go in front.
        joined = std::move(sealed_[largest]);
        auto& entries = joined.entries();
        std::size_t at = 0;
        for (; next < largest; ++next) {
            const std::size_t count = sealed_[next].size();
            moveRange(entries, entries.begin() + static_cast<std::ptrdiff_t>(at), sealed_[next]);
            at += count;
        }
        next = largest + 1;
    } else {
        joined = std::move(into);
        joined.reserve(total + (total >= kLongList ? kTailRoom : 0));
    }
    auto& entries = joined.entries();
    for (; next < sealed_.size(); ++next) {
        moveRange(entries, entries.end(), sealed_[next]);
    }
    sealed_.clear();
    into = std::move(joined);
}

}  // namespace tarvek
