#include "backend/live_ranges.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "backend/list_names.hpp"
#include "backend/list_vocabulary.hpp"

namespace tarvek {
namespace {

// How an instruction uses a register of one of its slots.
enum Access : std::uint8_t { other = 0, read = 1, write = 2 };

// The label and branch positions of the list, ascending.
struct ControlPositions {
    LargeBufferVector<std::int32_t> labels;
    LargeBufferVector<std::int32_t> branches;
};

ControlPositions controlPositions(const AsmList& list) {
    std::size_t labels = 0;
    std::size_t branches = 0;
    for (const auto& entry : list) {
        labels += listing::isLabel(entry.instruction.command) ? 1 : 0;
        branches += listing::isBranch(entry.instruction.command) ? 1 : 0;
    }
    ControlPositions result;
    result.labels.reserve(labels);
    result.branches.reserve(branches);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto command = list[i].instruction.command;
        if (listing::isLabel(command)) {
            result.labels.push_back(static_cast<std::int32_t>(i));
        } else if (listing::isBranch(command)) {
            result.branches.push_back(static_cast<std::int32_t>(i));
        }
    }
    return result;
}

// The largest of `sorted` below `position`, or -1.
std::int32_t lastBefore(const LargeBufferVector<std::int32_t>& sorted, std::int32_t position) {
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), position);
    return it == sorted.begin() ? -1 : *std::prev(it);
}

// Each register once per instruction: destination, then source, then third,
// tagged with its access (an operand read and written counts as read).
RegisterPositions registerUses(const AsmList& list) {
    return RegisterPositions::collect(
        [&](const auto& emit) {
            for (std::size_t i = 0; i < list.size(); ++i) {
                const auto& in = list[i].instruction;
                if (!listing::isInstruction(in.command)) {
                    continue;
                }
                const auto position = static_cast<std::int32_t>(i);
                const unsigned use = Assembler::getCmdType(in.command);
                const bool readsSource = use == 1 || use == 3 || use == 7;
                const bool readsThird = use == 1 || use == 7;
                const bool writesDestination = use == 2 || use == 3 || use == 7;
                const bool writesThird = use == 7;
                const auto access = [&](const AsmRegister& reg) -> std::uint8_t {
                    if ((readsSource && in.source == reg) || (readsThird && in.third == reg)) {
                        return read;
                    }
                    if ((writesDestination && in.destination == reg) ||
                        (writesThird && in.third == reg)) {
                        return write;
                    }
                    return other;
                };
                if (listing::isVirtual(in.destination)) {
                    emit(in.destination.index, position, access(in.destination));
                }
                if (listing::isVirtual(in.source) && in.source != in.destination) {
                    emit(in.source.index, position, access(in.source));
                }
                if (listing::isVirtual(in.third) && in.third != in.source &&
                    in.third != in.destination) {
                    emit(in.third.index, position, access(in.third));
                }
            }
        },
        true);
}

// The loops of the list: for each label that a later branch jumps back to,
// the furthest such branch; with range-maximum queries over label positions.
class BackEdges {
  public:
    BackEdges(const AsmList& list, const ControlPositions& controls) {
        // Labels and branches in list order: a branch back to a label finds
        // its name in the table already, and a branch forward finds nothing
        // there, so no label text is read for it. A name on two labels means
        // the later one, so a branch counts once every label is in: when the
        // last label of its name stands before it.
        ListNames names(list, controls.labels.size());
        const auto addLabel = [&names](std::int32_t p) {
            names.setPosition(names.add(static_cast<std::size_t>(p)), static_cast<std::size_t>(p));
        };
        const auto& labels = controls.labels;
        std::size_t nextLabel = 0;
        LargeBufferVector<std::pair<std::int32_t, std::int32_t>> found;  // (name id, branch)
        for (const std::int32_t p : controls.branches) {
            for (; nextLabel < labels.size() && labels[nextLabel] < p; ++nextLabel) {
                addLabel(labels[nextLabel]);
            }
            const auto& target = list[static_cast<std::size_t>(p)].instruction.label;
            if (target.empty()) {
                continue;
            }
            const std::int32_t id = names.find(target);
            if (id != ListNames::none) {
                found.emplace_back(id, p);
            }
        }
        for (; nextLabel < labels.size(); ++nextLabel) {
            addLabel(labels[nextLabel]);
        }
        LargeBufferVector<std::pair<std::int32_t, std::int32_t>> edges;
        edges.reserve(found.size());
        for (const auto& [id, p] : found) {
            if (names.position(id) < p) {
                edges.emplace_back(names.position(id), p);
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
    // The loops first: their table of label names goes before the uses are
    // gathered.
    const ControlPositions controls = controlPositions(list);
    const BackEdges loops(list, controls);
    uses_ = registerUses(list);
    last_.resize(uses_.size());
    // The last label or branch before a position.
    const auto lastControl = [&](std::int32_t position) {
        return std::max(lastBefore(controls.labels, position),
                        lastBefore(controls.branches, position));
    };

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
                                                     lastControl(p) - 1));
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
