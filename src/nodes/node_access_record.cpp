/*
 * Joins a list of nodes with a table of their access modes into plain records, keeping the list's
 * order and repeats. The lookup goes by type, fast address and location, so items equal in these
 * share one set of modes.
 */
#include "nodes/node_access_record.hpp"

#include <stdexcept>

namespace tarvek {

std::vector<NodeAccessRecord> makeNodeAccessRecords(const std::vector<NodeMapItem>& list,
                                                    const NodeAccessModes& modes) {
    std::vector<NodeAccessRecord> records;
    records.reserve(list.size());
    for (const NodeMapItem& item : list) {
        const auto found = modes.find(item);
        if (found == modes.end()) {
            // One node without modes discards the records built so far.
            throw std::out_of_range("unordered_map::at: key not found");
        }
        NodeAccessRecord record;
        record.json = item.toJson();
        record.address = item.directAddress();
        record.size = item.size();
        for (const AccessMode mode : found->second) {
            record.modes.push_back(toString(mode));
        }
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace tarvek
