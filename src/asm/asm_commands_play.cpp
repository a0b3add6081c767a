// The placeholder, play and synchronisation builders of AsmCommands.

#include <algorithm>

#include <boost/throw_exception.hpp>

#include "asm/asm_commands.hpp"
#include "asm/builder_checks.hpp"
#include "asm/instruction_form.hpp"
#include "foundation/error_messages.hpp"
#include "value/resources_exception.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {

using detail::Instr;
using detail::r0;

namespace {

// A play addresses at most this many channels: one bit each in the channel
// mask.
constexpr unsigned kMaxPlayChannels = 31;

// Throws, so the checks that call it need no path for going on. The location recorded in the
// exception is this function, not the builder that refused.
[[noreturn]] void refuse(std::string text) {
    BOOST_THROW_EXCEPTION(ResourcesException(std::move(text)));
}

}  // namespace

// Makes an entry without an instruction and hangs a node on it. The entry comes first because the
// node takes over its id, which ties the two together. The builders below then fill in the node's
// fields through entry.node.
AsmList::Asm AsmCommands::placeholder(Node::NodeType type) const {
    auto entry = Instr(Assembler::NONE).at(lineNr);
    entry.node = Node::make(type, entry.id, deviceCount);
    return entry;
}

// Valid devices run from 0 to devices - 1: with 2 devices, 0 and 1 pass while -1 and 2 throw.
void AsmCommands::requireDevice(std::int32_t device, std::size_t devices) const {
    if (device < 0 || static_cast<std::size_t>(device) >= devices) {
        refuse(ErrorMessages::format(ErrorMessageT::MSG_40, device, devices));
    }
}

// Derives the two fields that depend on the waveform; the callers set the others. Without a
// waveform both are 0. The waveform is only read.
PlayConfig AsmCommands::channelBits(const WaveformFront* wave, bool onSecond) const {
    PlayConfig bits;
    bits.channelMask = 0;
    bits.markerBits = 0;
    if (!wave) {
        return bits;
    }
    const unsigned channels = wave->signal.channels;
    // This bound also keeps the shift below defined, since shifting a 32-bit 1u by 32 is not.
    if (channels > kMaxPlayChannels) {
        refuse(ErrorMessages::format(ErrorMessageT::MSG_158, "play", kMaxPlayChannels, channels));
    }
    // Two channels give (1 << 2) - 1 = 3. A single channel on the second output gets bit 1 alone,
    // so 2. With more channels onSecond does not change the mask.
    bits.channelMask = onSecond && channels == 1 ? 2u : (1u << channels) - 1u;
    if (encoder->isCWVFRSupported()) {
        // Two marker bits per channel, channel 0 lowest; channels from the
        // 16th on have no place in 32 bits.
        const auto& markers = wave->signal.markerBits;
        for (std::size_t i = 0; i < markers.size() && i < 16; ++i) {
            const std::uint32_t m = markers[i];
            // A set upper bit also sets the lower one: 2 becomes 3, while 1 and 3 stay as they
            // are. Markers {1, 2} give 1 | (3 << 2) = 13.
            bits.markerBits |= ((m | (m >> 1)) & 3u) << (2 * i);
        }
        // Below 4, no bit lies outside channel 0's pair: 3 moves up to 12, while a 4, which comes
        // from channel 1, stays.
        if (onSecond && bits.markerBits < 4) {
            bits.markerBits <<= 2;  // a single channel's bits go to the second channel
        }
    }
    return bits;
}

// Joins the waveform's channel bits with the caller's settings. It changes neither the waveform
// nor the builder, but throws through channelBits when there are too many channels.
PlayConfig AsmCommands::genPlayConfig(const Wave& wave, bool onSecond, bool dummy, bool now,
                                      bool hold, std::int32_t rate, std::uint32_t suppress,
                                      bool fourChannel, std::uint32_t trigger) const {
    PlayConfig config = channelBits(wave.get(), onSecond);
    config.rate = rate;
    config.suppress = suppress;
    config.is4Channel = fourChannel;
    config.trigger = trigger;
    config.precompFlags = 0;
    config.now = now;
    config.hold = hold;
    // A waveform overrides the argument, so dummy can be true only when there is none.
    config.dummy = wave ? false : dummy;
    return config;
}

// Placeholders.

AsmList::Asm AsmCommands::asmLoadPlaceholder() const {
    return placeholder(Node::NodeType::load);
}
AsmList::Asm AsmCommands::asmBranchNode() const {
    return placeholder(Node::NodeType::branch);
}
AsmList::Asm AsmCommands::asmLoopNode() const {
    return placeholder(Node::NodeType::loop);
}
AsmList::Asm AsmCommands::asmSyncPlaceholderBaltor() const {
    return placeholder(Node::NodeType::sync_baltor);
}

AsmList::Asm AsmCommands::asmSetVarPlaceholder(AsmRegister r) const {
    auto entry = placeholder(Node::NodeType::setvar);
    entry.node->indexOffsetReg = r;
    return entry;
}

AsmList::Asm AsmCommands::asmRate(std::int32_t rate) const {
    auto entry = placeholder(Node::NodeType::rate);
    entry.node->globalRate = rate;
    return entry;
}

AsmList::Asm AsmCommands::asmSetPrecompFlags(std::uint32_t flags) const {
    auto entry = placeholder(Node::NodeType::setprecomp);
    entry.node->defaultPrecompFlags = flags;
    return entry;
}

// Both checks come before placeholder(), so a refused call uses up no entry id. The node keeps the
// waveform's name, in the slot of its device.
AsmList::Asm AsmCommands::asmLockPlaceholder(const Wave& wave, std::int32_t device) const {
    if (!wave) {
        refuse(errMsg[ErrorMessageT::MSG_122]);
    }
    // The max stops a negative deviceCount from becoming a huge size in the cast, which would let
    // any device number from 0 up through.
    requireDevice(device, static_cast<std::size_t>(std::max(deviceCount, 0)));
    auto entry = placeholder(Node::NodeType::lock);
    entry.node->wavesPerDev.set(static_cast<std::size_t>(device), wave->name);
    entry.node->deviceIndex = device;
    return entry;
}

AsmList::Asm AsmCommands::asmUnlockPlaceholder(const Wave& wave, std::int32_t device) const {
    if (!wave) {
        refuse(errMsg[ErrorMessageT::MSG_223]);
    }
    requireDevice(device, static_cast<std::size_t>(std::max(deviceCount, 0)));
    auto entry = placeholder(Node::NodeType::unlock);
    entry.node->wavesPerDev.set(static_cast<std::size_t>(device), wave->name);
    entry.node->deviceIndex = device;
    return entry;
}

AsmList::Asm AsmCommands::asmPrefetch(const Wave& wave, std::int32_t device, std::int32_t reg,
                                      std::int32_t length) const {
    // Without a waveform the device is neither checked nor stored, so its value does not matter
    // then.
    if (wave) {
        requireDevice(device, static_cast<std::size_t>(std::max(deviceCount, 0)));
    }
    auto entry = placeholder(Node::NodeType::plainload);
    Node& node = *entry.node;
    node.indexOffsetReg = AsmRegister(reg);
    node.length = length;
    if (wave) {
        // This changes the waveform object that the caller shares, not just the node.
        wave->load = true;
        node.wavesPerDev.set(static_cast<std::size_t>(device), wave->name);
        node.deviceIndex = device;
    }
    return entry;
}

AsmList::Asm AsmCommands::asmPlay(const std::vector<Wave>& waves, std::int32_t device,
                                  bool onSecond, bool now, bool hold, std::int32_t rate,
                                  std::uint32_t suppress, bool fourChannel, AsmRegister indexReg,
                                  std::int32_t length, AsmRegister lengthReg,
                                  std::uint32_t trigger) const {
    // Everything that can be refused is checked before the entry is made.
    std::optional<std::string> name;
    Wave wave;
    // An empty list or a negative device skips the lookup, which leaves wave null and makes this a
    // dummy play. The bound is the number of waveforms given, not deviceCount: one waveform with
    // device 1 is refused even when two devices are configured.
    if (!waves.empty() && device >= 0) {
        requireDevice(device, waves.size());
        if (const auto& named = waves[static_cast<std::size_t>(device)]) {
            name = named->name;
            if (!wavetable) {
                refuse("no waveform table to look up waveform '" + *name + "'");
            }
            // From here on the table's entry for the name counts, not the object passed in: the
            // channel bits are read from it, and the load flag and play word are written to it.
            wave = wavetable->getWaveformByName(name);
            if (!wave) {
                refuse(ErrorMessages::format(ErrorMessageT::MSG_235, *name));
            }
        }
    }
    const PlayConfig config =
        genPlayConfig(wave, onSecond, !wave, now, hold, rate, suppress, fourChannel, trigger);

    auto entry = placeholder(Node::NodeType::play);
    Node& node = *entry.node;
    if (!waves.empty()) {
        // Resizing to the number of waveforms gives each one a slot, even if there are more of
        // them than devices. The names of all devices are recorded, and a null waveform leaves its
        // slot empty.
        node.wavesPerDev.assign(waves.size(), std::nullopt);
        for (std::size_t i = 0; i < waves.size(); ++i) {
            if (waves[i]) {
                node.wavesPerDev.set(i, waves[i]->name);
            }
        }
        node.deviceIndex = device;
    }
    node.config = config;
    node.indexOffsetReg = indexReg;
    node.length = length;
    node.lengthReg = lengthReg;
    if (wave) {
        wave->load = true;
        // While the index is negative, each play overwrites the word with its own configuration.
        // Once the waveform has an index, later plays leave the word alone.
        if (wave->waveIndex < 0) {
            wave->playConfig = static_cast<std::int32_t>(config.encodeCwvf(-1));
        }
    }
    return entry;
}

// Works on the waveform as passed, without a lookup by name, and checks the device against
// deviceCount. The fields of the configuration that are not set here keep the values a new
// PlayConfig starts with.
AsmList::Asm AsmCommands::asmTable(std::int32_t tableIndex, const Wave& wave, std::int32_t device,
                                   bool onSecond, bool now, std::int32_t rate,
                                   std::uint32_t suppress, bool fourChannel, AsmRegister indexReg,
                                   std::int32_t length) const {
    if (wave) {
        requireDevice(device, static_cast<std::size_t>(std::max(deviceCount, 0)));
    }
    PlayConfig config = channelBits(wave.get(), onSecond);
    config.rate = rate;
    config.suppress = suppress;
    config.is4Channel = fourChannel;
    config.now = now;

    auto entry = placeholder(Node::NodeType::table);
    Node& node = *entry.node;
    node.config = config;
    node.indexOffsetReg = indexReg;
    node.length = length;
    if (wave) {
        wave->load = true;
        node.wavesPerDev.set(static_cast<std::size_t>(device), wave->name);
        node.deviceIndex = device;
    }
    node.tableIndex = tableIndex;
    return entry;
}

// Synchronisation.

AsmList AsmCommands::syncBaltor(AsmRegister a, AsmRegister b, bool first) const {
    // The constant is too large for one immediate, so this yields two entries, an addi of 0 and an
    // addiu of 1024, as 1024 << 12 is 0x400000. b has to hold it until the last wtrig while a is
    // reloaded in between, so a and b must be different registers.
    AsmList list = alui(Assembler::ADDI, b, r0, Immediate(0x400000));
    if (first) {
        list.append(alui(Assembler::ADDI, a, r0, Immediate(1)));
        list.append(suser(a, 68));
        list.append(alui(Assembler::ADDI, a, r0, Immediate(0x800000)));
        list.append(wtrig(a, a));
        list.append(suser(r0, 68));
        list.append(wtrig(b, b));
        list.append(suser(r0, 68));
    } else {
        list.append(alui(Assembler::ADDI, a, r0, Immediate(0x800000)));
        list.append(wtrig(a, a));
        list.append(alui(Assembler::ADDI, a, r0, Immediate(1)));
        list.append(suser(a, 69));
        list.append(wtrig(b, b));
        list.append(suser(r0, 69));
    }
    return list;
}

// Clears both addresses, 68 and 69, so it suits either form of syncBaltor. Built directly, these
// stores hold the address as a signed immediate, where suser holds it as unsigned.
AsmList AsmCommands::unsyncBaltor() const {
    AsmList list;
    list.append(Instr(Assembler::ST).source(r0).trailing(68).at(lineNr));
    list.append(Instr(Assembler::ST).source(r0).trailing(69).at(lineNr));
    return list;
}

AsmList::Asm AsmCommands::asmSyncQuensa() const {
    return suser(r0, 110);
}

AsmList::Asm AsmCommands::asmWtrigLSPlaceholder(std::int32_t n) const {
    // Adding as unsigned lets the sum wrap, since signed overflow would be undefined: 3 gives 67
    // and 2147483647 gives -2147483585.
    const auto address = static_cast<std::int32_t>(static_cast<std::uint32_t>(n) + 64u);
    return Instr(Assembler::ST).source(r0).trailing(address).at(lineNr);
}

}  // namespace tarvek
