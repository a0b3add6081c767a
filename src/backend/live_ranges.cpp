#include "backend/live_ranges.hpp"

#include <algorithm>
#include <bit>
#include <string>
#include <unordered_map>
#include <utility>

#include "backend/asm_optimize.hpp"
#include "backend/list_vocabulary.hpp"

namespace tarvek {
namespace {

// Each register once per instruction: destination, then source, then third.
std::vector<RegisterPositions::Occurrence> instructionUses(const AsmList& list) {
    std::vector<RegisterPositions::Occurrence> uses;
    uses.reserve(list.size() * 2);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& in = list[i].instruction;
        if (!listing::isInstruction(in.command)) {
            continue;
        }
        const auto position = static_cast<std::int32_t>(i);
        if (listing::isVirtual(in.destination)) {
            uses.push_back({in.destination.index, position});
        }
        if (listing::isVirtual(in.source) && in.source != in.destination) {
            uses.push_back({in.source.index, position});
        }
        if (listing::isVirtual(in.third) && in.third != in.source && in.third != in.destination) {
            uses.push_back({in.third.index, position});
        }
    }
    return uses;
}

// The loops of the list: for each label that a later branch jumps back to,
// the furthest such branch; with range-maximum queries over label positions.
class BackEdges {
  public:
    explicit BackEdges(const AsmList& list) {
        // A name on two labels means the later one.
        std::unordered_map<std::string, std::int32_t> labels;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto& in = list[i].instruction;
            if (listing::isLabel(in.command)) {
                labels[in.label] = static_cast<std::int32_t>(i);
            }
        }
        std::vector<std::pair<std::int32_t, std::int32_t>> edges;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto& in = list[i].instruction;
            if (!listing::isBranch(in.command) || in.label.empty()) {
                continue;
            }
            const auto found = labels.find(in.label);
            if (found != labels.end() && found->second < static_cast<std::int32_t>(i)) {
                edges.emplace_back(found->second, static_cast<std::int32_t>(i));
            }
        }
        std::sort(edges.begin(), edges.end());
        for (const auto& [label, branch] : edges) {
            if (!heads_.empty() && heads_.back() == label) {
                continue;  // sorted: the last edge of a label has its furthest branch
            }
            heads_.push_back(label);
        }
        std::vector<std::int32_t> furthest;
        furthest.reserve(heads_.size());
        for (std::size_t e = 0; e < edges.size(); ++e) {
            if (e + 1 == edges.size() || edges[e + 1].first != edges[e].first) {
                furthest.push_back(edges[e].second);
            }
        }
        // Sparse table: table_[k][i] is the maximum of furthest[i .. i + 2^k).
        if (!furthest.empty()) {
            table_.push_back(std::move(furthest));
            for (std::size_t width = 2; width <= heads_.size(); width *= 2) {
                const auto& below = table_.back();
                std::vector<std::int32_t> level(heads_.size() - width + 1);
                for (std::size_t i = 0; i < level.size(); ++i) {
                    level[i] = std::max(below[i], below[i + width / 2]);
                }
                table_.push_back(std::move(level));
            }
        }
    }

    // The furthest backward branch to a label at a position in [from, to];
    // -1 when there is none.
    std::int32_t furthestBranch(std::int32_t from, std::int32_t to) const {
        if (from > to || heads_.empty()) {
            return -1;
        }
        const auto lo = static_cast<std::size_t>(
            std::lower_bound(heads_.begin(), heads_.end(), from) - heads_.begin());
        const auto hi = static_cast<std::size_t>(
            std::upper_bound(heads_.begin(), heads_.end(), to) - heads_.begin());
        if (lo >= hi) {
            return -1;
        }
        const auto k = static_cast<std::size_t>(std::bit_width(hi - lo) - 1);
        return std::max(table_[k][lo], table_[k][hi - (std::size_t{1} << k)]);
    }

  private:
    std::vector<std::int32_t> heads_;
    std::vector<std::vector<std::int32_t>> table_;
};

}  // namespace

LiveRanges::LiveRanges(const AsmList& list) : uses_(instructionUses(list)) {
    last_.resize(uses_.size());
    const BackEdges loops(list);

    // The last label or branch before each position.
    std::vector<std::int32_t> lastControl(list.size());
    std::int32_t control = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        lastControl[i] = control;
        const auto command = list[i].instruction.command;
        if (listing::isLabel(command) || listing::isBranch(command)) {
            control = static_cast<std::int32_t>(i);
        }
    }

    for (std::size_t id = 0; id < uses_.size(); ++id) {
        const auto positions = uses_.positions(id);
        const AsmRegister reg(uses_.number(id));
        const std::int32_t first = positions.front();
        std::int32_t last = positions.back();
        // Loops whose label lies after the previous access and up to this
        // one see this access first.
        std::int32_t previousAccess = -1;
        for (const std::int32_t p : positions) {
            const auto& in = list[static_cast<std::size_t>(p)].instruction;
            if (AsmOptimize::isRead(in, reg)) {
                last = std::max(last, loops.furthestBranch(previousAccess + 1, p - 1));
            } else if (AsmOptimize::isWritten(in, reg)) {
                // Conditional write of a value set before the loop: loops with
                // their label after `first` and before the last label or
                // branch in front of the write.
                last = std::max(last, loops.furthestBranch(std::max(previousAccess, first) + 1,
                                                           std::min(p, lastControl[p]) - 1));
            } else {
                continue;
            }
            previousAccess = p;
        }
        last_[id] = last;
    }
}

}  // namespace tarvek
