// The node maps of the kinds whose settings are symbolic (a name and
// indices): Tavik (kind 2), the Kelo readout and signal-generator kinds
// (8, 16 and 32) and the lock-in kinds (64, 128, 256). Only Tavik has fast
// addresses.

#include "nodes/node_map.hpp"
#include "nodes/node_map_tables.hpp"

namespace tarvek {

namespace {

using node_tables::SymbolicRow;
using T = NodeMapType;

// The three settings of an odd sine generator lie 0xC above those of an
// even one; the oscillator frequencies take two words each.
constexpr SymbolicRow kTavik[] = {
    {.path = "oscs/{}/freq", .counts = {16}, .name = "OSCFREQ", .type = T::Frequency,
     .fastBase = 0x0, .fastStep = 8},
    {.path = "oscs/phasereset", .name = "OSCPHASERST", .type = T::Integer, .fastBase = 0x88},
    {.path = "sines/{}/oscselect", .counts = {8}, .name = "SINEOSCSEL", .type = T::Integer,
     .fastBase = 0x9C, .fastStep = 0xC, .fastByParity = true},
    {.path = "sines/{}/phaseshift", .counts = {8}, .name = "SINEPHASE", .type = T::Phase,
     .fastBase = 0xA0, .fastStep = 0xC, .fastByParity = true},
    {.path = "sines/{}/harmonic", .counts = {8}, .name = "SINEHARM", .type = T::Integer,
     .fastBase = 0xA4, .fastStep = 0xC, .fastByParity = true},
    {.path = "sines/{}/amplitudes/{}", .counts = {8, 2}, .name = "SINEAMPL", .type = T::Float},
    {.path = "sines/{}/enables/{}", .counts = {8, 2}, .name = "SINEENABLE", .type = T::Integer},
    {.path = "awgs/{}/outputs/{}/gains/{}", .counts = {4, 2, 2}, .name = "AWGOUTGAIN",
     .type = T::Float},
    {.path = "awgs/{}/outputs/{}/modulation/carriers/{}/harmonic", .counts = {4, 2, 4},
     .name = "AWGMODHARM", .type = T::Integer},
    {.path = "awgs/{}/outputs/{}/modulation/carriers/{}/oscselect", .counts = {4, 2, 4},
     .name = "AWGMODOSCSEL", .type = T::Integer},
    {.path = "awgs/{}/outputs/{}/modulation/carriers/{}/phaseshift", .counts = {4, 2, 4},
     .name = "AWGMODPHASE", .type = T::Float},
    {.path = "_/dios/0/output", .name = "DIOOUTPUT", .type = T::Integer, .extraIndex = 0},
};

// Each {} in a path has one entry in counts, in the same order: here the channel bound 4 comes
// first, then the oscillator bound 6. Reordering one without the other would swap the bounds.
constexpr SymbolicRow kReadout[] = {
    {.path = "qachannels/{}/oscs/{}/freq", .counts = {4, 6}, .name = "QAOSCFREQ",
     .type = T::Frequency},
};

// In the phase row the sine index is the literal 0 in the path, so counts bounds the channel alone
// and the fixed 0 is given as extraIndex.
constexpr SymbolicRow kSignalGenerator[] = {
    {.path = "sgchannels/{}/oscs/{}/freq", .counts = {8, 8}, .name = "SGOSCFREQ",
     .type = T::Frequency},
    {.path = "sgchannels/{}/sines/0/phaseshift", .counts = {8}, .name = "SGSINEPHASE",
     .type = T::Phase, .extraIndex = 0},
};

// Three device types below are built from this one table, so a change to a row or a count reaches
// them all. The gain path has no placeholder and therefore no counts.
constexpr SymbolicRow kLockIn[] = {
    {.path = "oscs/{}/freq", .counts = {8}, .name = "LIOSCFREQ", .type = T::Frequency},
    {.path = "generators/{}/phaseshift", .counts = {8}, .name = "LIGENPHASE", .type = T::Phase},
    {.path = "awg/gain", .name = "LIAWGGAIN", .type = T::Float, .extraIndex = 0},
};

// Turns one table into a new map on each call; the caller owns the result. The span refers to
// constexpr arrays at namespace scope, which outlive the call.
std::unique_ptr<NodeMap> build(std::span<const SymbolicRow> rows) {
    NodeMap::Entries entries;
    // Fills the entries in place, so it has to come before they are moved into the map.
    node_tables::addSymbolic(entries, rows);
    return std::make_unique<NodeMap>(std::move(entries));
}

}  // namespace

// Each specialization only picks the table for its device type; the work is done in build.
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::quensa>::get() { return build(kTavik); }
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::vardel_qa>::get() { return build(kReadout); }
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::vardel_sg>::get() {
    return build(kSignalGenerator);
}
// The three types from here on take the same rows, but each call still returns a separate map.
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::vardel_li>::get() { return build(kLockIn); }
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::palmevo>::get() { return build(kLockIn); }
std::unique_ptr<NodeMap> GetNodeMap<AwgDeviceType::duvrik>::get() { return build(kLockIn); }

}  // namespace tarvek
