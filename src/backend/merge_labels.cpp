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

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "backend/asm_optimize.hpp"
#include "backend/list_vocabulary.hpp"
#include "foundation/large_buffer_allocator.hpp"
#include "foundation/name_ids.hpp"

namespace tarvek {

void AsmOptimize::mergeLabels() {
    // The renamings of the runs in order: (kept name, merged name).
    LargeBufferVector<std::pair<std::string, std::string>> renamings;
    const std::size_t size = asmList.size();
    for (std::size_t i = 0; i < size; ++i) {
        if (!listing::isLabel(asmList[i].instruction.command)) {
            continue;
        }
        const std::string& kept = asmList[i].instruction.label;
        std::size_t j = i + 1;
        for (; j < size && listing::isLabel(asmList[j].instruction.command); ++j) {
            auto& merged = asmList[j].instruction;
            if (merged.label != kept) {
                renamings.emplace_back(kept, merged.label.str());
            }
            listing::empty(asmList[j]);
            merged.label.clear();
        }
        i = j - 1;
    }
    if (renamings.empty()) {
        return;
    }

    // Every name the renamings touch gets an id; `carriers[id]` lists the
    // ids of the names whose branches now carry name `id`.
    NameIds names(renamings.size() * 2);
    LargeBufferVector<LargeBufferVector<std::int32_t>> carriers;
    const auto idOf = [&](const std::string& name) {
        const std::int32_t id = names.add(name);
        if (static_cast<std::size_t>(id) == carriers.size()) {
            carriers.push_back(LargeBufferVector<std::int32_t>{id});
        }
        return id;
    };
    for (const auto& [kept, merged] : renamings) {
        const std::int32_t to = idOf(kept);
        const std::int32_t from = idOf(merged);
        auto& moved = carriers[static_cast<std::size_t>(from)];
        auto& target = carriers[static_cast<std::size_t>(to)];
        target.insert(target.end(), moved.begin(), moved.end());
        moved.clear();
    }
    // The final name of each touched name, by id.
    LargeBufferVector<const std::string*> finalName(carriers.size(), nullptr);
    LargeBufferVector<const std::string*> nameOf(carriers.size(), nullptr);
    for (const auto& [kept, merged] : renamings) {
        nameOf[static_cast<std::size_t>(names.find(kept))] = &kept;
        nameOf[static_cast<std::size_t>(names.find(merged))] = &merged;
    }
    for (std::size_t carried = 0; carried < carriers.size(); ++carried) {
        for (const std::int32_t original : carriers[carried]) {
            if (static_cast<std::size_t>(original) != carried) {
                finalName[static_cast<std::size_t>(original)] = nameOf[carried];
            }
        }
    }
    for (auto& entry : asmList) {
        auto& instruction = entry.instruction;
        if (!listing::isBranch(instruction.command)) {
            continue;
        }
        const std::int32_t id = names.find(instruction.label);
        if (id != NameIds::none && finalName[static_cast<std::size_t>(id)] != nullptr) {
            instruction.label = *finalName[static_cast<std::size_t>(id)];
        }
    }
}

}  // namespace tarvek
