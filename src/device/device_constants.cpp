/*
 * Builds the constants record of an AWG sequencer kind and returns it by value. Two builders spell
 * out a full record, one for baltor and fendral and one for vardel_sg and vardel_qc_sg; the
 * remaining builders copy the second and overwrite the fields that differ. getDeviceConstants
 * picks the builder and throws for a value that is no supported kind. A change in the vardel_sg
 * record therefore reaches each derived kind that does not override the field.
 */
#include "device/device_constants.hpp"

#include "foundation/exception.hpp"

namespace tarvek {

namespace {

// The Baltor generation (baltor, fendral) shares every value.
constexpr DeviceConstants baltorGeneration(AwgDeviceType kind) {
    // Designated initializers must follow the declaration order in DeviceConstants, and a field
    // left out would silently become zero or false.
    return {
        .kind = kind,
        .fifoPlayMode = false,
        .versionWord = 38322,
        .waveformMemoryBytes = 131072,
        .cachePageSize = 32,
        .cacheLineBytes = 4096,
        .loadBlockLines = 4,
        .linesPerBlock = 2,
        .fixedPlayMaxLines = 16,
        .allocationAlignment = 64,
        .registerCount = 16,
        .userRegisterCount = 1024,
        .unreadValue = 4444,
        .waitOverheadCycles = 6,
        .fillerWaveLength = 16,
        .lengthGranularity = 8,
        .minDigTriggerWaveLength = 0,
        .minIndexedWaveLength = 16,
        .bitsPerSample = 16,
        .counterCount = 0,
        .maxInstructions = 1024,
        .maxWaveforms = 16000,
        .userRegReadWaitCycles = 0,
        .sampleRate = 1.8e9,
        .dataTypeShiftBase = 0,
        .oscPhaseResetWaitCycles = 0,
        .mappedWaveformPlacement = false,
        .oscillatorCount = 0,
        .holdPlaysKeepConfig = false,
    };
}

// The values most later kinds share; each kind changes what differs.
constexpr DeviceConstants vardelSg(AwgDeviceType kind) {
    return {
        .kind = kind,
        .fifoPlayMode = false,
        .versionWord = 70146,
        .waveformMemoryBytes = 393216,
        .cachePageSize = 64,
        .cacheLineBytes = 4096,
        .loadBlockLines = 104,
        .linesPerBlock = 2,
        .fixedPlayMaxLines = 16,
        .allocationAlignment = 64,
        .registerCount = 16,
        .userRegisterCount = 1024,
        .unreadValue = 3333,
        .waitOverheadCycles = 6,
        .fillerWaveLength = 32,
        .lengthGranularity = 16,
        .minDigTriggerWaveLength = 128,
        .minIndexedWaveLength = 16,
        .bitsPerSample = 16,
        .counterCount = 2,
        .maxInstructions = 32768,
        .maxWaveforms = 16000,
        .userRegReadWaitCycles = 1165,
        .sampleRate = 2.0e9,
        .dataTypeShiftBase = 12,
        .oscPhaseResetWaitCycles = 3,
        .mappedWaveformPlacement = true,
        .oscillatorCount = 8,
        .holdPlaysKeepConfig = true,
    };
}

constexpr DeviceConstants quensa() {
    // Passing the kind here sets it in the copy; fields not assigned below, such as unreadValue
    // 3333, keep the vardel_sg value.
    auto c = vardelSg(AwgDeviceType::quensa);
    c.fifoPlayMode = true;
    c.versionWord = 70147;
    c.waveformMemoryBytes = 1048576;
    c.loadBlockLines = 4;
    c.minIndexedWaveLength = 32;
    c.maxInstructions = 16384;
    c.sampleRate = 2.4e9;
    c.dataTypeShiftBase = 10;
    c.oscPhaseResetWaitCycles = 5;
    c.oscillatorCount = 0;
    return c;
}

// Takes the same memory size, block lines and instruction limit as quensa, but keeps the base
// sample rate of 2.0e9.
constexpr DeviceConstants vardelQa() {
    auto c = vardelSg(AwgDeviceType::vardel_qa);
    c.versionWord = 69878;
    c.waveformMemoryBytes = 1048576;
    c.loadBlockLines = 4;
    c.minIndexedWaveLength = 32;
    c.maxInstructions = 16384;
    c.dataTypeShiftBase = 10;
    c.oscPhaseResetWaitCycles = 0;
    c.oscillatorCount = 6;
    c.holdPlaysKeepConfig = false;
    return c;
}

// vardel_li and duvrik: small cache lines, one block spanning the memory.
constexpr DeviceConstants lockIn(AwgDeviceType kind) {
    auto c = vardelSg(kind);
    c.versionWord = 69878;
    c.cachePageSize = 16;
    c.cacheLineBytes = 16;
    // 24576 lines of 16 bytes make 393216, the inherited waveformMemoryBytes; the three values
    // must change together for the block to span the memory.
    c.loadBlockLines = 24576;
    return c;
}

constexpr DeviceConstants palmevo() {
    auto c = vardelSg(AwgDeviceType::palmevo);
    c.versionWord = 69878;
    c.cachePageSize = 48;
    c.cacheLineBytes = 48;
    // 8192 lines of 48 bytes again give the inherited 393216 bytes.
    c.loadBlockLines = 8192;
    c.fillerWaveLength = 96;
    // The lengths around this are multiples of 48: 96 is two units and 384 is eight.
    c.lengthGranularity = 48;
    c.minDigTriggerWaveLength = 384;
    c.minIndexedWaveLength = 96;
    c.sampleRate = 1.2e10;
    return c;
}

}  // namespace

DeviceConstants getDeviceConstants(AwgDeviceType kind) {
    // Without a default label, compilers that warn about unhandled enumerators can point to a
    // newly added kind.
    switch (kind) {
        case AwgDeviceType::baltor:
        case AwgDeviceType::fendral:
            return baltorGeneration(kind);
        case AwgDeviceType::quensa:
            return quensa();
        case AwgDeviceType::vardel_qa:
            return vardelQa();
        case AwgDeviceType::vardel_sg:
        case AwgDeviceType::vardel_qc_sg:
            // Two kinds share this record, so the requested kind is passed through and stays
            // distinguishable in the result.
            return vardelSg(kind);
        case AwgDeviceType::vardel_li:
        case AwgDeviceType::duvrik:
            return lockIn(kind);
        case AwgDeviceType::palmevo:
            return palmevo();
        case AwgDeviceType::unsupported:
            break;
    }
    // Reached for unsupported and for values without an enumerator, such as 3. The macro does not
    // return, so no return statement follows.
    BOOST_THROW_EXCEPTION(
        RIZUZCompilerException("Instantiated compiler for unsupported device type"));
}

}  // namespace tarvek
