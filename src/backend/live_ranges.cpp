#include "backend/live_ranges.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "backend/list_vocabulary.hpp"
#include "foundation/name_ids.hpp"

namespace tarvek {
namespace {

// How an instruction uses a register of one of its slots.
enum Access : std::uint8_t { other = 0, read = 1, write = 2 };

// What the live ranges need of the list, gathered in one pass over it.
struct ListScan {
    // Each register once per instruction: destination, then source, then
    // third, tagged with its access (an operand read and written counts as
    // read).
    LargeBufferVector<RegisterPositions::Occurrence> uses;
    LargeBufferVector<std::int32_t> labels;    // positions of label entries
    LargeBufferVector<std::int32_t> branches;  // positions of branches
    // The last label or branch before each position.
    LargeBufferVector<std::int32_t> lastControl;
};

ListScan scan(const AsmList& list) {
    ListScan result;
    result.uses.reserve(list.size() * 2);
    result.lastControl.resize(list.size());
    std::int32_t control = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& in = list[i].instruction;
        const auto position = static_cast<std::int32_t>(i);
        result.lastControl[i] = control;
        if (listing::isLabel(in.command)) {
            result.labels.push_back(position);
            control = position;
            continue;
        }
        if (!listing::isInstruction(in.command)) {
            continue;
        }
        if (listing::isBranch(in.command)) {
            result.branches.push_back(position);
            control = position;
        }
        const unsigned use = Assembler::getCmdType(in.command);
        const bool readsSource = use == 1 || use == 3 || use == 7;
        const bool readsThird = use == 1 || use == 7;
        const bool writesDestination = use == 2 || use == 3 || use == 7;
        const bool writesThird = use == 7;
        const auto access = [&](const AsmRegister& reg) {
            if ((readsSource && in.source == reg) || (readsThird && in.third == reg)) {
                return read;
            }
            if ((writesDestination && in.destination == reg) || (writesThird && in.third == reg)) {
                return write;
            }
            return other;
        };
        if (listing::isVirtual(in.destination)) {
            result.uses.push_back({in.destination.index, position, access(in.destination)});
        }
        if (listing::isVirtual(in.source) && in.source != in.destination) {
            result.uses.push_back({in.source.index, position, access(in.source)});
        }
        if (listing::isVirtual(in.third) && in.third != in.source && in.third != in.destination) {
            result.uses.push_back({in.third.index, position, access(in.third)});
        }
    }
    return result;
}

// The loops of the list: for each label that a later branch jumps back to,
// the furthest such branch; with range-maximum queries over label positions.
class BackEdges {
  public:
    BackEdges(const AsmList& list, const ListScan& scan) {
        // A name on two labels means the later one.
        NameIds names(scan.labels.size());
        LargeBufferVector<std::int32_t> labelAt;
        labelAt.reserve(scan.labels.size());
        for (const std::int32_t p : scan.labels) {
            const auto id = static_cast<std::size_t>(
                names.add(list[static_cast<std::size_t>(p)].instruction.label));
            if (id == labelAt.size()) {
                labelAt.push_back(p);
            } else {
                labelAt[id] = p;
            }
        }
        LargeBufferVector<std::pair<std::int32_t, std::int32_t>> edges;
        for (const std::int32_t p : scan.branches) {
            const auto& target = list[static_cast<std::size_t>(p)].instruction.label;
            if (target.empty()) {
                continue;
            }
            const std::int32_t id = names.find(target);
            if (id != NameIds::none && labelAt[static_cast<std::size_t>(id)] < p) {
                edges.emplace_back(labelAt[static_cast<std::size_t>(id)], p);
            }
        }
        std::sort(edges.begin(), edges.end());
        for (const auto& [label, branch] : edges) {
            if (!heads_.empty() && heads_.back() == label) {
                continue;  // sorted: the last edge of a label has its furthest branch
            }
            heads_.push_back(label);
        }
        LargeBufferVector<std::int32_t> furthest;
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
                LargeBufferVector<std::int32_t> level(heads_.size() - width + 1);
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
    LargeBufferVector<std::int32_t> heads_;
    std::vector<LargeBufferVector<std::int32_t>> table_;
};

}  // namespace

LiveRanges::LiveRanges(const AsmList& list) {
    const ListScan scanned = scan(list);
    uses_ = RegisterPositions(scanned.uses);
    last_.resize(uses_.size());
    const BackEdges loops(list, scanned);
    const auto& lastControl = scanned.lastControl;

    first_.resize(uses_.size());
    for (std::size_t id = 0; id < uses_.size(); ++id) {
        const auto positions = uses_.positions(id);
        const auto accesses = uses_.tags(id);
        const std::int32_t first = positions.front();
        std::int32_t last = positions.back();
        // Loops whose label lies after the previous access and up to this
        // one see this access first.
        std::int32_t previousAccess = -1;
        for (std::size_t k = 0; k < positions.size(); ++k) {
            const std::int32_t p = positions[k];
            if (accesses[k] == read) {
                last = std::max(last, loops.furthestBranch(previousAccess + 1, p - 1));
            } else if (accesses[k] == write) {
                // Conditional write of a value set before the loop: loops with
                // their label after `first` and before the last label or
                // branch in front of the write.
                last = std::max(last,
                                loops.furthestBranch(std::max(previousAccess, first) + 1,
                                                     lastControl[static_cast<std::size_t>(p)] - 1));
            } else {
                continue;
            }
            previousAccess = p;
        }
        first_[id] = first;
        last_[id] = last;
    }
}

}  // namespace tarvek
