// Adjacent labels. A run of labels directly after one another becomes its
// first label: every branch naming a later label of the run names the first
// one instead, and the later labels become empty entries with empty names.
// Any entry between two labels, an empty one included, ends the run.
//
// The runs are taken in list order and each renaming applies to the names the
// branches carry at that moment, so a name that labels two places follows
// every renaming it meets. The renamings are first worked out on the names
// alone; then one pass over the branches gives each its final name. A list
// without runs of differently named labels is left without hashing a name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "backend/asm_optimize.hpp"
#include "backend/list_names.hpp"
#include "backend/list_vocabulary.hpp"
#include "foundation/large_buffer_allocator.hpp"

namespace tarvek {

void AsmOptimize::mergeLabels() {
    // The renamings of the runs in order, as the positions of the kept label
    // and the merged one. A renamed label is emptied at once but keeps its
    // name until the branches have their final names: the table of names
    // below reads them from the list.
    LargeBufferVector<std::pair<std::int32_t, std::int32_t>> renamings;
    const std::size_t size = asmList.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (!listing::isLabel(asmList[i].instruction.command)) {
            continue;
        }
        const std::string& kept = asmList[i].instruction.label;
        std::size_t j = i + 1;
        for (; j < size && listing::isLabel(asmList[j].instruction.command); ++j) {
            auto& merged = asmList[j].instruction;
            listing::empty(asmList[j]);
            if (merged.label != kept) {
                renamings.emplace_back(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
            } else {
                merged.label.clear();
            }
        }
        i = j - 1;
    }
    if (renamings.empty()) {
        return;
    }

    // Every name the renamings touch gets an id. The ids of the names whose
    // branches now carry name `id` form a chain from head[id] through
    // next[] to tail[id] (none when empty); a renaming moves the merged
    // name's chain to the end of the kept name's.
    ListNames names(asmList, renamings.size() * 2);
    LargeBufferVector<std::int32_t> head;
    LargeBufferVector<std::int32_t> tail;
    LargeBufferVector<std::int32_t> next;
    for (auto* table : {&head, &tail, &next}) {
        table->reserve(renamings.size() * 2);
    }
    const auto idOf = [&](std::int32_t position) {
        const std::int32_t id = names.add(static_cast<std::size_t>(position));
        if (static_cast<std::size_t>(id) == head.size()) {
            head.push_back(id);
            tail.push_back(id);
            next.push_back(ListNames::none);
        }
        return static_cast<std::size_t>(id);
    };
    for (const auto& [kept, merged] : renamings) {
        const std::size_t to = idOf(kept);
        const std::size_t from = idOf(merged);
        if (head[from] == ListNames::none) {
            continue;
        }
        if (head[to] == ListNames::none) {
            head[to] = head[from];
        } else {
            next[static_cast<std::size_t>(tail[to])] = head[from];
        }
        tail[to] = tail[from];
        head[from] = ListNames::none;
        tail[from] = ListNames::none;
    }
    // The final name of each touched name, by id, as the position of a label
    // carrying it; none for a name that stays.
    LargeBufferVector<std::int32_t> finalName(head.size(), ListNames::none);
    for (std::size_t carried = 0; carried < head.size(); ++carried) {
        for (std::int32_t original = head[carried]; original != ListNames::none;
             original = next[static_cast<std::size_t>(original)]) {
            if (static_cast<std::size_t>(original) != carried) {
                finalName[static_cast<std::size_t>(original)] =
                    names.position(static_cast<std::int32_t>(carried));
            }
        }
    }
    for (auto& entry : asmList) {
        auto& instruction = entry.instruction;
        if (!listing::isBranch(instruction.command)) {
            continue;
        }
        const std::int32_t id = names.find(instruction.label);
        if (id != ListNames::none && finalName[static_cast<std::size_t>(id)] != ListNames::none) {
            instruction.label =
                asmList[static_cast<std::size_t>(finalName[static_cast<std::size_t>(id)])]
                    .instruction.label.str();
        }
    }
    for (const auto& renaming : renamings) {
        asmList[static_cast<std::size_t>(renaming.second)].instruction.label.clear();
    }
}

}  // namespace tarvek
