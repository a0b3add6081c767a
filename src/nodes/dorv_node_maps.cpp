// The node maps of the Dorv sequencers: Dorvka (kind 1) and Dorvre (kind 4).
// Every setting has a fixed register address; the Dorvre map is a part of
// the Dorvka map (one oscillator instead of eight, no demodulators,
// modulators, boxcars, pulse-width analysers, PIDs, arithmetic units or
// digital output) plus the readout integration length.

#include "nodes/node_map.hpp"
#include "nodes/node_map_tables.hpp"

namespace tarvek {

namespace {

using node_tables::DirectGroup;
using node_tables::DirectLeaf;
constexpr auto F = NodeMapType::Float;
// Leaves of type D or L have at least eight bytes before the next offset: preoffset at 0x00 is
// followed by offset at 0x08, samplecount at 0x20 by holdoff at 0x28. Other leaves may sit four
// bytes apart.
constexpr auto D = NodeMapType::Double;
constexpr auto L = NodeMapType::Long;

// Used by both maps from base 0x1400, with eight repeats for Dorvka and one for Dorvre, so a
// change here reaches both.
constexpr DirectLeaf kOsc[] = {
    {"freq", 0x00, NodeMapType::Frequency, 1, 0, 0x0, 8},
};

// Offsets count from the base of one demodulator. With groups 0x80 apart from 0x1500,
// demods/1/rate lies at 0x1500 + 0x80 + 0x0C = 0x158C.
constexpr DirectLeaf kDemod[] = {
    {"adcselect", 0x00},
    {"order", 0x04},
    {"rate", 0x0C, F},
    {"oscselect", 0x10, NodeMapType::Integer, 1, 0, 0x30000040, 4},
    {"harmonic", 0x14},
    {"phaseshift", 0x18, NodeMapType::Integer, 1, 0, 0x3000008C, 0x40},
    {"sinc", 0x1C},
    {"bypass", 0x20},
    {"timeconstant", 0x24, F},
    {"enable", 0x28},
};

// The channel leaves interleave: inputselect takes 0x28 and 0x30, bwlimit 0x2C and 0x34, ending
// right before segments/count at 0x38. The limits repeat every 0xC bytes, so limitlower takes 0xA0
// and 0xAC, limitupper 0xA4 and 0xB0.
constexpr DirectLeaf kScope[] = {
    {"enable", 0x00},
    {"time", 0x04},
    {"trigenable", 0x08},
    {"trigrising", 0x0C},
    {"trigfalling", 0x10},
    {"triglevel", 0x14, F},
    {"length", 0x18},
    {"trigholdoff", 0x1C, F},
    {"trigchannel", 0x24},
    {"channels/{}/inputselect", 0x28, NodeMapType::Integer, 2, 8},
    {"channels/{}/bwlimit", 0x2C, NodeMapType::Integer, 2, 8},
    {"segments/count", 0x38},
    {"channel", 0x3C},
    {"single", 0x40},
    {"trighysteresis/absolute", 0x50, F},
    {"cont", 0x54},
    {"trighysteresis/relative", 0x5C, F},
    {"trighysteresis/mode", 0x60},
    {"trigforce", 0x64},
    {"segments/counts/enable", 0x6C},
    {"trigstate", 0x78},
    {"triggate/enable", 0x80},
    {"triggate/inputselect", 0x84},
    {"trigreference", 0x88, F},
    {"trigdelay", 0x8C, F},
    {"trigholdofftriggerenable", 0x90},
    {"trigholdofftrigger", 0x94},
    {"channels/{}/limitlower", 0xA0, F, 2, 0xC},
    {"channels/{}/limitupper", 0xA4, F, 2, 0xC},
};

// The two enables fill 0x00 and 0x04; a third would land on rate at 0x08.
constexpr DirectLeaf kScopeStream[] = {
    {"enables/{}", 0x00, NodeMapType::Integer, 2, 4},
    {"rate", 0x08},
};

constexpr DirectLeaf kDio[] = {
    {"output", 0x00},
};

// The second input starts 0x80 after the first, so sigins/1/range is 0x1D00 + 0x80 + 0x28 =
// 0x1DA8.
constexpr DirectLeaf kSigin[] = {
    {"ac", 0x04},     {"imp50", 0x08}, {"bw", 0x20},        {"on", 0x24},
    {"range", 0x28},  {"diff", 0x3C},  {"autorange", 0x40}, {"scaling", 0x44, F},
};

constexpr DirectLeaf kSigout[] = {
    {"on", 0x00}, {"range", 0x04, F}, {"imp50", 0x14}, {"autorange", 0x20}, {"offset", 0x30, F},
};

// A separate table because these registers start at 0x2000, away from the other sigouts leaves at
// 0x1E00, though the paths share a prefix. Eight pairs of 8 bytes fill the 0x40 between outputs
// exactly: sigouts/1/enables/3 is 0x2000 + 0x40 + 0x18 = 0x2058.
constexpr DirectLeaf kSigoutMixer[] = {
    {"enables/{}", 0x00, NodeMapType::Integer, 8, 8},
    {"amplitudes/{}", 0x04, F, 8, 8},
};

// The carrier and the two sidebands lie 4 bytes apart in each column.
constexpr DirectLeaf kMod[] = {
    {"enable", 0x00},
    {"output", 0x04},
    {"mode", 0x08},
    {"sidebands/{}/mode", 0x0C, NodeMapType::Integer, 2, 4},
    {"freqdevenable", 0x14},
    {"freqdev", 0x18, F},
    {"index", 0x1C, F},
    {"sampleenable", 0x20},
    {"operation", 0x24},
    {"rate", 0x28, F},
    {"trigger", 0x2C},
    {"carrier/inputselect", 0x30},
    {"sidebands/{}/inputselect", 0x34, NodeMapType::Integer, 2, 4},
    {"carrier/order", 0x3C},
    {"sidebands/{}/order", 0x40, NodeMapType::Integer, 2, 4},
    {"carrier/timeconstant", 0x48, F},
    {"sidebands/{}/timeconstant", 0x4C, F, 2, 4},
    {"carrier/oscselect", 0x54},
    {"sidebands/{}/oscselect", 0x58, NodeMapType::Integer, 2, 4},
    {"carrier/harmonic", 0x60},
    {"sidebands/{}/harmonic", 0x64, NodeMapType::Integer, 2, 4},
    {"carrier/phaseshift", 0x6C, F},
    {"sidebands/{}/phaseshift", 0x70, F, 2, 4},
    {"carrier_enable", 0x78},
    {"sidebands/{}/enable", 0x7C, NodeMapType::Integer, 2, 4},
    {"carrier_gain", 0x84, F},
    {"sideband0_gain", 0x88, F},
    {"sideband1_gain", 0x8C, F},
};

constexpr DirectLeaf kBoxcar[] = {
    {"enable", 0x00},          {"periods", 0x04},          {"windowstart", 0x08, F},
    {"insel", 0x18},           {"oscsel", 0x1C},           {"limitrate", 0x2C, F},
    {"baseline/enable", 0x30}, {"baseline/windowstart", 0x34, F}, {"windowsize", 0x3C, F},
};

// The input analysers have the first ten leaves of the output analysers.
constexpr DirectLeaf kPwa[] = {
    {"enable", 0x00},      {"single", 0x04},      {"oscselect", 0x08},
    {"insel", 0x0C},       {"mode", 0x10},        {"harmonic", 0x14},
    {"shift", 0x18, F},    {"termination", 0x1C}, {"samplecount", 0x20, L},
    {"holdoff", 0x28, F},  {"progress", 0x2C, F}, {"status", 0x30},
};
// Counted from the front of kPwa, which leaves out progress and status. Inserting or reordering
// leaves ahead of those two changes what the input analysers get.
constexpr std::size_t kInputPwaLeaves = 10;

// Offsets must stay below 0x100, the distance between units: pids/3/center is 0x4800 + 0x300 +
// 0x74 = 0x4B74.
constexpr DirectLeaf kPid[] = {
    {"enable", 0x00},
    {"demod/adcselect", 0x04},
    {"demod/order", 0x08},
    {"demod/timeconstant", 0x0C, F},
    {"setpoint", 0x10, F},
    {"dlimittimeconstant", 0x14, F},
    {"limitupper", 0x18, F},
    {"limitlower", 0x1C, F},
    {"p", 0x20, F},
    {"i", 0x24, F},
    {"d", 0x28, F},
    {"demod/harmonic", 0x2C},
    {"outputchannel", 0x34},
    {"output", 0x38},
    {"phaseunwrap", 0x48},
    {"stream/rate", 0x5C, F},
    {"rate", 0x64, F},
    {"mode", 0x68},
    {"inputsource", 0x6C},
    {"inputchannel", 0x70},
    {"center", 0x74, D},
    {"pll/automode", 0x94},
};

// The sixteen user registers run from 0x60 to 0x9C, so awgs/0/userregs/15 is at 0x509C.
constexpr DirectLeaf kAwg[] = {
    {"enable", 0x00},
    {"single", 0x04},
    {"time", 0x08},
    {"userregs/{}", 0x60, NodeMapType::Integer, 16, 4},
};

constexpr DirectLeaf kAwgTrigger[] = {
    {"level", 0x00, F},         {"hysteresis/absolute", 0x04, F},
    {"hysteresis/relative", 0x08, F}, {"hysteresis/mode", 0x0C},
    {"rising", 0x10},           {"falling", 0x14},
    {"channel", 0x18},          {"force", 0x1C},
    {"state", 0x20},            {"gate/enable", 0x24},
    {"gate/inputselect", 0x28},
};

// Four registers fill the 0x10 bytes between auxiliary triggers, so a fifth leaf would overlap the
// next trigger's channel.
constexpr DirectLeaf kAwgAuxTrigger[] = {
    {"channel", 0x00}, {"rising", 0x04}, {"falling", 0x08}, {"state", 0x0C},
};

constexpr DirectLeaf kAwgOutput[] = {
    {"amplitude", 0x00, F},
    {"mode", 0x04},
};

// The highest address used is auxouts/3/demodselect, 0xD700 + 0xC0 + 0x38 = 0xD7F8.
constexpr DirectLeaf kAuxout[] = {
    {"preoffset", 0x00, D},  {"offset", 0x08, F},   {"scale", 0x10, F},
    {"limitlower", 0x20, F}, {"limitupper", 0x24, F}, {"outputselect", 0x34},
    {"demodselect", 0x38},
};

constexpr DirectLeaf kTriggerIn[] = {
    {"imp50", 0x00},
    {"level", 0x04},
    {"dcc_fedge", 0x10},
};

// Offsets must stay below the 0x20 between outputs; triggers/out/2/delay is 0xDA00 + 0x40 + 0x14 =
// 0xDA54.
constexpr DirectLeaf kTriggerOut[] = {
    {"srcsel", 0x00}, {"dir", 0x04}, {"static_value", 0x08}, {"hold", 0x10}, {"delay", 0x14, F},
};

// The polar units have the leaves of the cartesian ones and two more.
constexpr DirectLeaf kAuCart[] = {
    {"mode", 0x00},
    {"enable", 0x04},
    {"rate", 0x08, F},
    {"ops/{}/demodselect", 0x10, NodeMapType::Integer, 2, 0x10},
    {"ops/{}/value", 0x14, NodeMapType::Integer, 2, 0x10},
    {"ops/{}/coeff", 0x18, NodeMapType::Integer, 2, 0x10},
    {"ops/{}/scale", 0x1C, F, 2, 0x10},
};
// Both offsets fall in gaps of kAuCart: 0x0C between rate and the first operand, 0x34 past the
// last operand's scale at 0x2C.
constexpr DirectLeaf kAuPolarExtra[] = {
    {"reserved1", 0x0C},
    {"flags", 0x34},
};

constexpr DirectLeaf kQa[] = {
    {"integration/length", 0x00, NodeMapType::Integer, 1, 0, 0x34, 0},
};

// The groups both maps hold, with the same addresses.
constexpr DirectGroup kShared[] = {
    {"scopes/0/", 1, 0x1A00, 0, kScope},
    {"scopes/0/stream/", 1, 0xEC00, 0, kScopeStream},
    {"sigins/{}/", 2, 0x1D00, 0x80, kSigin},
    {"sigouts/{}/", 2, 0x1E00, 0x40, kSigout},
    {"sigouts/{}/", 2, 0x2000, 0x40, kSigoutMixer},
    {"awgs/0/", 1, 0x5000, 0, kAwg},
    {"awgs/0/triggers/{}/", 2, 0x5200, 0x40, kAwgTrigger},
    {"awgs/0/auxtriggers/{}/", 2, 0x5300, 0x10, kAwgAuxTrigger},
    {"awgs/0/outputs/{}/", 2, 0x5500, 0x40, kAwgOutput},
    {"auxouts/{}/", 4, 0xD700, 0x40, kAuxout},
    {"triggers/in/{}/", 4, 0xD900, 0x20, kTriggerIn},
    {"triggers/out/{}/", 4, 0xDA00, 0x20, kTriggerOut},
};

// The two aupolars rows describe the same units, so their count, base and spacing must change
// together.
const DirectGroup kDorvkaOnly[] = {
    {"oscs/{}/", 8, 0x1400, 8, kOsc},
    {"demods/{}/", 8, 0x1500, 0x80, kDemod},
    {"_/dios/0/", 1, 0x1C0C, 0, kDio},
    {"mods/{}/", 2, 0x2200, 0x100, kMod},
    {"boxcars/{}/", 2, 0x4200, 0x80, kBoxcar},
    {"outputpwas/{}/", 2, 0x4300, 0x80, kPwa},
    {"inputpwas/{}/", 2, 0x4400, 0x80, std::span(kPwa).first(kInputPwaLeaves)},
    {"pids/{}/", 4, 0x4800, 0x100, kPid},
    {"aucarts/{}/", 2, 0xE800, 0x40, kAuCart},
    {"aupolars/{}/", 2, 0xEA00, 0x40, kAuCart},
    {"aupolars/{}/", 2, 0xEA00, 0x40, kAuPolarExtra},
};

// The oscillators are listed here and in kDorvkaOnly, not in kShared, because a group row carries
// a single count; oscs/0 has the same address in both maps.
constexpr DirectGroup kDorvreOnly[] = {
    {"oscs/{}/", 1, 0x1400, 8, kOsc},
    {"qas/0/", 1, 0x673C, 0, kQa},
};

}  // namespace

// Builds a new map on each call, which the caller owns. The two tables have no path in common, and
// new rows should keep it so.
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::baltor>::get() {
    NodeMap::Entries entries;
    node_tables::addDirect(entries, kShared);
    node_tables::addDirect(entries, kDorvkaOnly);
    return std::make_unique<NodeMap>(std::move(entries));
}

// A row added to kShared shows up in this map and in the one above; Dorvre settings alone belong
// in kDorvreOnly.
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::fendral>::get() {
    NodeMap::Entries entries;
    node_tables::addDirect(entries, kShared);
    node_tables::addDirect(entries, kDorvreOnly);
    return std::make_unique<NodeMap>(std::move(entries));
}

}  // namespace tarvek
