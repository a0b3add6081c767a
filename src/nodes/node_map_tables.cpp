/*
 * Expands compact table rows into the full set of paths of a node map. Each "{}" in a pattern
 * stands for a running number; the same numbers that fill the path also yield the register address
 * or the symbolic indices, and the fast address where a row has one. Both entry points add to the
 * caller's map, so several tables can be poured into one.
 */
#include "nodes/node_map_tables.hpp"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarvek::node_tables {

namespace {

constexpr std::string_view kHole = "{}";

int holes(std::string_view pattern) {
    int count = 0;
    for (auto at = pattern.find(kHole); at != std::string_view::npos;
         at = pattern.find(kHole, at + kHole.size())) {
        ++count;
    }
    return count;
}

// `pattern` with its holes filled by `numbers` in order.
std::string expand(std::string_view pattern, std::span<const int> numbers) {
    std::string path;
    std::size_t next = 0;
    for (const int number : numbers) {
        // Needs a hole for each number, which the callers ensure by counting first. "oscs/{}/freq"
        // with 3 gives "oscs/3/freq"; without numbers the pattern is copied as it is.
        const auto at = pattern.find(kHole, next);
        path.append(pattern.substr(next, at - next));
        path += std::to_string(number);
        next = at + kHole.size();
    }
    path.append(pattern.substr(next));
    return path;
}

void add(NodeMap::Entries& entries, std::string path, NodeMapItem item) {
    // A path added twice keeps the later item, so the order of rows and tables matters.
    entries.insert_or_assign(std::move(path), std::move(item));
}

}  // namespace

void addDirect(NodeMap::Entries& entries, std::span<const DirectGroup> groups) {
    for (const DirectGroup& group : groups) {
        const bool numbered = holes(group.prefix) == 1;
        // Without a number, repeated instances would all land on one path and overwrite each
        // other.
        if (!numbered && group.count != 1) {
            throw std::logic_error(std::string("node group without number: ") + group.prefix);
        }
        for (int n = 0; n < group.count; ++n) {
            const int instance[] = {n};
            const std::string prefix =
                expand(group.prefix, numbered ? std::span<const int>(instance) : std::span<const int>());
            const std::uint32_t base = group.base + group.stride * static_cast<std::uint32_t>(n);
            for (const DirectLeaf& leaf : group.leaves) {
                const bool inner = holes(leaf.path) == 1;
                for (int m = 0; m < leaf.count; ++m) {
                    const int index[] = {m};
                    std::optional<std::uint32_t> fast;
                    if (leaf.fastBase) {
                        // Depends on the group's number n alone, so all m of a leaf share one fast
                        // address.
                        fast = *leaf.fastBase + leaf.fastStep * static_cast<std::uint32_t>(n);
                    }
                    // With base 0x100, stride 0x10, offset 4 and step 1, n = 2 and m = 3 give
                    // 0x120 + 4 + 3 = 0x127.
                    const std::uint32_t address =
                        base + leaf.offset + leaf.step * static_cast<std::uint32_t>(m);
                    add(entries,
                        prefix + expand(leaf.path, inner ? std::span<const int>(index)
                                                         : std::span<const int>()),
                        NodeMapItem(std::make_unique<DirectAddrNodeMapData>(address), leaf.type,
                                    fast));
                }
            }
        }
    }
}

void addSymbolic(NodeMap::Entries& entries, std::span<const SymbolicRow> rows) {
    for (const SymbolicRow& row : rows) {
        const int depth = holes(row.path);
        // Each hole needs its own count, or the carry loop below would read past the end of
        // counts.
        if (depth > static_cast<int>(row.counts.size())) {
            throw std::logic_error(std::string("node row with too many numbers: ") + row.path);
        }
        std::vector<int> numbers(static_cast<std::size_t>(depth), 0);
        // Every combination, the last number running fastest.
        for (bool more = true; more;) {
            std::vector<std::int32_t> index(numbers.begin(), numbers.end());
            // Goes into the index but not into the path: number 2 with extra index 7 gives [2, 7].
            if (row.extraIndex) {
                index.push_back(*row.extraIndex);
            }
            std::optional<std::uint32_t> fast;
            if (row.fastBase) {
                const auto first = static_cast<std::uint32_t>(depth > 0 ? numbers[0] : 0);
                // By parity, first numbers 0, 1, 2, 3 take steps 0, 1, 0, 1, so even ones share
                // one address and odd ones another.
                fast = *row.fastBase + row.fastStep * (row.fastByParity ? first % 2 : first);
            }
            add(entries, expand(row.path, numbers),
                NodeMapItem(std::make_unique<VirtAddrNodeMapData>(row.name, std::move(index)),
                            row.type, fast));
            // Counts up like an odometer: counts 2 and 3 give 00, 01, 02, 10, 11, 12. A digit at
            // its count returns to 0 and carries left; a carry out of the first digit ends the
            // row. A path without holes skips the loop and gives one entry.
            more = false;
            for (int d = depth - 1; d >= 0; --d) {
                auto& digit = numbers[static_cast<std::size_t>(d)];
                if (++digit < row.counts[static_cast<std::size_t>(d)]) {
                    more = true;
                    break;
                }
                digit = 0;
            }
        }
    }
}

}  // namespace tarvek::node_tables
