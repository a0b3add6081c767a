// Node lookup and the node access record: what the node-writing and
// oscillator built-ins share. The node map of the target kind is built on
// the first lookup of a compilation; the record keeps every node the
// program touches, in order of first touch, with its number and its access
// modes, and the driver writes it into the image.

#include <algorithm>
#include <stdexcept>

#include "builtins/custom_functions.hpp"
#include "foundation/error_messages.hpp"
#include "lowering/custom_functions_exception.hpp"
#include "lowering/static_resources.hpp"
#include "nodes/node_path.hpp"

namespace tarvek {

namespace {

[[noreturn]] void notRecorded() { throw std::out_of_range("unordered_map::at: key not found"); }

CustomFunctionsValueException missingNode(const std::string& path) {
    return CustomFunctionsValueException(ErrorMessages::format(ErrorMessageT::MSG_131, path), 0);
}

}  // namespace

void CustomFunctions::initNodeMap() {
    if (!state.nodeMap) {
        state.nodeMap = buildNodeMap(config.deviceType);
    }
}

NodeMapItem CustomFunctions::lookupNode(const std::string& path) {
    initNodeMap();
    std::optional<NodeMapItem> item;
    if (state.nodeMap) {
        item = state.nodeMap->retrieve(path);
    }
    if (!item) {
        throw missingNode(path);
    }
    return std::move(*item);
}

void CustomFunctions::addNodeAccess(const NodeMapItem& node, AccessMode mode) {
    state.nodeAccessModes[node].insert(mode);
    const auto number = static_cast<unsigned>(state.nodeAccessList.size());
    if (state.nodeNumbers.emplace(node, number).second) {
        state.nodeAccessList.push_back(node);
    }
}

unsigned CustomFunctions::getNodeAddress(const NodeMapItem& node) const {
    if (const auto address = node.directAddress()) {
        return *address;
    }
    const auto found = state.nodeNumbers.find(node);
    if (found == state.nodeNumbers.end()) {
        notRecorded();
    }
    return found->second;
}

const std::set<AccessMode>& CustomFunctions::getAccessModes(const NodeMapItem& node) const {
    const auto found = state.nodeAccessModes.find(node);
    if (found == state.nodeAccessModes.end()) {
        notRecorded();
    }
    return found->second;
}

bool CustomFunctions::optionAvailable(const std::string& option) {
    const auto& installed = config.deviceOptions;
    if (std::find(installed.begin(), installed.end(), option) == installed.end()) {
        return false;
    }
    state.usedOptions.insert(option);
    return true;
}

double CustomFunctions::getSampleClock() const {
    if (staticResources) {
        // Peeked, not read: a node built-in does not make the program one
        // that needs the sample rate.
        const auto* rate = staticResources->peekVariable(constDeviceSampleRate);
        if (rate != nullptr && (rate->type == VarType::Const || rate->type == VarType::CVar)) {
            return rate->value.toDouble();
        }
    }
    return deviceConstants().sampleRate;
}

std::optional<std::string> CustomFunctions::ownNodePath(const std::string& path) const {
    const auto parts = splitDeviceNodePath(path);
    if (!parts) {
        return path;
    }
    if (!parts->device) {
        throw missingNode(path);
    }
    if (*parts->device != config.deviceIndex) {
        return std::nullopt;
    }
    return parts->relativePath;
}

std::vector<NodeAccessRecord> CustomFunctions::nodeAccessRecords() const {
    return makeNodeAccessRecords(state.nodeAccessList, state.nodeAccessModes);
}

}  // namespace tarvek
