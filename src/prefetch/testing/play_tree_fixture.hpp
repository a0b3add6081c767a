#pragma once

// Play trees built by hand for the planner's tests and benchmarks: waveforms
// in a front-end table, placeholders with their play nodes from the
// instruction builders, nodes linked into sequences, loops and branches with
// their parent links, and a planner over the back-end table made from it.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "asm/asm_commands.hpp"
#include "compilation/awg_compiler_config.hpp"
#include "device/device_constants.hpp"
#include "prefetch/prefetch.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "waveform/table/wavetable_ir.hpp"

namespace tarvek::testing {

class PlayTree {
  public:
    explicit PlayTree(AwgDeviceType kind = AwgDeviceType::quensa, std::int32_t devices = 1,
                      bool fifoAllocation = false)
        : constants(getDeviceConstants(kind)) {
        AsmList::Asm::createUniqueID(true);  // entry ids from 0: the root is 0
        config.deviceType = kind;
        config.deviceCount = devices;
        config.fifoAllocation = fifoAllocation;
        front = std::make_shared<WavetableFront>(constants, Address32{0}, 0,
                                                 boost::filesystem::path{});
        cmds = std::make_shared<AsmCommands>(config, front, [](const std::string&) {});
        cmds->scratchRegister = [this] { return nextRegister++; };
        root = add(cmds->asmLoadPlaceholder());
    }

    // A generated waveform of `length` samples per channel.
    void wave(const std::string& name, std::size_t length, std::uint16_t channels = 1) {
        waves[name] =
            front->newWaveform(name, Signal(std::vector<double>(length * channels, 0.5), channels),
                               "gen", {});
    }

    // A play of the named waveform on the configured device (an empty name
    // plays nothing on it).
    Node::Ptr play(const std::string& name, std::int32_t length = 0,
                   AsmRegister index = AsmRegister(-1)) {
        std::vector<std::shared_ptr<WaveformFront>> perDevice(
            static_cast<std::size_t>(config.deviceCount));
        perDevice[static_cast<std::size_t>(config.deviceIndex)] = waveNamed(name);
        return playOn(perDevice, length, index);
    }
    // A play of one waveform per device (empty names for none).
    Node::Ptr playOn(const std::vector<std::string>& names) {
        std::vector<std::shared_ptr<WaveformFront>> perDevice;
        for (const auto& name : names) {
            perDevice.push_back(waveNamed(name));
        }
        return playOn(perDevice, 0, AsmRegister(-1));
    }
    // A play that only takes time.
    Node::Ptr dummy(std::int32_t length) {
        return add(cmds->asmPlay({}, 0, false, false, false, 0, 0, false, AsmRegister(-1), length,
                                 AsmRegister(-1), 0));
    }
    Node::Ptr table(const std::string& name, std::int32_t tableIndex) {
        return add(cmds->asmTable(tableIndex, waveNamed(name), config.deviceIndex, false, false,
                                  0, 0, false, AsmRegister(-1), 0));
    }
    Node::Ptr lock(const std::string& name) {
        return add(cmds->asmLockPlaceholder(waveNamed(name), config.deviceIndex));
    }
    Node::Ptr unlock(const std::string& name) {
        return add(cmds->asmUnlockPlaceholder(waveNamed(name), config.deviceIndex));
    }
    Node::Ptr setvar(std::int32_t reg) { return add(cmds->asmSetVarPlaceholder(AsmRegister(reg))); }
    Node::Ptr rate(std::int32_t rate) { return add(cmds->asmRate(rate)); }
    Node::Ptr setprecomp(std::uint32_t flags) { return add(cmds->asmSetPrecompFlags(flags)); }
    Node::Ptr sync() { return add(cmds->asmSyncPlaceholderBaltor()); }
    // A load of the named waveform that serves no play (as a built-in that
    // fixes a waveform's index makes one).
    Node::Ptr load(const std::string& name) {
        AsmList::Asm entry = cmds->asmLoadPlaceholder();
        const auto wave = waveNamed(name);
        wave->load = true;
        entry.node->wavesPerDev.set(static_cast<std::size_t>(config.deviceIndex), name);
        entry.node->deviceIndex = config.deviceIndex;
        return add(std::move(entry));
    }

    // Nodes linked by `next`; the first, or empty for none.
    static Node::Ptr seq(const std::vector<Node::Ptr>& nodes) {
        Node::Ptr first;
        Node::Ptr previous;
        for (const auto& node : nodes) {
            if (previous) {
                previous->next = node;
                node->parent = previous;
            } else {
                first = node;
            }
            previous = node;
        }
        return first;
    }
    Node::Ptr loop(Node::Ptr body) {
        Node::Ptr node = add(cmds->asmLoopNode());
        node->loop = body;
        if (body) {
            body->parent = node;
        }
        return node;
    }
    // Alternatives may be empty (an if without else).
    Node::Ptr branch(std::initializer_list<Node::Ptr> alternatives) {
        Node::Ptr node = add(cmds->asmBranchNode());
        for (const auto& alternative : alternatives) {
            node->branches.push_back(alternative);
            if (alternative) {
                alternative->parent = node;
            }
        }
        return node;
    }
    // The program: the root followed by the nodes.
    void body(const std::vector<Node::Ptr>& nodes) {
        root->next = seq(nodes);
        if (root->next) {
            root->next->parent = root;
        }
    }

    // The planner over a back-end table made from the front-end table now.
    Prefetch& planner() {
        ir = std::make_shared<WavetableIR>(*front, constants, Address32{0}, 0,
                                           boost::filesystem::path{},
                                           std::weak_ptr<CancelCallback>{});
        prefetch = std::make_unique<Prefetch>(
            config, constants, cmds, root, ir, [this](const std::string& w) { warnings.push_back(w); },
            std::weak_ptr<CancelCallback>{}, [this] { return AsmRegister(nextRegister++); },
            [this](const std::string& prefix) { return prefix + std::to_string(nextLabel++); });
        return *prefetch;
    }
    // The back-end table laid out as the back end does it after preparation:
    // the compiled device's used waveforms, their indices, sizes and
    // addresses.
    void layOut() {
        ir->setUsedWaveforms(prefetch->getUsedWavesForDevice(
            static_cast<std::size_t>(config.deviceIndex)));
        ir->assignWaveIndexImplicit();
        ir->alignWaveformSizes();
        ir->assignWaveformAllocationSizes();
        if (config.fifoPlayMode) {
            prefetch->determineFixedWaves();
        }
        ir->updateWaveforms(config.fifoPlayMode && config.fifoAllocation,
                            constants.mappedWaveformPlacement);
    }
    // The planner from preparation to placement.
    Prefetch& place() {
        Prefetch& planner = this->planner();
        planner.preparePlays();
        layOut();
        planner.placeLoads();
        return planner;
    }
    std::shared_ptr<WaveformIR> irWave(const std::string& name) const {
        return ir->getWaveformByName(name);
    }

    // The tree after the root, compact: kinds with their waveform in
    // parentheses, "loop{...}", "branch{...|...}".
    std::string shape() const { return shapeOf(root->next); }
    static std::string shapeOf(const Node::Ptr& first) {
        std::string text;
        for (Node* node = first.get(); node != nullptr; node = node->next.get()) {
            if (!text.empty()) {
                text += ' ';
            }
            text += Node::type2str(node->type);
            if (node->deviceIndex >= 0 &&
                static_cast<std::size_t>(node->deviceIndex) < node->wavesPerDev.size()) {
                if (const auto& name = node->wavesPerDev[static_cast<std::size_t>(node->deviceIndex)]) {
                    text += '(' + *name + ')';
                }
            }
            if (node->type == Node::NodeType::loop) {
                text += '{' + shapeOf(node->loop) + '}';
            } else if (node->type == Node::NodeType::branch) {
                text += '{';
                for (std::size_t i = 0; i < node->branches.size(); ++i) {
                    text += (i == 0 ? "" : "|") + shapeOf(node->branches[i]);
                }
                text += '}';
            }
        }
        return text;
    }

    // The first node whose parent link does not name the node holding it;
    // empty when every link is right.
    std::string brokenParentLink() const {
        std::string broken;
        Node::walk(root, [&](Node& node) {
            const auto check = [&](const Node::Ptr& child) {
                if (child && broken.empty() && child->parent.lock().get() != &node) {
                    broken = child->toString();
                }
            };
            check(node.next);
            check(node.loop);
            for (const auto& alternative : node.branches) {
                check(alternative);
            }
        });
        return broken;
    }

    DeviceConstants constants;
    AWGCompilerConfig config;
    std::shared_ptr<WavetableFront> front;
    std::shared_ptr<AsmCommands> cmds;
    AsmList program;
    Node::Ptr root;
    std::map<std::string, std::shared_ptr<WaveformFront>> waves;
    std::shared_ptr<WavetableIR> ir;
    std::unique_ptr<Prefetch> prefetch;
    std::vector<std::string> warnings;
    std::int32_t nextRegister = 100;
    std::int32_t nextLabel = 0;

  private:
    Node::Ptr add(AsmList::Asm entry) {
        Node::Ptr node = entry.node;
        program.push_back(std::move(entry));
        return node;
    }
    std::shared_ptr<WaveformFront> waveNamed(const std::string& name) {
        if (name.empty()) {
            return nullptr;
        }
        if (!waves.count(name)) {
            wave(name, 64);
        }
        return waves.at(name);
    }
    Node::Ptr playOn(const std::vector<std::shared_ptr<WaveformFront>>& perDevice,
                     std::int32_t length, AsmRegister index) {
        return add(cmds->asmPlay(perDevice, config.deviceIndex, false, false, false, 0, 0, false,
                                 index, length, AsmRegister(-1), 0));
    }
};

}  // namespace tarvek::testing
