#pragma once

// The back end's placement of play-tree instructions for programs that load,
// play and lock no waveform. Such a program needs no waveform memory
// planning: its play tree holds only control flow (branches, loops), register
// settings, rate and precompensation settings and synchronisation points.
// This planner gives it what the waveform planner gives every program: the
// initial play configuration, the start node behind the root (awg_ready, or
// sync_quensa for a Tavik group), the synchronisation sequences, and a
// channel summary of zero channels. A tree that loads, plays or locks a
// waveform is refused: waveform planning is not built yet.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <unordered_map>

#include "asm/asm_commands.hpp"
#include "asm/asm_list.hpp"
#include "asm/node.hpp"
#include "compilation/awg_compiler_config.hpp"
#include "compilation/host_callbacks.hpp"

namespace tarvek {

class PlaybackFreePlanner {
  public:
    static constexpr const char* kPlaybackRefusal = "waveform playback is not supported yet";
    // The play word of the initial configuration: default rate, all outputs
    // suppressed.
    static constexpr std::int32_t kInitialPlayWord = 0x4FFFC0;

    using RegisterSource = std::function<AsmRegister()>;

    PlaybackFreePlanner(const AWGCompilerConfig& config, std::shared_ptr<AsmCommands> asmCommands,
                        std::shared_ptr<Node> root, RegisterSource newRegister,
                        std::weak_ptr<CancelCallback> cancelCallback);

    // The first node, in walk order, that loads, plays or locks a waveform
    // (play, table, lock, unlock, plainload, or any node naming a waveform);
    // empty when there is none.
    std::shared_ptr<Node> findPlayback() const;

    // Puts the start node of the kind directly behind the root.
    void placeStartNode();

    // Puts each node's instructions in front of its placeholder in `list`
    // and the initial play configuration in front of the first entry that is
    // not a comment; the entries are moved, never copied. Throws
    // RIZUZCompilerException (catalogue message 163) for a node whose
    // placeholder is missing, leaving `list` as it was. Stops early, with
    // cancelled() true, when the host asks to cancel.
    void fillInPlaceholders(AsmList& list);

    // The play tree (debug print bit 8): one line per node, "[suppress]" and
    // the depth's indentation, then the node; the stream's format is kept.
    void print(std::ostream& out) const;

    bool cancelled() const { return cancelled_; }
    // No play configuration is ever written: no channel, no four-channel mode.
    std::int32_t getUsedChannels() const { return 0; }
    bool getUsedFourChannelMode() const { return false; }

  private:
    // Puts the entries of before[i] in front of entry i of `list`, for every
    // i, moving each entry once.
    static void spliceInPlace(AsmList& list, std::unordered_map<std::size_t, AsmList>& before);
    // The instructions of one node (none for most kinds).
    AsmList sequenceOf(const Node& node) const;
    void printChain(const Node* node, int depth, std::ostream& out) const;

    const AWGCompilerConfig& config_;
    std::shared_ptr<AsmCommands> asmCommands_;
    std::shared_ptr<Node> root_;
    RegisterSource newRegister_;
    std::weak_ptr<CancelCallback> cancelCallback_;
    bool cancelled_ = false;
};

}  // namespace tarvek
