// The planner object, its per-node records and the load operations that the
// planning steps share: making a load for a play, linking plays to loads and
// merging two loads of the same waveform.

#include "prefetch/prefetch.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <boost/throw_exception.hpp>

#include "foundation/compiler_limits.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"

namespace tarvek {

// config and deviceConstants are kept by reference and must outlive the planner. Construct it on
// the thread that plans, because the stack bound is taken from the constructing thread. A negative
// device count gives no per-device lists instead of wrapping to a huge size.
Prefetch::Prefetch(const AWGCompilerConfig& config, const DeviceConstants& deviceConstants,
                   std::shared_ptr<AsmCommands> asmCommands, Node::Ptr root,
                   std::shared_ptr<WavetableIR> wavetable, const WarningCallback& warningCallback,
                   std::weak_ptr<CancelCallback> cancelCallback, RegisterSource newRegister,
                   LabelSource newLabel)
    : config_(config),
      deviceConstants_(deviceConstants),
      root_(std::move(root)),
      asmCommands_(std::move(asmCommands)),
      cache_(std::make_shared<Cache>(Address32{deviceConstants.waveformMemoryBytes},
                                     deviceConstants.cachePageSize, config.fifoAllocation)),
      usedWavesPerDevice_(static_cast<std::size_t>(std::max(config.deviceCount, 0))),
      wavetable_(std::move(wavetable)),
      warningCallback_(warningCallback),
      cancelCallback_(std::move(cancelCallback)),
      newRegister_(std::move(newRegister)),
      newLabel_(std::move(newLabel)),
      stack_(StackBound::ofCurrentThread()) {
    // The root's record is made at once, since a record made later would start with freeCache 0.
    if (root_) {
        state(root_).freeCache = cache_->getSize().value();
    }
}

void Prefetch::preparePlays() {
    // Records go to loads and the nodes they serve, and every play or table
    // entry gets a load: room for those up front spares the records' table
    // its regrowth, and a tree without them takes none.
    std::size_t records = 1;
    bool loadsOrPlays = false;
    Node::walk(root_, [&](Node& node) {
        if (!keepsRecord(node)) {
            return;
        }
        // A play or table entry counts twice, for itself and for the load createLoad makes for it.
        // A root load with two plays reserves 1 + 1 + 2 + 2 = 6 records.
        const bool served = node.type == Node::NodeType::play || node.type == Node::NodeType::table;
        records += served ? 2 : 1;
        // The root is a load itself and must not make an idle program look like one that loads.
        loadsOrPlays = loadsOrPlays || &node != root_.get();
    });
    nodeStates_.reserve(records);
    trackedNodes_.reserve(records);
    // The setvar copies serve loads and plays; without any they would change
    // nothing but the printed tree.
    setvarCopies_ =
        loadsOrPlays || (config_.debugPrintFlags & AWGCompilerConfig::printPlayTree) != 0;
    // Loads have to be linked before definePlaySize runs, because a split play shares its settings
    // with its load.
    prepareTree(root_);
    countBranches(root_);
    definePlaySize(root_);
}

bool Prefetch::keepsRecord(const Node& node) {
    switch (node.type) {
        case Node::NodeType::load:
        case Node::NodeType::play:
        case Node::NodeType::table:
        case Node::NodeType::plainload:
            return true;
        default:
            return false;
    }
}

// Records are keyed by node address; holding the node in trackedNodes_ keeps that address from
// being reused while the record exists. assignLoad keeps one returned reference while asking for a
// second, so records must not move when the table grows.
Prefetch::PrefetcherNodeState& Prefetch::state(const Node::Ptr& node) {
    const auto [record, made] = nodeStates_.tryEmplace(node.get());
    if (made) {
        trackedNodes_.push_back(node);
    }
    return *record;
}

const Prefetch::PrefetcherNodeState& Prefetch::stateAt(const Node& node) const {
    const PrefetcherNodeState* const record = nodeStates_.find(&node);
    if (record == nullptr) {
        throw std::out_of_range("unordered_map::at: key not found");
    }
    return *record;
}

const Prefetch::PrefetcherNodeState& Prefetch::recordOrDefault(const Node& node) const {
    // One constant record answers for nodes without their own, so a read leaves the table
    // unchanged and the returned reference stays valid.
    static const PrefetcherNodeState defaults;
    const PrefetcherNodeState* const record = nodeStates_.find(&node);
    return record == nullptr ? defaults : *record;
}

void Prefetch::checkStack() const {
    // Turns a stack about to run out into a compile error, since a real overflow could not be
    // caught.
    if (stack_.exhausted()) [[unlikely]] {
        BOOST_THROW_EXCEPTION(RIZUZCompilerException(ErrorMessages::format(
            ErrorMessageT::MSG_162,
            "program too complex: loops and branches nested too deeply for the stack of the "
            "compiling thread")));
    }
}

std::shared_ptr<WaveformIR> Prefetch::waveformOf(const Node& node) const {
    const auto name = node.waveAtCurrentDeviceIndex();
    if (!name) {
        return nullptr;
    }
    auto wave = wavetable_->getWaveformByName(name);
    // A node without a name is normal and gave null above; a name the table lacks is an error,
    // reported as message 229 wrapped in 162.
    if (!wave) {
        BOOST_THROW_EXCEPTION(RIZUZCompilerException(ErrorMessages::format(
            ErrorMessageT::MSG_162, ErrorMessages::format(ErrorMessageT::MSG_229, *name))));
    }
    return wave;
}

AsmRegister Prefetch::loadRegister(const Node& node) const {
    const PrefetcherNodeState* const record = nodeStates_.find(&node);
    // Register -1 is also what a fresh record holds, so a node without a record and one without a
    // register look alike to the caller.
    if (record == nullptr) {
        return AsmRegister(-1);
    }
    return config_.fifoAllocation ? record->addressReg : record->cacheAddressReg;
}

void Prefetch::collectUsedWaves(const Node& node) {
    // Bounding by the shorter list keeps the index valid for both: with 2 device lists and 1
    // waveform slot, just slot 0 is read.
    const std::size_t devices =
        std::min(usedWavesPerDevice_.size(), node.wavesPerDev.size());
    for (std::size_t d = 0; d < devices; ++d) {
        if (const auto& name = node.wavesPerDev[d]) {
            usedWavesPerDevice_[d].add(*name);
        }
    }
}

void Prefetch::linkLoad(const Node::Ptr& node) {
    if (const Node::Ptr load = createLoad(node)) {
        node->insertBefore(load);
    }
}

Node::Ptr Prefetch::createLoad(const Node::Ptr& node) {
    // A live loadNode means the node is already served, so a second call makes no second load. The
    // checks come before newRegister_, so a refused node uses up no register.
    if (!node || (node->type != Node::NodeType::play && node->type != Node::NodeType::table) ||
        !node->loadNode.expired() || node->config.dummy) {
        return nullptr;
    }
    const AsmRegister reg = newRegister_();
    // The load takes the play's asmId, so its instructions go in front of the same placeholder.
    auto load = Node::make(Node::NodeType::load, node->asmId, config_.deviceCount);
    load->wavesPerDev = node->wavesPerDev;
    load->deviceIndex = config_.deviceIndex;
    load->indexOffsetReg = node->indexOffsetReg;
    // The register must be in the load's record before assignLoad copies it to the play's. Making
    // the record also keeps the load alive through trackedNodes_, as the play refers to it weakly.
    if (config_.fifoAllocation) {
        state(load).addressReg = reg;
    } else {
        state(load).cacheAddressReg = reg;
    }
    assignLoad(node, load, config_.fifoAllocation);
    load->play.push_back(node);
    // Names the table does not know are passed over here; waveformOf is where they raise an error.
    for (const auto& name : node->allValidWaves()) {
        if (const auto wave = wavetable_->getWaveformByName(name)) {
            wave->used = true;
        }
    }
    collectUsedWaves(*node);
    return load;
}

void Prefetch::assignLoad(const Node::Ptr& play, const Node::Ptr& load, bool fifo) {
    if (!load || !play) {
        return;
    }
    // Sets the play's side of the link only. The caller keeps load->play in step, as createLoad
    // and mergeLoads do.
    play->loadNode = load;
    PrefetcherNodeState& loadState = state(load);
    PrefetcherNodeState& playState = state(play);
    if (fifo) {
        playState.addressReg = loadState.addressReg;
    } else {
        playState.cacheAddressReg = loadState.cacheAddressReg;
    }
}

bool Prefetch::mergeLoads(const Node::Ptr& from, const Node::Ptr& into) {
    // A load must not merge into itself: the removal at the end would take out the very load its
    // plays depend on.
    if (!from || !into || from == into || from->type != Node::NodeType::load ||
        into->type != Node::NodeType::load) {
        return false;
    }
    // A reload copy (a load that has a load itself) takes no plays; the load
    // that still serves them then stays in the tree, or they would be left
    // without a load.
    if (!into->loadNode.expired()) {
        if (!from->play.empty()) {
            return false;
        }
    } else {
        // The plays `into` lists, kept beside its list: a load that many
        // loads merge into would otherwise be searched once per play.
        // Lists only grow, so a set made for a shorter list is made anew.
        ListedPlays& listed = listedPlays_[into.get()];
        // A differing size shows that the list grew elsewhere, as when createLoad adds its play,
        // so the set is out of date.
        if (listed.size != into->play.size()) {
            listed.plays.clear();
            for (const auto& p : into->play) {
                listed.plays.insert(p.lock().get());  // an expired entry as none
            }
        }
        // Plays are relinked even when already listed, but listed once: into with p1, p2 and from
        // with p2, p3 ends as p1, p2, p3. An expired entry comes as null, which assignLoad
        // ignores.
        for (const auto& entry : from->play) {
            const Node::Ptr play = entry.lock();
            assignLoad(play, into, config_.fifoAllocation);
            if (listed.plays.insert(play.get()).second) {
                into->play.push_back(entry);
            }
        }
        // Without this update, a merge that added plays would force the next one to rebuild the
        // set.
        listed.size = into->play.size();
    }
    Node::remove(from);
    return true;
}

Node::Ptr Prefetch::findLockedPlay(const Node::Ptr& start, const WaveformIR& waveform) {
    std::vector<Node::Ptr> stack{start};
    while (!stack.empty()) {
        const Node::Ptr node = std::move(stack.back());
        stack.pop_back();
        if (!node) {
            return nullptr;
        }
        // The counter is a member and is not reset per call, so the bound covers the planner's
        // searches taken together.
        if (++lockSearchSteps_ > kMaxLockedPlaySearchSteps) {
            BOOST_THROW_EXCEPTION(PlannerLimitException(
                "program too large for the waveform planner: finding the plays of locked "
                "waveforms takes more than " +
                std::to_string(kMaxLockedPlaySearchSteps) +
                " steps (unlock each waveform once its plays are done)"));
        }
        const auto name = node->waveAtCurrentDeviceIndex();
        if (node->type == Node::NodeType::play && name && *name == waveform.name) {
            return node;
        }
        // The stack reverses the push order: the next chain is searched first, then the loop body,
        // then the alternatives from the last to the first. With alternatives A and B and
        // successor N the order is N, B, A, and the play returned is the first one met in it.
        for (const auto& alternative : node->branches) {
            stack.push_back(alternative);
        }
        if (node->loop) {
            stack.push_back(node->loop);
        }
        // An unlock of this waveform ends just the chain it stands in; whatever is already on the
        // stack is still searched.
        const bool unlocksIt =
            node->type == Node::NodeType::unlock && name && *name == waveform.name;
        if (node->next && !unlocksIt) {
            stack.push_back(node->next);
        }
    }
    return nullptr;
}

}  // namespace tarvek
