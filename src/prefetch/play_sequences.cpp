// Play sequences: the instructions from which placeholder filling builds its
// plays, and the channel summary of the configurations it wrote.
//
// A play's length goes into the instruction's immediate field when it fits
// (below 2^20), else into a register first. A waveform larger than its
// load's range streams through a double buffer: a loop plays one half of the
// range while the next part of the waveform is fetched into the other half,
// switching between the halves with an XNOR; a shorter last part is played
// after the loop.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <boost/throw_exception.hpp>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "prefetch/prefetch.hpp"

namespace tarvek {

namespace {

// The largest value of the instructions' 20-bit immediate field.
constexpr std::int32_t kImmediateLimit = 0x100000;
constexpr std::int32_t kLargestImmediate = 0xFFFFF;

// Reads as zero, so adding to it loads a constant, and as a length register it leaves the whole
// length to the immediate.
const AsmRegister kR0{0};

// R0 counts as unset, just like an invalid register.
bool isSet(AsmRegister reg) {
    return reg.isValid() && static_cast<int>(reg) != 0;
}

}  // namespace

AsmList Prefetch::wvfImpl(AsmRegister reg, std::int32_t size, bool now) const {
    const AsmCommands& cmds = *asmCommands_;
    const auto play = [&](AsmRegister length, std::int32_t n) {
        return now ? cmds.wvfi(reg, length, n) : cmds.wvf(reg, length, n);
    };
    AsmList out;
    if (size < kImmediateLimit) {
        out.append(play(kR0, size));
        return out;
    }
    const AsmRegister length = newRegister_();
    // May expand to two instructions: 0x100000 is loaded as 0 and then 256 in the upper bits.
    out.append(cmds.addi(length, kR0, size));
    out.append(play(length, 0));
    return out;
}

AsmList Prefetch::wvfRegImpl(AsmRegister reg, AsmRegister lengthReg, bool now) const {
    const AsmCommands& cmds = *asmCommands_;
    AsmList out;
    const AsmRegister length = newRegister_();
    // Copied first, because the shift works in place and the caller's register must keep its
    // value.
    out.append(cmds.addi(length, lengthReg, 0));
    out.append(cmds.ssl(length));
    out.append(now ? cmds.wvfi(reg, length, 0) : cmds.wvf(reg, length, 0));
    return out;
}

AsmList Prefetch::wvfs(Assembler::PlayDummyType type, AsmRegister reg, std::int32_t size) const {
    const AsmCommands& cmds = *asmCommands_;
    const bool given = reg.isValid();
    const AsmRegister base = given ? reg : kR0;
    AsmList out;
    if (size < kImmediateLimit) {
        out.append(cmds.wvfs(type, base, size));
        return out;
    }
    const AsmRegister length = newRegister_();
    // The immediate carries its maximum and the register the remainder on top of base: without a
    // given register, 0x100000 becomes 1 + 1048575.
    AsmList load = cmds.addi(length, base, size - kLargestImmediate);
    const bool single = load.size() == 1 && load[0].instruction.command == Assembler::ADDI;
    const AsmRegister loaded = single ? load[0].instruction.destination : length;
    out.append(std::move(load));
    if (!given && config_.deviceCount >= 2 && single) {
        // Leaves the value unchanged; it brings a one-instruction load to two when there are
        // several devices and no length register was given.
        out.append(cmds.addiu(loaded, loaded, 0));
    }
    out.append(cmds.wvfs(type, length, kLargestImmediate));
    return out;
}

std::uint32_t Prefetch::clampToCache(std::uint32_t size) const {
    constexpr std::uint32_t largest = kLargestImmediate;
    if (!config_.fifoAllocation) {
        return std::min(size, largest);
    }
    const std::uint64_t lines =
        config_.fifoPlayMode ? deviceConstants_.linesPerBlock : deviceConstants_.loadBlockLines;
    const std::uint64_t limit = lines * deviceConstants_.cacheLineBytes;
    std::uint64_t v = std::min<std::uint64_t>({limit, size, largest});
    if (config_.fifoPlayMode && deviceConstants_.cacheLineBytes != 0) {
        const std::uint64_t line = deviceConstants_.cacheLineBytes;
        // Rounds up to whole lines, so the result can exceed the size asked for: with 4096-byte
        // lines, two per block, 100 becomes 4096 and 5000 becomes 8192.
        v = (v + line - 1) / line * line;
    }
    return static_cast<std::uint32_t>(v);
}

void Prefetch::insertPlay(AsmList& list, bool now, const std::string& label, AsmRegister reg,
                          std::uint32_t size, std::uint32_t mask) const {
    list.append(asmCommands_->asmLabel(label));
    list.append(wvfImpl(reg, static_cast<std::int32_t>(size), now));
    if (!config_.fifoAllocation) {
        // The mask is the complement of the two half addresses XORed, so XNOR swaps one for the
        // other: halves at 0 and 512 give -513, which turns 0 into 512 and back. reg must hold the
        // start of a half.
        list.append(asmCommands_->xnori(reg, reg, mask));
    }
}

void Prefetch::shiftPerChannel(AsmList& out, AsmRegister reg, const WaveformIR& wave) const {
    for (std::uint16_t c = 0; c < wave.signal.channels; ++c) {
        out.append(asmCommands_->ssl(reg));
    }
}

// The load's range and both of its registers must be set before this runs, since the loop starts
// from them; otherwise it throws.
AsmList Prefetch::splitPlay(const Node::Ptr& node) const {
    const AsmCommands& cmds = *asmCommands_;
    const Node::Ptr load = node->loadNode.lock();
    if (!load) {
        throw std::out_of_range("unordered_map::at: key not found");
    }
    const PrefetcherNodeState& loadState = stateAt(*load);
    (void)stateAt(*node);
    if (!loadState.cachePointer || !loadState.addressReg.isValid() ||
        !loadState.cacheAddressReg.isValid()) {
        BOOST_THROW_EXCEPTION(RIZUZCompilerException(ErrorMessages::format(
            ErrorMessageT::MSG_162, "split play without the registers of its load")));
    }
    const Cache::Pointer& range = *loadState.cachePointer;
    const auto wave = waveformOf(*node);
    if (!wave) {
        BOOST_THROW_EXCEPTION(RIZUZCompilerException(
            ErrorMessages::format(ErrorMessageT::MSG_162, "split play without waveform")));
    }
    const std::uint64_t channels = wave->signal.channels;
    const std::uint32_t half = range.size.value() / 2;
    const bool now = node->config.now;

    // In bytes, two per sample and channel; a node length of 0 means the whole waveform. Widening
    // before the multiplication lets an overlong play reach the check below.
    std::uint64_t total = node->length != 0
                              ? std::uint64_t{static_cast<std::uint32_t>(node->length)} * channels * 2
                              : std::uint64_t{wave->getSizePerDevice().value()};
    // A half of 0 would divide by zero further down and never advance the loop.
    if (total > std::numeric_limits<std::uint32_t>::max() || half == 0) {
        BOOST_THROW_EXCEPTION(RIZUZCompilerException(
            ErrorMessages::format(ErrorMessageT::MSG_162, errMsg[ErrorMessageT::MSG_21])));
    }
    const std::uint64_t pieces = range.pieces;
    std::uint64_t full = total;
    std::uint64_t rest = 0;
    if (total < pieces * range.size.value() / 2) {
        // All pieces but the last fill a half: 1280 bytes in 3 pieces of 512 give 1024 in the loop
        // and 256 after it.
        full = (pieces - 1) * range.size.value() / 2;
        if (total > full) {
            rest = total - full;
        } else {
            // A play shorter than the range's pieces (its load serves a
            // longer play too): the whole halves it needs, then the rest.
            full = std::max<std::uint64_t>(total / half * half, half);
            // For the same 1280 bytes in 4 pieces, three halves (1536) would be too many, so full
            // drops to 1024 and rest is 256.
            rest = total > full ? total - full : 0;
        }
    }

    AsmList out;
    const AsmRegister end = newRegister_();
    out.append(cmds.addi(end, kR0,
                         static_cast<unsigned>(wave->globalAddress.value() +
                                               static_cast<std::uint32_t>(full))));
    if (isSet(node->indexOffsetReg)) {
        const AsmRegister offset = newRegister_();
        out.append(cmds.addi(offset, node->indexOffsetReg, 0));
        shiftPerChannel(out, offset, *wave);
        out.append(cmds.addr(end, offset));
    }
    const AsmRegister cacheHalf = newRegister_();
    // The loop changes this copy and the next one, so the load's own registers keep their starting
    // values.
    out.append(cmds.addi(cacheHalf, loadState.cacheAddressReg, 0));
    const AsmRegister memory = newRegister_();
    out.append(cmds.addi(memory, loadState.addressReg, 0));

    const std::string playLabel = newLabel_("play");
    const std::string lastLabel = newLabel_("last");
    const std::string doneLabel = newLabel_("done");

    insertPlay(out, now, playLabel, cacheHalf, half, range.xnorMask);
    out.append(cmds.addi(memory, memory, static_cast<unsigned>(half)));
    const AsmRegister reached = newRegister_();
    // The branch needs a value above zero, so the added 1 makes it leave when memory equals end:
    // with end at 2048, 2048 gives 1 and 1536 gives -511.
    out.append(cmds.addi(reached, memory, 1));
    out.append(cmds.subr(reached, end));
    if (rest == 0) {
        // With no shorter part left, the loop ends before fetching beyond the waveform's last
        // half.
        out.append(cmds.brgz(reached, doneLabel, false));
    }
    // Outside FIFO allocation insertPlay has already switched cacheHalf, so this fills the half
    // that is not playing.
    out.append(cmds.prf(memory, cacheHalf, static_cast<std::int32_t>(half)));
    out.append(cmds.wprf());
    if (rest != 0) {
        // This exit comes after the fetch, because the shorter last part must be in the buffer
        // before it is played.
        out.append(cmds.brgz(reached, lastLabel, false));
    }
    // R0 is zero, so this always jumps back.
    out.append(cmds.brz(kR0, playLabel, false));
    if (rest != 0) {
        insertPlay(out, now, lastLabel, cacheHalf, static_cast<std::uint32_t>(rest),
                   range.xnorMask);
    }
    out.append(cmds.asmLabel(doneLabel));
    return out;
}

std::int32_t Prefetch::getUsedChannels() const {
    std::uint32_t used = 0;
    for (const PlayConfig& config : usedPlayConfigs_) {
        // A clear bit in suppress marks a used channel. Without configurations the result is 0; a
        // suppress of 0 sets all 32 bits, returned as -1.
        used |= ~config.suppress;
    }
    return static_cast<std::int32_t>(used);
}

bool Prefetch::getUsedFourChannelMode() const {
    return std::any_of(usedPlayConfigs_.begin(), usedPlayConfigs_.end(),
                       [](const PlayConfig& config) { return config.is4Channel; });
}

}  // namespace tarvek
