#include "backend/live_ranges.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

#include "backend/control_flow.hpp"
#include "backend/list_vocabulary.hpp"
#include "foundation/compiler_limits.hpp"

namespace tarvek {
namespace {

// How an instruction uses a register of one of its slots.
enum Access : std::uint8_t { other = 0, read = 1, write = 2 };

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

// Whether a register first accessed inside a loop may read, on some path
// through the list, a value it held before its first access: a value of an
// earlier round of the loop. Its first access is a read, or a read follows a
// join (a label) that a path from before the first access reaches without a
// write of it. Forward branches are followed; a branch back to a loop's label
// carries at least what the label saw, since every round passes the label.
// Each step counts against `budget`; once it is spent the answer is yes.
class EarlierRoundReads {
  public:
    EarlierRoundReads(const AsmList& list, const ListControlFlow& flow, std::uint64_t budget)
        : list_(list),
          flow_(flow),
          budget_(budget),
          seen_(flow.labels().size(), 0),
          written_(flow.labels().size(), 0) {}

    bool operator()(std::span<const std::int32_t> positions,
                    std::span<const std::uint8_t> accesses, std::uint32_t stamp) {
        // Uses that neither read nor write the register do not count.
        std::size_t k = 0;
        while (k < accesses.size() && accesses[k] == other) {
            ++k;
        }
        if (k == accesses.size()) {
            return false;
        }
        if (accesses[k] != write) {
            return true;
        }
        const std::int32_t first = positions[k];
        const std::int32_t end = positions.back();
        ++k;
        const auto& labels = flow_.labels();
        const auto& branches = flow_.branches();
        auto l = static_cast<std::size_t>(
            std::upper_bound(labels.begin(), labels.end(), first) - labels.begin());
        if (l == labels.size() || labels[l] > end) {
            return false;  // one straight run from the write: every read follows it
        }
        auto b = static_cast<std::size_t>(
            std::lower_bound(branches.begin(), branches.end(), first) - branches.begin());
        bool written = true;
        bool reachable = true;
        constexpr std::int32_t kPast = std::numeric_limits<std::int32_t>::max();
        for (;;) {
            if (budget_ == 0) {
                return true;
            }
            --budget_;
            const std::int32_t use = k < positions.size() ? positions[k] : kPast;
            const std::int32_t label = l < labels.size() ? labels[l] : kPast;
            const std::int32_t branch = b < branches.size() ? branches[b] : kPast;
            const std::int32_t next = std::min({use, label, branch});
            if (next > end) {
                return false;
            }
            if (label == next) {
                bool joined = reachable ? written : true;
                if (flow_.firstForwardSource(l) < first) {
                    joined = false;
                }
                if (seen_[l] == stamp) {
                    joined = joined && written_[l] != 0;
                }
                written = joined;
                reachable = true;
                ++l;
                continue;
            }
            if (use == next) {
                if (reachable && accesses[k] == read && !written) {
                    return true;
                }
                written = written || accesses[k] == write;
                ++k;
            }
            if (branch == next) {
                const std::int32_t target = flow_.targetOf(b);
                if (target >= 0 && labels[static_cast<std::size_t>(target)] > branch &&
                    reachable) {
                    const auto t = static_cast<std::size_t>(target);
                    written_[t] = static_cast<char>(seen_[t] == stamp ? (written_[t] && written)
                                                                      : written);
                    seen_[t] = stamp;
                }
                const auto& in = list_[static_cast<std::size_t>(branch)].instruction;
                if (in.command == Assembler::JMP ||
                    (in.command == Assembler::BRZ && in.source == AsmRegister(0))) {
                    reachable = false;
                }
                ++b;
            }
        }
    }

  private:
    const AsmList& list_;
    const ListControlFlow& flow_;
    std::uint64_t budget_;
    LargeBufferVector<std::uint32_t> seen_;
    LargeBufferVector<char> written_;
};

}  // namespace

LiveRanges::LiveRanges(const AsmList& list) {
    // The loops first: their table of label names goes before the uses are
    // gathered.
    const ListControlFlow loops(list);
    uses_ = registerUses(list);
    last_.resize(uses_.size());
    first_.resize(uses_.size());
    EarlierRoundReads earlierRound(list, loops, kLiveRangeWalkSteps * (list.size() + 1));
    for (std::size_t id = 0; id < uses_.size(); ++id) {
        const auto positions = uses_.positions(id);
        const auto accesses = uses_.tags(id);
        std::int32_t first = positions.front();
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
                                                     loops.lastControlBefore(p) - 1));
            } else {
                continue;
            }
            previousAccess = p;
        }
        // A register first accessed inside a loop that may read a value of an
        // earlier round holds it around the loop: from the label of the
        // outermost loop around its first access to that loop's end.
        if (loops.furthestBranch(0, first - 1) >= first &&
            earlierRound(positions, accesses, static_cast<std::uint32_t>(id + 1))) {
            if (const auto around = loops.outermostLoopAround(first)) {
                first = std::min(first, around->first);
                last = std::max(last, around->second);
            }
        }
        first_[id] = first;
        last_[id] = last;
    }
}

}  // namespace tarvek
