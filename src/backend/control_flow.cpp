/*
 * Turns a program list into sorted position arrays and a range-maximum table, so loop queries need
 * no further walk of the list. The constructor resolves branch names to labels, then splits the
 * branches: a forward one can only lower its label's first source, a backward one becomes an edge.
 * The sorted edges give the loop heads and the table's bottom level. Positions are a snapshot:
 * entries moved in the list afterwards are not followed.
 */
#include "backend/control_flow.hpp"

#include <algorithm>

#include "backend/list_names.hpp"
#include "backend/list_vocabulary.hpp"

namespace tarvek {
ListControlFlow::ListControlFlow(const AsmList& list) {
    std::size_t labelCount = 0;
    std::size_t branchCount = 0;
    for (const auto& entry : list) {
        labelCount += listing::isLabel(entry.instruction.command) ? 1 : 0;
        branchCount += listing::isBranch(entry.instruction.command) ? 1 : 0;
    }
    labels_.reserve(labelCount);
    branches_.reserve(branchCount);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto command = list[i].instruction.command;
        if (listing::isLabel(command)) {
            labels_.push_back(static_cast<std::int32_t>(i));
        } else if (listing::isBranch(command)) {
            branches_.push_back(static_cast<std::int32_t>(i));
        }
    }
    // Every label in first: a name on two labels means the later one.
    ListNames names(list, labels_.size());
    for (const std::int32_t p : labels_) {
        // add returns the existing id for a repeated name and keeps its old position, so
        // setPosition has to overwrite it.
        names.setPosition(names.add(static_cast<std::size_t>(p)), static_cast<std::size_t>(p));
    }
    targets_.assign(branches_.size(), -1);
    forwardSources_.assign(labels_.size(), kNoSource);
    LargeBufferVector<std::pair<std::int32_t, std::int32_t>> edges;  // (label, branch)
    for (std::size_t b = 0; b < branches_.size(); ++b) {
        const std::int32_t p = branches_[b];
        const auto& target = list[static_cast<std::size_t>(p)].instruction.label;
        if (target.empty()) {
            continue;
        }
        const std::int32_t id = names.find(target);
        if (id == ListNames::none) {
            continue;
        }
        const std::int32_t label = names.position(id);
        // The position came from labels_, so the search lands exactly on it.
        const auto l = static_cast<std::size_t>(
            std::lower_bound(labels_.begin(), labels_.end(), label) - labels_.begin());
        targets_[b] = static_cast<std::int32_t>(l);
        if (label < p) {
            edges.emplace_back(label, p);
        } else {
            forwardSources_[l] = std::min(forwardSources_[l], p);
        }
    }
    std::sort(edges.begin(), edges.end());
    LargeBufferVector<std::int32_t> furthest;
    for (std::size_t e = 0; e < edges.size(); ++e) {
        // Sorted: the last edge of a label has its furthest branch.
        if (e + 1 == edges.size() || edges[e + 1].first != edges[e].first) {
            heads_.push_back(edges[e].first);
            furthest.push_back(edges[e].second);
        }
    }
    if (!furthest.empty()) {
        table_.push_back(std::move(furthest));
        // Each level joins two neighbouring halves from the level below. Furthest branches 9, 4,
        // 12, 7, 8 give 9, 12, 12, 8 at width 2 and 12, 12 at width 4.
        for (std::size_t width = 2; width <= heads_.size(); width *= 2) {
            const auto& below = table_.back();
            LargeBufferVector<std::int32_t> level(heads_.size() - width + 1);
            for (std::size_t i = 0; i < level.size(); ++i) {
                level[i] = std::max(below[i], below[i + width / 2]);
            }
            table_.push_back(std::move(level));
        }
    }
}

std::optional<std::pair<std::int32_t, std::int32_t>> ListControlFlow::outermostLoopAround(
    std::int32_t position) const {
    // Heads before the position: [0, before).
    const auto before = static_cast<std::size_t>(
        std::lower_bound(heads_.begin(), heads_.end(), position) - heads_.begin());
    // The zero test must come first, since rangeMax needs a non-empty range.
    if (before == 0 || rangeMax(0, before) < position) {
        return std::nullopt;
    }
    // The first head whose loop reaches the position: the prefix maxima grow.
    std::size_t lo = 0;
    // The full prefix reaches the position, so an answer always lies in [lo, hi].
    std::size_t hi = before - 1;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (rangeMax(0, mid + 1) >= position) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    // Later heads can reach further than the one found: with loops 2 to 10 and 5 to 20, position 8
    // gives (2, 20).
    return std::make_pair(heads_[lo], rangeMax(lo, before));
}

}  // namespace tarvek
