// Load placement: where in the play tree each waveform is loaded. When the
// waveforms the core uses fit into the waveform memory at once, every
// waveform is loaded once at the program start; otherwise loads move earlier
// as far as the free memory allows (load_movement), so that loading overlaps
// the playing of earlier waveforms, and the user is warned that playback may
// have gaps. Then the start node goes behind the loads, loads go in front of
// the synchronisation nodes they follow, and the tree is handed to the play
// configuration propagation and the memory allocation.
//
// Sizes are added in 64 bits: a sum beyond the 32-bit range counts as not
// fitting instead of wrapping into a small one.

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <boost/throw_exception.hpp>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "prefetch/prefetch.hpp"

namespace tarvek {

namespace {

std::uint32_t saturated(std::uint64_t value) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

bool isGroupedTavik(const AWGCompilerConfig& config) {
    return config.deviceType == AwgDeviceType::quensa && config.deviceCount >= 2;
}

}  // namespace

std::vector<std::size_t> Prefetch::consideredDevices() const {
    std::vector<std::size_t> devices;
    if (isGroupedTavik(config_)) {
        for (std::int32_t d = 0; d < config_.deviceCount; ++d) {
            devices.push_back(static_cast<std::size_t>(d));
        }
    } else {
        devices.push_back(static_cast<std::size_t>(std::max(config_.deviceIndex, 0)));
    }
    return devices;
}

std::vector<std::shared_ptr<WaveformIR>> Prefetch::getUsedWavesForDevice(std::size_t device) const {
    if (device >= usedWavesPerDevice_.size()) {
        throw std::out_of_range("no used waveforms of device " + std::to_string(device));
    }
    std::vector<std::shared_ptr<WaveformIR>> waves;
    const auto& names = usedWavesPerDevice_[device].names();
    waves.reserve(names.size());
    for (const auto& name : names) {
        if (auto wave = wavetable_->getWaveformByName(name)) {
            waves.push_back(std::move(wave));
        }
    }
    return waves;
}

std::uint32_t Prefetch::getMemoryHighWatermark() const {
    std::uint64_t highest = 0;
    for (const std::size_t device : consideredDevices()) {
        for (const auto& wave : getUsedWavesForDevice(device)) {
            // The address within the memory wraps like the sequencer's
            // 32-bit addresses; the size is added without wrapping.
            const std::uint32_t relative = wave->globalAddress.value() - config_.memoryOffset;
            const std::uint64_t end = std::uint64_t{relative} + wave->getSizePerDevice().value();
            highest = std::max(highest, end);
        }
    }
    return saturated(highest);
}

std::uint32_t Prefetch::getRequiredMemory() const {
    std::uint64_t largest = 0;
    for (const std::size_t device : consideredDevices()) {
        std::uint64_t sum = 0;
        for (const auto& wave : getUsedWavesForDevice(device)) {
            sum += wave->getSizePerDevice().value();
        }
        largest = std::max(largest, sum);
    }
    return saturated(largest);
}

void Prefetch::placeLoads() {
    const std::uint32_t highWatermark = getMemoryHighWatermark();
    const std::uint32_t memory = deviceConstants_.waveformMemoryBytes;
    if ((config_.deviceType == AwgDeviceType::vardel_sg ||
         config_.deviceType == AwgDeviceType::vardel_qc_sg) &&
        highWatermark > memory) {
        // In kilosamples: bytes over the bytes of one sample.
        const double bytesPerSample = std::max(deviceConstants_.bitsPerSample / 8, 1);
        BOOST_THROW_EXCEPTION(RIZUZCompilerException(ErrorMessages::format(
            ErrorMessageT::MSG_51,
            static_cast<double>(highWatermark - memory) / bytesPerSample / 1000.0,
            static_cast<double>(memory) / bytesPerSample / 1000.0)));
    }

    Node::Ptr anchor = root_;
    if (config_.fifoAllocation || getRequiredMemory() <= memory) {
        loadsAtFront_ = true;
        anchor = moveLoadsToFront(root_);
    }

    if (anchor) {
        Node::NodeType startType{};
        bool hasStart = true;
        if (isGroupedTavik(config_)) {
            startType = Node::NodeType::sync_quensa;
        } else if (isIn(config_.deviceType, AwgDeviceType::quensa | AwgDeviceType::vardel_qa |
                                                AwgDeviceType::vardel_sg |
                                                AwgDeviceType::vardel_qc_sg)) {
            startType = Node::NodeType::awg_ready;
        } else {
            hasStart = false;
        }
        if (hasStart) {
            auto start = Node::make(startType, anchor->asmId, config_.deviceCount);
            if (anchor->next) {
                anchor->next->insertBefore(start);
            } else {
                Node::updateParent(anchor, nullptr, start);
            }
        }
    }

    if (!loadsAtFront_) {
        if (warningCallback_) {
            warningCallback_(
                errMsg[isGroupedTavik(config_) ? ErrorMessageT::MSG_49 : ErrorMessageT::MSG_50]);
        }
        optimize(root_);
    }
    optimizeSync(root_);

    if (!root_) {
        return;
    }
    root_->currentCwvf = root_->config;
    optimizeCwvf(root_);
    computeIncomingCwvf(root_, root_->config);
    allocate(root_, cache_);
    placed_ = true;
}

Node::Ptr Prefetch::moveLoadsToFront(const Node::Ptr& start) {
    if (!start || !start->next) {
        return start;
    }
    const auto device = static_cast<std::size_t>(std::max(config_.deviceIndex, 0));

    // One load per loaded waveform, one behind the other after start.
    std::unordered_map<std::string, Node::Ptr> loadOf;
    Node::Ptr last = start;
    for (const auto& wave : getUsedWavesForDevice(device)) {
        if (!wave->used) {
            continue;
        }
        auto load = Node::make(Node::NodeType::load, last->asmId, config_.deviceCount);
        if (device < load->wavesPerDev.size()) {
            load->wavesPerDev.set(device, wave->name);
        }
        load->deviceIndex = static_cast<std::int32_t>(device);
        PrefetcherNodeState& record = state(load);
        if (config_.fifoAllocation) {
            record.addressReg = newRegister_();
            record.allocatedFlag = wave->preloaded;
        } else {
            record.cacheAddressReg = newRegister_();
        }
        last->next->insertBefore(load);
        loadOf.emplace(wave->name, load);
        last = load;
    }
    if (loadOf.empty()) {
        return start;
    }

    // Every other load of those waveforms hands its plays over and leaves.
    // One walk serves every waveform: taking a load out of the tree does not
    // change the order in which the walk meets the others.
    std::vector<Node::Ptr> stack{last->next};
    while (!stack.empty()) {
        const Node::Ptr node = std::move(stack.back());
        stack.pop_back();
        if (!node) {
            continue;
        }
        if (node->type == Node::NodeType::load && node->deviceIndex >= 0) {
            const auto name = node->waveAtCurrentDeviceIndex();
            const auto found = name ? loadOf.find(*name) : loadOf.end();
            if (found != loadOf.end()) {
                const Node::Ptr& front = found->second;
                const AsmRegister reg = loadRegister(*front);
                front->play.insert(front->play.end(), node->play.begin(), node->play.end());
                for (const auto& entry : node->play) {
                    if (const Node::Ptr play = entry.lock()) {
                        play->loadNode = front;
                        PrefetcherNodeState& record = state(play);
                        (config_.fifoAllocation ? record.addressReg : record.cacheAddressReg) = reg;
                    }
                }
                Node::updateParent(node->parent.lock(), node, node->next);
            }
        }
        // The load keeps its successor, so the walk goes on behind it.
        if (node->next) {
            stack.push_back(node->next);
        }
        for (const auto& alternative : node->branches) {
            if (alternative) {
                stack.push_back(alternative);
            }
        }
        if (node->loop) {
            stack.push_back(node->loop);
        }
    }
    return last;
}

void Prefetch::optimizeSync(const Node::Ptr& start) {
    Node::Ptr lastSync;
    std::vector<Node::Ptr> stack{start};
    while (!stack.empty()) {
        const Node::Ptr node = std::move(stack.back());
        stack.pop_back();
        if (!node) {
            continue;
        }
        if (node->next) {
            stack.push_back(node->next);
        }
        for (const auto& alternative : node->branches) {
            if (alternative) {
                stack.push_back(alternative);
            }
        }
        if (node->loop) {
            stack.push_back(node->loop);
        }
        if (node->type == Node::NodeType::sync_baltor) {
            lastSync = node;
        } else if (node->type == Node::NodeType::load && lastSync &&
                   node->parent.lock() == lastSync) {
            // The load goes in front of the sync; the sync stays the one to
            // pass for the loads behind it.
            Node::swap(lastSync, node);
        } else {
            // Also a load the walk reaches after the sync without following
            // it directly (the sync ends a loop body, the load follows the
            // loop): it stays where it is.
            lastSync.reset();
        }
    }
}

}  // namespace tarvek
