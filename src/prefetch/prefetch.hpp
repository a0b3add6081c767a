#pragma once

// The waveform planner of one compilation. It works on the play tree that
// lowering built beside the program list (a root load node, then plays,
// loads, branches, loops, locks and settings linked by `next`, `branches` and
// `loop`) and on the back-end waveform table, and decides where and when each
// played waveform is loaded into the sequencer's waveform memory, modelled by
// a Cache.
//
// The steps, in the order the back end runs them:
//   preparePlays          a load in front of every play and table entry, the
//                         waveforms each device uses, setvar copies heading
//                         loop bodies, no empty branch alternatives; the
//                         number of parallel paths of every node; aligned
//                         lengths and split counts of plays too large for
//                         their share of the memory (play_tree_preparation,
//                         branch_counts, play_sizes);
//   determineFixedWaves   in FIFO play mode, the waveforms that stay resident
//                         (fixed_waves);
//   placeLoads            where each load goes: every load to the program
//                         start when the used waveforms fit into the memory
//                         at once, else loads moved earlier as far as the
//                         free memory allows; then the play configuration in
//                         force at every node and the memory range of every
//                         load (load_placement, load_movement,
//                         play_config_propagation, load_allocation);
//   fillInPlaceholders    the load, wait, configuration and play instructions
//                         of every node in front of its placeholder, and the
//                         play configurations written, from which the
//                         channel summary comes (placeholder_filling,
//                         play_sequences).
// `print` writes the tree with its planning state (play_tree_print).
//
// Planning state lives in one record per node, found by node identity and
// made with its defaults on first access; the planner keeps every node it
// has a record of alive. Loads and the nodes they serve (plays, table
// entries, plain loads) get records; other nodes only when a step writes to
// theirs, and read the defaults otherwise. Registers reach the planner through function
// objects, so it needs no scope of the lowering layer. Every walk uses an
// explicit stack: trees of any depth are safe.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "asm/asm_commands.hpp"
#include "asm/asm_list.hpp"
#include "asm/asm_register.hpp"
#include "asm/node.hpp"
#include "asm/play_config.hpp"
#include "compilation/awg_compiler_config.hpp"
#include "compilation/host_callbacks.hpp"
#include "device/device_constants.hpp"
#include "foundation/exception.hpp"
#include "foundation/stack_bound.hpp"
#include "prefetch/cache.hpp"
#include "prefetch/node_state_table.hpp"
#include "prefetch/used_wave_names.hpp"
#include "waveform/table/wavetable_ir.hpp"

namespace tarvek {

// A program whose planning would pass one of the planner's bounds on its work
// (kMaxPlannerSetVarCopies, kMaxLockedPlaySearchSteps): planning stops, and
// the compilation fails with the message.
class PlannerLimitException : public RIZUZCompilerException {
  public:
    using RIZUZCompilerException::RIZUZCompilerException;
};

class Prefetch {
  public:
    // The planning record of one node.
    struct PrefetcherNodeState {
        // Memory address of the waveform: with FIFO allocation the register
        // of a load, shared by its plays; a split play and its load get one
        // of their own.
        AsmRegister addressReg{-1};
        // Cache address of the waveform: without FIFO allocation the register
        // of a load, shared by its plays.
        AsmRegister cacheAddressReg{-1};
        // The state the node's allocation takes when it is played.
        Cache::PointerState playState = Cache::PointerState::free;
        // Parallel paths the node lies on.
        std::int32_t branchCount = 1;
        // Times load placement moved the load into a loop body.
        std::int32_t loopCounter = 0;
        // Pieces in which a play, and its load, is played.
        std::int32_t splitCount = 1;
        // Free cache bytes at the node; the root starts with the whole cache.
        std::uint32_t freeCache = 0;
        // For a load at the program start under FIFO allocation: whether its
        // waveform is prefetched.
        bool allocatedFlag = false;
        Cache::Pointer::Ptr cachePointer;
    };

    using WarningCallback = std::function<void(const std::string&)>;
    // A fresh virtual register.
    using RegisterSource = std::function<AsmRegister()>;
    // A fresh label name from a prefix.
    using LabelSource = std::function<std::string(const std::string& prefix)>;

    Prefetch(const AWGCompilerConfig& config, const DeviceConstants& deviceConstants,
             std::shared_ptr<AsmCommands> asmCommands, Node::Ptr root,
             std::shared_ptr<WavetableIR> wavetable, const WarningCallback& warningCallback,
             std::weak_ptr<CancelCallback> cancelCallback, RegisterSource newRegister,
             LabelSource newLabel);

    // prepareTree, countBranches and definePlaySize from the root; a tree
    // without loads and plays below the root gets no setvar copies unless
    // the configuration prints the play tree.
    void preparePlays();

    // Links a load to every play and table entry (in front of it, or of the
    // lock of its waveform), collects the waveforms each device uses, puts a
    // copy of every setvar at the head of each loop body that holds it, drops
    // empty branch alternatives and cuts out branches left without any.
    void prepareTree(const Node::Ptr& start);
    // Gives every node the number of parallel paths it lies on and records
    // the largest in maxBranchCount.
    void countBranches(const Node::Ptr& start);
    // Pads every played waveform to its aligned length and gives plays too
    // large for their share of the memory a split count and an address
    // register of their own (shared with their load).
    void definePlaySize(const Node::Ptr& start);

    // Enters the node's waveforms into the per-device lists of used waves.
    void collectUsedWaves(const Node& node);
    // A load for a play or table node, put in front of it.
    void linkLoad(const Node::Ptr& node);
    // A new load node for a play or table entry that plays waveform data and
    // has no live load yet, linked to it; empty otherwise. The caller puts it
    // into the tree.
    Node::Ptr createLoad(const Node::Ptr& node);
    // Makes `load` the load of `play`, sharing its address register.
    void assignLoad(const Node::Ptr& play, const Node::Ptr& load, bool fifo);
    // Hands the plays of the load `from` to the load `into` and takes `from`
    // out of the tree. A load whose plays `into` cannot take (`into` being a
    // reload copy itself) stays where it is. True when `from` left the tree.
    bool mergeLoads(const Node::Ptr& from, const Node::Ptr& into);
    // The first play of the waveform reachable from start, not searching past
    // an unlock of the same waveform; empty when there is none.
    // Every node passed counts towards kMaxLockedPlaySearchSteps.
    Node::Ptr findLockedPlay(const Node::Ptr& start, const WaveformIR& waveform);

    // FIFO play mode: marks the waveforms that stay resident in the waveform
    // memory (WaveformIR::fixed).
    void determineFixedWaves();
    // The cache bytes the loads and plays of the subtree at `node` hold.
    std::uint32_t getUsedCache(const Node::Ptr& node) const;
    // ---- Load placement

    // Moves the loads (all to the program start when the used waveforms fit
    // into the memory at once), puts the start node behind them, then
    // propagates the play configurations and allocates every load. Throws
    // RIZUZCompilerException when the waveforms of a target that must hold
    // them all at once end beyond its memory, when the configurations or
    // precompensation flags cannot be determined, or when the memory model
    // finds no room.
    void placeLoads();
    // The highest end byte, relative to the memory offset, of a used waveform
    // of the considered devices.
    std::uint32_t getMemoryHighWatermark() const;
    // The largest sum of used-waveform sizes over the considered devices
    // (saturated at the largest 32-bit value).
    std::uint32_t getRequiredMemory() const;
    // The waveforms of the device's used-wave list that the table holds, by
    // number. std::out_of_range for a device without a list.
    std::vector<std::shared_ptr<WaveformIR>> getUsedWavesForDevice(std::size_t device) const;
    // One load per loaded waveform of the compiled device, directly behind
    // `start` in first-use order, serving every play of that waveform; the
    // earlier loads of those waveforms leave the tree. Returns the last load
    // made, or start when none was made.
    Node::Ptr moveLoadsToFront(const Node::Ptr& start);
    // Moves loads earlier (across plays and settings, into and out of loop
    // bodies) while the free memory allows, and merges a load into an equal
    // one right before it or into the load of the play right before it.
    void optimize(const Node::Ptr& start);
    // Puts the loads that directly follow a sync_baltor node in front of it.
    static void optimizeSync(const Node::Ptr& start);
    // Whether two loads load the same waveform in the same way: the same
    // waveform (or none) at their device index, the same split count and the
    // same index register.
    bool sameLoads(const Node::Ptr& a, const Node::Ptr& b) const;

    // ---- Play configuration in force

    // Forward propagation along the chain from `start`: the global rate and
    // the default precompensation flags reach every node, a play's rate of -1
    // becomes the global rate, and every node gets the configuration in
    // force after it (currentCwvf), merged over branches and loops. Throws
    // RIZUZCompilerException (195, 196) when the precompensation flags after
    // a branch or loop are not determined. Returns the global rate in force
    // after the chain.
    std::int32_t optimizeCwvf(const Node::Ptr& start);
    // Records whether every play of the program uses one configuration.
    void globalCwvf(const Node::Ptr& play);
    // Gives every node of the chain from `start` the configuration in force
    // when it is reached (incomingCwvf), `in` at the start; returns the one
    // in force after the chain.
    PlayConfig computeIncomingCwvf(const Node::Ptr& start, PlayConfig in);
    // Whether the play leaves the configuration in force as it is (a hold or
    // dummy play at rate 0 on a target whose such plays keep it).
    bool isTransparentPlay(const Node& node) const;

    // ---- Memory ranges of the loads

    // Walks the chain from `start` in program order on the memory model
    // `cache`: every load gets its range, every play marks its load's range
    // as playing; loop bodies and branch alternatives are planned on copies.
    // A reload at the end of a loop body whose waveform is still resident is
    // merged into the load that holds it. Throws RIZUZCompilerException
    // "prefetch Error: ..." when the model finds no room or a play has no
    // load.
    void allocate(const Node::Ptr& start, const std::shared_ptr<Cache>& cache);
    // The load that holds this very allocation: the first such load of a
    // depth-first walk from the root (the `next` chain before loop bodies and
    // alternatives); empty when there is none.
    Node::Ptr nodeByCachePointer(const Cache::Pointer::Ptr& allocation) const;

    // ---- Placeholder filling

    // Byte size of a load's range from which an indexed waveform is fetched
    // and played in two halves.
    static constexpr std::uint32_t minIndexedSize = 4096;

    // Puts the instructions of every node of the tree in front of the node's
    // placeholder in `list` (the placeholders stay) and, unless every play
    // shares one configuration, the initial play configuration in front of
    // the first entry that is not a comment. The entries are moved once,
    // never copied. Throws RIZUZCompilerException (163) for a node whose
    // placeholder is missing and "prefetch Error: ..." for a play whose load
    // holds no range; `list` is then as it was. Stops early, with
    // cancelled() true, when the host asks to cancel.
    void fillInPlaceholders(AsmList& list);
    bool cancelled() const { return cancelled_; }
    // Whether a play writes its configuration: not when it is transparent,
    // else when its configuration differs from the one in force.
    bool needsNewCwvf(const Node& node) const;

    // ---- Play sequences

    // A play of `size` bytes from the address in `reg` (WVFI when `now`); a
    // size beyond the immediate field is loaded into a register first.
    AsmList wvfImpl(AsmRegister reg, std::int32_t size, bool now) const;
    // A play whose length in samples is in `lengthReg`.
    AsmList wvfRegImpl(AsmRegister reg, AsmRegister lengthReg, bool now) const;
    // A dummy play of `size` (an empty `reg` is r0).
    AsmList wvfs(Assembler::PlayDummyType type, AsmRegister reg, std::int32_t size) const;
    // The length limit of one prefetch.
    std::uint32_t clampToCache(std::uint32_t size) const;
    // The double-buffered play of a waveform larger than its load's range:
    // a loop that plays one half while the next part is fetched into the
    // other. Throws std::out_of_range when the play or its load has no
    // record, RIZUZCompilerException when the waveform's size does not fit
    // 32 bits.
    AsmList splitPlay(const Node::Ptr& node) const;
    // A label, the play of `size` bytes at `reg` and, without FIFO
    // allocation, the switch of `reg` to the other half.
    void insertPlay(AsmList& list, bool now, const std::string& label, AsmRegister reg,
                    std::uint32_t size, std::uint32_t mask) const;
    // Every output some written play configuration does not suppress.
    std::int32_t getUsedChannels() const;
    bool getUsedFourChannelMode() const;
    const std::vector<PlayConfig>& usedPlayConfigs() const { return usedPlayConfigs_; }

    // The tree from `node` (the root when empty) with its planning state, one
    // node per line, indented by `depth`; the stream's format is restored.
    void print(std::ostream& out, const Node::Ptr& node = nullptr, std::int32_t depth = 0) const;
    // Points the `parent` of every node of the subtree at the node that holds
    // it.
    void backwardTree(const Node::Ptr& node) const;

    // The node's record, made with the defaults when it has none.
    PrefetcherNodeState& state(const Node::Ptr& node);
    // The node's record; std::out_of_range when it has none.
    const PrefetcherNodeState& stateAt(const Node& node) const;
    bool hasState(const Node& node) const { return nodeStates_.contains(&node); }

    const Node::Ptr& root() const { return root_; }
    const std::shared_ptr<Cache>& cache() const { return cache_; }
    const std::vector<UsedWaveNames>& usedWavesPerDevice() const { return usedWavesPerDevice_; }
    std::int32_t maxBranchCount() const { return maxBranchCount_; }
    bool loadsAtFront() const { return loadsAtFront_; }
    const PlayConfig& globalPlayConfig() const { return globalPlayConfig_; }
    const Node::Ptr& globalPlayConfigNode() const { return globalPlayConfigNode_; }
    bool uniformPlayConfig() const { return uniformPlayConfig_; }
    const Cache::NamesInUse& wavesInUse() const { return wavesInUse_; }

  private:
    // One step of prepareTree's walk: the node and the innermost loop whose
    // body holds it (an index into the walk's loop frames, -1 for none).
    struct TreeStep {
        Node::Ptr node;
        std::int32_t loops;
    };
    struct LoopFrame {
        Node* loop;
        std::int32_t outer;
    };

    void removeBranches(const Node::Ptr& branch, std::vector<TreeStep>& stack,
                        std::int32_t loops) const;
    // A copy of the setvar heads the body of every loop that holds it; the
    // copies count towards kMaxPlannerSetVarCopies.
    void expandSetVar(const Node& setvar, const std::vector<LoopFrame>& frames,
                      std::int32_t loops);
    // Puts the load of the first play of a locked waveform in front of the
    // lock.
    void gatherLockedPlays(const Node::Ptr& lock);
    // The table's record of the node's waveform (at its device index); empty
    // when the node names none. Throws RIZUZCompilerException when the
    // table lacks the named waveform.
    std::shared_ptr<WaveformIR> waveformOf(const Node& node) const;
    // The register of the node's record that holds its waveform's address:
    // the memory address under FIFO allocation, else the cache address.
    AsmRegister loadRegister(const Node& node) const;
    // The instructions of one node (none for a branch or loop, whose
    // bodies are filled as chains of their own).
    AsmList nodeSequence(const Node::Ptr& node);
    AsmList loadSequence(const Node::Ptr& node);
    AsmList playSequence(const Node::Ptr& node);
    AsmList tableSequence(const Node::Ptr& node);
    AsmList plainLoadSequence(const Node::Ptr& node);
    // The configuration word of `config` at the default rate: CWVF, or a
    // register load and CWVFR for a word beyond the immediate field.
    AsmList configurationWord(const PlayConfig& config, std::int32_t defaultRate) const;
    // The register and byte count a play or table entry plays from, with the
    // instructions that compute the register appended to `out`.
    std::pair<AsmRegister, std::uint32_t> playSource(const Node& node, const Node::Ptr& load,
                                                     AsmList& out);
    // The memory-address register of a load, made when it has none.
    AsmRegister memoryAddressOf(const Node::Ptr& load);
    // Shifts `reg` left once per channel of `wave` (sample index to bytes).
    void shiftPerChannel(AsmList& out, AsmRegister reg, const WaveformIR& wave) const;
    std::uint32_t usedCache(const Node* start) const;
    void printNode(std::ostream& out, const Node& node) const;

    // The devices whose waveforms must fit: every device of a Tavik group,
    // else the compiled one.
    std::vector<std::size_t> consideredDevices() const;
    // The node's record, or one with the defaults when it has none (without
    // making one).
    const PrefetcherNodeState& recordOrDefault(const Node& node) const;
    // Whether the node is of a kind that gets a record in preparation: a
    // load or a node a load serves.
    static bool keepsRecord(const Node& node);
    // Throws RIZUZCompilerException when less than the margin of the
    // thread's stack is left for a walk that recurses per nesting level.
    void checkStack() const;
    // The configuration in force after a loop body entered with `in`,
    // remembered per loop and entry configuration.
    PlayConfig bodyOutcome(const Node& loop, const PlayConfig& in);
    PlayConfig flowThrough(const Node* start, PlayConfig in);
    // The cache bytes a load of `node`'s waveform takes per piece; none for
    // a load without waveform.
    std::optional<std::uint64_t> loadBytes(const Node& node) const;

    struct ListedPlays {
        std::unordered_set<const Node*> plays;
        std::size_t size = 0;  // of the list the set was made from
    };
    struct LoopOutcome {
        PlayConfig in;
        PlayConfig out;
    };

    const AWGCompilerConfig& config_;
    const DeviceConstants& deviceConstants_;
    NodeStateTable<PrefetcherNodeState> nodeStates_;
    std::vector<Node::Ptr> trackedNodes_;  // keeps every node with a record alive
    std::unordered_map<std::string, bool> wavesInUse_;
    Node::Ptr root_;
    std::shared_ptr<AsmCommands> asmCommands_;
    std::shared_ptr<Cache> cache_;
    std::vector<UsedWaveNames> usedWavesPerDevice_;
    std::int32_t maxBranchCount_ = 1;
    bool loadsAtFront_ = false;
    PlayConfig globalPlayConfig_;
    std::vector<PlayConfig> usedPlayConfigs_;
    Node::Ptr globalPlayConfigNode_;
    bool uniformPlayConfig_ = false;
    std::shared_ptr<WavetableIR> wavetable_;
    WarningCallback warningCallback_;
    std::weak_ptr<CancelCallback> cancelCallback_;
    RegisterSource newRegister_;
    LabelSource newLabel_;
    StackBound stack_;
    bool cancelled_ = false;
    // Whether prepareTree repeats setvars at the head of loop bodies;
    // preparePlays clears it for a tree that loads and plays nothing.
    bool setvarCopies_ = true;
    // Work counted against the planner's bounds (see PlannerLimitException).
    std::uint64_t setvarCopiesMade_ = 0;
    std::uint64_t lockSearchSteps_ = 0;
    // Set once placeLoads has given every load its range.
    bool placed_ = false;
    // computeIncomingCwvf: the configuration after each loop body per entry
    // configuration.
    std::unordered_map<const Node*, std::vector<LoopOutcome>> loopOutcomes_;
    // mergeLoads: the plays each load that took plays lists.
    std::unordered_map<const Node*, ListedPlays> listedPlays_;
};

}  // namespace tarvek
