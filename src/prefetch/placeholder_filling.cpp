// Placeholder filling, the planner's last step: every node of the play tree
// gets its instructions (address loads, prefetches and their waits,
// configuration words, plays, table stores, synchronisation) directly in
// front of its placeholder entry in the program list; the placeholders stay
// and yield no machine word. Nodes the planner made share the placeholder of
// the node they serve, so several sequences can stand in front of one
// placeholder, in the order in which the walk meets their nodes.
//
// The sequences are built first and spliced in afterwards in one backward
// sweep over the list's own buffer: each entry moves once, and a failure
// leaves the list as it was.
//
// A play reads the address registers of its load (the registers the load's
// sequence writes), so moving, merging or re-pointing loads can never leave
// a play reading a register no load sets.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <boost/throw_exception.hpp>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "foundation/pool_allocator.hpp"
#include "prefetch/play_config_equality.hpp"
#include "prefetch/prefetch.hpp"

namespace tarvek {

namespace {

using NodeType = Node::NodeType;

const AsmRegister kR0{0};
constexpr std::uint32_t kAwgReadyAddress = 146;
// Words below this fit CWVF's immediate field.
constexpr std::uint32_t kCwvfImmediateLimit = 0x1000000;
// The table slots of an entry: configuration word, address, byte size.
constexpr std::int32_t kTableConfigSlot = 1024;
constexpr std::int32_t kTableSizeSlot = 2048;

bool isSet(AsmRegister reg) {
    return reg.isValid() && static_cast<int>(reg) != 0;
}

[[noreturn]] void refuse(const std::string& text) {
    BOOST_THROW_EXCEPTION(
        RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_162, text)));
}

// A byte count the play and prefetch builders take as a signed immediate.
std::int32_t byteCount(std::uint64_t bytes) {
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        refuse(errMsg[ErrorMessageT::MSG_21]);
    }
    return static_cast<std::int32_t>(bytes);
}

// The first list position of each entry id the play tree names: a flat table
// with linear probing, one 8-byte slot per id and no allocation per id.
// Positions are list indices below 2^31.
class PlaceholderPositions {
  public:
    static constexpr std::int32_t missing = -1;

    // Room for `ids` names at two-thirds load; more names make it grow.
    explicit PlaceholderPositions(std::size_t ids) {
        std::size_t size = 16;
        while (size * 2 < ids * 3) {
            size *= 2;
        }
        slots_.assign(size, Slot{});
    }

    // Names `id` (no position yet); a second call for an id changes nothing.
    void name(std::int32_t id) {
        if (slots_[probe(id)].position != kUnused) {
            return;
        }
        if ((count_ + 1) * 3 > slots_.size() * 2) {
            grow();
        }
        slots_[probe(id)] = Slot{id, missing};
        ++count_;
    }

    // The position of a named id (`missing` until one is set), or null.
    std::int32_t* positionOf(std::int32_t id) {
        Slot& slot = slots_[probe(id)];
        return slot.position != kUnused ? &slot.position : nullptr;
    }

  private:
    static constexpr std::int32_t kUnused = -2;
    struct Slot {
        std::int32_t id = 0;
        std::int32_t position = kUnused;
    };

    std::size_t probe(std::int32_t id) const {
        const std::size_t mask = slots_.size() - 1;
        // Ids that differ in their low three bits alone share a cache line
        // of slots (the walks meet ids in about list order); Fibonacci
        // hashing spreads the lines over the table.
        const auto bits = static_cast<std::uint32_t>(id);
        const auto line = static_cast<std::size_t>(
            (static_cast<std::uint64_t>(bits >> 3) * 0x9E3779B97F4A7C15ull) >> 32);
        std::size_t at = ((line << 3) | (bits & 7u)) & mask;
        while (slots_[at].position != kUnused && slots_[at].id != id) {
            at = (at + 1) & mask;
        }
        return at;
    }

    void grow() {
        PoolVector<Slot> old = std::move(slots_);
        slots_ = PoolVector<Slot>(old.size() * 2, Slot{});
        for (const Slot& slot : old) {
            if (slot.position != kUnused) {
                slots_[probe(slot.id)] = slot;
            }
        }
    }

    // The compilation's memory: a large program's table is megabytes, a
    // power of two of slots that fills its block exactly.
    PoolVector<Slot> slots_;
    std::size_t count_ = 0;
};

// A run of entries to go in front of the list entry at `position`.
struct Insertion {
    std::size_t position;
    AsmList entries;
};

// Puts every insertion's entries in front of its entry of `list`, moving each
// entry once. Insertions at one position keep the order they were made in.
void spliceInPlace(AsmList& list, std::vector<Insertion>& insertions) {
    std::size_t inserted = 0;
    for (const auto& insertion : insertions) {
        inserted += insertion.entries.size();
    }
    if (inserted == 0) {
        return;
    }
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const Insertion& a, const Insertion& b) { return a.position < b.position; });
    AsmList::Entries& entries = list.entries();
    // Exactly the room needed: a doubled buffer would touch memory the
    // list never uses.
    entries.reserve(entries.size() + inserted);
    std::size_t read = entries.size();
    entries.insert(entries.end(), inserted, AsmList::Asm(0, Assembler(), 0, nullptr, false));
    std::size_t write = entries.size();
    for (auto at = insertions.rbegin(); at != insertions.rend(); ++at) {
        while (read > at->position) {
            entries[--write] = std::move(entries[--read]);
        }
        AsmList& sequence = at->entries;
        for (auto entry = sequence.end(); entry != sequence.begin();) {
            entries[--write] = std::move(*--entry);
        }
    }
}

// Whether a node of `type` has instructions of its own (nodeSequence):
// settings, branches and loops have none.
bool emitsInstructions(NodeType type) {
    switch (type) {
        case NodeType::load:
        case NodeType::play:
        case NodeType::table:
        case NodeType::plainload:
        case NodeType::sync_baltor:
        case NodeType::sync_quensa:
        case NodeType::awg_ready:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool Prefetch::needsNewCwvf(const Node& node) const {
    if (isTransparentPlay(node)) {
        return false;
    }
    return !equalConfigurations(node.config, node.incomingCwvf);
}

void Prefetch::fillInPlaceholders(AsmList& list) {
    cancelled_ = false;
    if (list.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        refuse("program list too long to place its waveform instructions");
    }
    // The first entry of each id a node names; sequences go in front of it.
    std::size_t nodes = 0;
    Node::walk(root_, [&nodes](Node&) { ++nodes; });
    PlaceholderPositions placeholderOf(nodes);
    Node::walk(root_, [&placeholderOf](Node& node) { placeholderOf.name(node.asmId); });
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A placeholder gives no instruction: entries that do are passed
        // over without a look into the table.
        if (list[i].instruction.command != Assembler::NONE) {
            continue;
        }
        std::int32_t* const position = placeholderOf.positionOf(list[i].id);
        if (position != nullptr && *position == PlaceholderPositions::missing) {
            *position = static_cast<std::int32_t>(i);
        }
    }
    std::vector<Insertion> before;

    if (root_ && !uniformPlayConfig_) {
        // Default rate, every output suppressed.
        PlayConfig initial;
        initial.channelMask = 0;
        initial.rate = -1;
        initial.suppress = 0x3FFF;
        const auto first =
            std::find_if(list.begin(), list.end(), [](const AsmList::Asm& entry) {
                return entry.instruction.command != Assembler::COMMENT;
            });
        if (first != list.end()) {
            AsmList word;
            word.append(asmCommands_->cwvf(static_cast<std::int32_t>(initial.encodeCwvf(-1))));
            before.push_back({static_cast<std::size_t>(first - list.begin()), std::move(word)});
        }
    }

    const auto cancel = cancelCallback_.lock();
    // A branch's alternatives and a loop's body are filled before the rest
    // of the chain they stand in.
    std::vector<Node::Ptr> pending;
    if (root_) {
        pending.push_back(root_);
    }
    std::optional<std::size_t> lastPosition;
    while (!pending.empty() && !cancelled_) {
        const Node::Ptr node = std::move(pending.back());
        pending.pop_back();
        const std::int32_t* const at = placeholderOf.positionOf(node->asmId);
        if (at == nullptr || *at == PlaceholderPositions::missing) {
            BOOST_THROW_EXCEPTION(RIZUZCompilerException(errMsg[ErrorMessageT::MSG_163]));
        }
        const auto position = static_cast<std::size_t>(*at);
        lastPosition = position;
        // Settings, branches and loops emit nothing: their entries are not
        // read (a long list is megabytes away from the cache).
        if (emitsInstructions(node->type)) {
            asmCommands_->lineNr = list[position].line;
            AsmList sequence = nodeSequence(node);
            if (!sequence.empty()) {
                before.push_back({position, std::move(sequence)});
            }
        }
        if (node->next) {
            pending.push_back(node->next);
        }
        if (node->type == NodeType::branch) {
            for (auto it = node->branches.rbegin(); it != node->branches.rend(); ++it) {
                if (*it) {
                    pending.push_back(*it);
                }
            }
        } else if (node->type == NodeType::loop && node->loop) {
            pending.push_back(node->loop);
        }
        if (cancel && cancel->shouldCancel()) {
            cancelled_ = true;
        }
    }
    // What is made after the filling stands at the line of the last node.
    if (lastPosition) {
        asmCommands_->lineNr = list[*lastPosition].line;
    }
    spliceInPlace(list, before);
}

AsmList Prefetch::nodeSequence(const Node::Ptr& node) {
    AsmList out;
    switch (node->type) {
        case NodeType::load:
            return loadSequence(node);
        case NodeType::play:
            return playSequence(node);
        case NodeType::table:
            return tableSequence(node);
        case NodeType::plainload:
            return plainLoadSequence(node);
        case NodeType::sync_baltor:
            if (config_.deviceCount >= 2) {
                const AsmRegister a = newRegister_();
                const AsmRegister b = newRegister_();
                out.append(asmCommands_->syncBaltor(a, b, config_.deviceIndex == 0));
            }
            break;
        case NodeType::sync_quensa:
            if (config_.deviceCount >= 2 && config_.deviceType == AwgDeviceType::quensa) {
                out.append(asmCommands_->asmSyncQuensa());
            }
            break;
        case NodeType::awg_ready:
            out.append(asmCommands_->st(kR0, kAwgReadyAddress));
            break;
        default:
            // Branches and loops through their bodies; settings emit nothing
            // (as emitsInstructions says).
            break;
    }
    return out;
}

AsmList Prefetch::configurationWord(const PlayConfig& config, std::int32_t defaultRate) const {
    const std::uint32_t word = config.encodeCwvf(defaultRate);
    AsmList out;
    // Unsigned: a word with its top bits set goes through a register whole.
    if (word < kCwvfImmediateLimit) {
        out.append(asmCommands_->cwvf(static_cast<std::int32_t>(word)));
    } else {
        const AsmRegister reg = newRegister_();
        out.append(asmCommands_->addi(reg, kR0, static_cast<std::int32_t>(word)));
        out.append(asmCommands_->cwvfr(reg));
    }
    return out;
}

AsmRegister Prefetch::memoryAddressOf(const Node::Ptr& load) {
    PrefetcherNodeState& record = state(load);
    if (!record.addressReg.isValid()) {
        record.addressReg = newRegister_();
    }
    return record.addressReg;
}

AsmList Prefetch::loadSequence(const Node::Ptr& node) {
    const AsmCommands& cmds = *asmCommands_;
    AsmList out;
    const auto wave = waveformOf(*node);
    if (!wave) {
        if (uniformPlayConfig_ && globalPlayConfigNode_) {
            globalPlayConfig_ = globalPlayConfigNode_->config;
            usedPlayConfigs_.push_back(globalPlayConfig_);
            out.append(configurationWord(globalPlayConfig_, node->globalRate));
        }
        return out;
    }
    const Cache::Pointer::Ptr range = state(node).cachePointer;
    if (!range || range->size.value() == 0) {
        return out;
    }
    const std::uint32_t size = range->size.value();
    const bool fifo = config_.fifoAllocation;
    const AsmRegister memory = memoryAddressOf(node);
    out.append(cmds.addi(memory, kR0, static_cast<unsigned>(wave->globalAddress.value())));
    AsmRegister cache = kR0;
    if (!fifo) {
        PrefetcherNodeState& record = state(node);
        if (!record.cacheAddressReg.isValid()) {
            record.cacheAddressReg = newRegister_();
        }
        cache = record.cacheAddressReg;
        if (node->next) {
            out.append(cmds.addi(cache, kR0, static_cast<unsigned>(range->start)));
        }
    }

    if (isSet(node->indexOffsetReg)) {
        if (range->pieces >= 2) {
            out.append(cmds.wwvf());
        }
        const AsmRegister offset = newRegister_();
        out.append(cmds.addi(offset, node->indexOffsetReg, 0));
        shiftPerChannel(out, offset, *wave);
        out.append(cmds.addr(memory, offset));
        if (size < minIndexedSize) {
            out.append(cmds.wwvf());
            out.append(cmds.prf(memory, cache, byteCount(clampToCache(size))));
        } else {
            out.append(cmds.prf(memory, cache, byteCount(clampToCache(size / 2))));
        }
    } else if (fifo) {
        if (state(node).allocatedFlag) {
            out.append(cmds.prf(memory, kR0, byteCount(clampToCache(size))));
        }
    } else if (range->pieces >= 2) {
        // The split play fetches the rest.
        out.append(cmds.prf(memory, cache, byteCount(size / 2)));
    } else if (size == deviceConstants_.waveformMemoryBytes) {
        // The whole memory: fetched in two halves.
        const std::uint32_t half = size / 2;
        out.append(cmds.prf(memory, cache, byteCount(half)));
        const AsmRegister cacheHalf = newRegister_();
        const AsmRegister memoryHalf = newRegister_();
        out.append(cmds.addi(cacheHalf, cache, static_cast<unsigned>(half)));
        out.append(cmds.addi(memoryHalf, memory, static_cast<unsigned>(half)));
        out.append(cmds.wprf());
        out.append(cmds.prf(memoryHalf, cacheHalf, byteCount(half)));
    } else {
        out.append(cmds.prf(memory, cache, byteCount(size)));
    }
    if (!fifo) {
        out.append(cmds.wprf());
    }
    return out;
}

std::pair<AsmRegister, std::uint32_t> Prefetch::playSource(const Node& node,
                                                           const Node::Ptr& load, AsmList& out) {
    const AsmCommands& cmds = *asmCommands_;
    const auto wave = waveformOf(node);
    const bool fifo = config_.fifoAllocation;
    const AsmRegister address = fifo ? memoryAddressOf(load) : state(load).cacheAddressReg;
    if (!wave || !address.isValid()) {
        refuse("play without the address register of its load");
    }
    const std::uint64_t channels = wave->signal.channels;
    const std::uint64_t length = static_cast<std::uint32_t>(node.length);
    if (!isSet(node.indexOffsetReg)) {
        const std::uint32_t size = wave->getSizePerDevice().value();
        std::int32_t pieces = fifo ? 1 : std::max(recordOrDefault(node).splitCount, 1);
        const auto& range = recordOrDefault(*load).cachePointer;
        if (range && range->size.value() >= size) {
            pieces = 1;  // the whole waveform is in the range: it plays whole
        }
        return {address, size / static_cast<std::uint32_t>(pieces)};
    }
    if (loadsAtFront_) {
        const AsmRegister offset = newRegister_();
        out.append(cmds.addi(offset, node.indexOffsetReg, 0));
        const std::uint64_t bytes = length * channels * 2;
        shiftPerChannel(out, offset, *wave);
        out.append(cmds.addr(offset, address));
        return {offset, static_cast<std::uint32_t>(byteCount(bytes))};
    }
    std::uint64_t bytes = length * channels;
    const auto& range = recordOrDefault(*load).cachePointer;
    if (range && range->size.value() < minIndexedSize) {
        bytes *= 2;
    }
    return {address, static_cast<std::uint32_t>(byteCount(bytes))};
}

AsmList Prefetch::playSequence(const Node::Ptr& node) {
    const AsmCommands& cmds = *asmCommands_;
    AsmList out;
    const Node::Ptr load = node->loadNode.lock();
    const Cache::Pointer::Ptr range = load ? recordOrDefault(*load).cachePointer : nullptr;
    if (!range && !node->config.dummy) {
        if (placed_ && node->waveAtCurrentDeviceIndex()) {
            // A play of waveform data that no load brings into the memory
            // would vanish from the program.
            refuse("play without load");
        }
        return out;  // nothing to play on this device
    }
    if (!uniformPlayConfig_ && needsNewCwvf(*node)) {
        usedPlayConfigs_.push_back(node->config);
        out.append(configurationWord(node->config, node->globalRate));
    }
    const bool now = node->config.now;
    if (range && range->size.value() != 0) {
        if (!config_.fifoAllocation && range->pieces >= 2) {
            out.append(splitPlay(node));
            return out;
        }
        const auto [reg, bytes] = playSource(*node, load, out);
        const std::int32_t n = byteCount(bytes);
        if (config_.deviceType != AwgDeviceType::quensa &&
            bytes == deviceConstants_.waveformMemoryBytes) {
            const std::int32_t half = n / 2;
            out.append(wvfImpl(reg, half, now));
            const AsmRegister second = newRegister_();
            out.append(cmds.addi(second, reg, half));
            out.append(wvfImpl(second, half, now));
        } else {
            out.append(wvfImpl(reg, n, now));
        }
        if (isSet(node->indexOffsetReg) && !loadsAtFront_ && range->size.value() >= minIndexedSize) {
            // The second half of the indexed waveform, fetched into the
            // second half of the range, then played.
            const AsmRegister memory = newRegister_();
            out.append(cmds.addi(memory, memoryAddressOf(load), n));
            const AsmRegister cache = newRegister_();
            out.append(cmds.addi(cache, state(load).cacheAddressReg, n));
            out.append(cmds.prf(memory, cache, n));
            out.append(cmds.wprf());
            out.append(wvfImpl(cache, n, now));
        }
        return out;
    }
    if (node->config.dummy) {
        // A play that only takes time.
        const std::uint64_t length = static_cast<std::uint32_t>(node->length);
        std::uint64_t aligned = 0;
        if (length != 0) {
            const std::uint64_t granularity =
                static_cast<std::uint64_t>(std::max(deviceConstants_.lengthGranularity, 1));
            aligned = std::max<std::uint64_t>(
                (length + granularity - 1) / granularity * granularity,
                static_cast<std::uint64_t>(std::max(deviceConstants_.fillerWaveLength, 0)));
        }
        const std::uint64_t bits =
            static_cast<std::uint64_t>(std::max(deviceConstants_.bitsPerSample, 0));
        const std::int32_t bytes = byteCount((aligned * bits + 7) / 8);
        const bool keepsConfig =
            deviceConstants_.holdPlaysKeepConfig &&
            (node->config.rate == 0 || (node->config.rate == -1 && node->globalRate <= 0));
        if (keepsConfig) {
            out.append(wvfs(node->config.hold ? Assembler::dummyHold : Assembler::dummyZero,
                            node->lengthReg, bytes / 2));
        } else if (!isSet(node->lengthReg)) {
            out.append(wvfImpl(kR0, bytes, now));
        } else {
            out.append(wvfRegImpl(kR0, node->lengthReg, now));
        }
    }
    return out;
}

AsmList Prefetch::tableSequence(const Node::Ptr& node) {
    const AsmCommands& cmds = *asmCommands_;
    AsmList out;
    const Node::Ptr load = node->loadNode.lock();
    const Cache::Pointer::Ptr range = load ? recordOrDefault(*load).cachePointer : nullptr;
    if (!range) {
        return out;
    }
    usedPlayConfigs_.push_back(node->config);
    const AsmRegister slot = newRegister_();
    const AsmRegister value = newRegister_();
    const std::uint32_t word = node->config.encodeCwvf(node->globalRate);
    out.append(cmds.addi(value, kR0, static_cast<unsigned>(word)));
    out.append(cmds.smap(slot, value, node->tableIndex + kTableConfigSlot));
    if (range->size.value() != 0) {
        const auto [reg, bytes] = playSource(*node, load, out);
        out.append(cmds.smap(slot, reg, node->tableIndex));
        out.append(cmds.addi(value, kR0, byteCount(bytes)));
        out.append(cmds.smap(slot, value, node->tableIndex + kTableSizeSlot));
    }
    return out;
}

AsmList Prefetch::plainLoadSequence(const Node::Ptr& node) {
    const AsmCommands& cmds = *asmCommands_;
    AsmList out;
    const auto wave = waveformOf(*node);
    if (!wave) {
        return out;
    }
    const AsmRegister memory = memoryAddressOf(node);
    out.append(cmds.addi(memory, kR0, static_cast<unsigned>(wave->globalAddress.value())));
    std::uint64_t bytes = 0;
    const std::uint64_t channels = wave->signal.channels;
    if (!isSet(node->indexOffsetReg)) {
        bytes = wave->getSizePerDevice().value();
    } else {
        const AsmRegister offset = newRegister_();
        out.append(cmds.addi(offset, node->indexOffsetReg, 0));
        bytes = std::uint64_t{static_cast<std::uint32_t>(node->length)} * channels * 2;
        shiftPerChannel(out, offset, *wave);
        out.append(cmds.addr(memory, offset));
    }
    const std::uint32_t clamped =
        clampToCache(static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu)));
    out.append(cmds.prf(memory, kR0, byteCount(clamped)));
    return out;
}

}  // namespace tarvek
