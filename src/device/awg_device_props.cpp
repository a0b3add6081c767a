/*
 * Supplies the fixed properties of each sequencer kind. A caller that knows the kind only at run
 * time uses the dispatching getAwgDeviceProps, whose switch picks a specialisation; that one
 * combines a path set, a size limit and its own values through makeProps. largestImageBytes
 * answers for a kind without a device and repeats the limits by hand, so the two must be changed
 * together. The path sets are strings built during static initialisation, so a static initialiser
 * in another source file must not call these functions.
 */
#include "device/awg_device_props.hpp"

#include <utility>

#include "foundation/exception.hpp"

namespace tarvek {

namespace {

// Shared by baltor, quensa and fendral.
const AwgPathPatterns awgPathPatternsDefault{
    "/$device$/awgs/$index$/elf/data",
    "/$device$/awgs/$index$/elf/progress",
    "/$device$/awgs/$index$/enable",
};
// Used by vardel_qa alone; its nodes lie under a generator branch of the channel instead of an awg
// one.
const AwgPathPatterns awgPathPatternsVardelQa{
    "/$device$/qachannels/$index$/generator/elf/data",
    "/$device$/qachannels/$index$/generator/elf/progress",
    "/$device$/qachannels/$index$/generator/enable",
};
// Shared by vardel_sg and vardel_qc_sg.
const AwgPathPatterns awgPathPatternsVardelSg{
    "/$device$/sgchannels/$index$/awg/elf/data",
    "/$device$/sgchannels/$index$/awg/elf/progress",
    "/$device$/sgchannels/$index$/awg/enable",
};
// Used by vardel_li and copied into the palmevo and duvrik sets below, so a change here reaches
// all three kinds.
const AwgPathPatterns awgPathPatternsVardelLi{
    "/$device$/raw/awgs/$index$/elf/data",
    "/$device$/raw/awgs/$index$/elf/progress",
    "/$device$/raw/awgs/$index$/enable",
};
// Defined after awgPathPatternsVardelLi in this file, so initialised after it.
const AwgPathPatterns awgPathPatternsPalmevo = awgPathPatternsVardelLi;
// The order matters here too: placed above its source, this would copy strings that are not yet
// constructed.
const AwgPathPatterns awgPathPatternsDuvrik = awgPathPatternsVardelLi;

constexpr std::uint64_t maxElfSizeSmall = 0x10000000;  // 256 MiB
constexpr std::uint64_t maxElfSizeLarge = 0x80000000;  // 2 GiB
constexpr const char* fpgaRevision = "/$device$/system/fpgarevision";

// Groups the values that a specialisation passes as one braced list. It owns its strings, so
// makeProps can move them on.
struct AwgDevicePropsWithDefault {
    AwgPathPatterns paths;
    bool fifoAllocation;
    std::string revisionNode;
};

// Takes shared by value: the path set is copied once from its constant and then moved into the
// result. Moving the strings does not touch fifoAllocation, which is read in between. The
// designated initialisers must keep the member order of AwgDeviceProps.
AwgDeviceProps makeProps(AwgDeviceType type, AwgDevicePropsWithDefault shared,
                         std::uint64_t maxElfSize, std::uint32_t memoryOffset,
                         SampleFormat sampleFormat) {
    return AwgDeviceProps{
        .type = type,
        .paths = std::move(shared.paths),
        .maxElfSize = maxElfSize,
        .memoryOffset = memoryOffset,
        .sampleFormat = sampleFormat,
        .fifoAllocation = shared.fifoAllocation,
        .revisionNode = std::move(shared.revisionNode),
    };
}

}  // namespace

template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::baltor>(const DeviceType&) {
    return makeProps(AwgDeviceType::baltor, {awgPathPatternsDefault, false, fpgaRevision},
                     maxElfSizeSmall, 0xD0000000, SampleFormat::baltor);
}

template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::quensa>(const DeviceType& device) {
    // The one property that depends on the installed options. With ME the limit is 0x80000000,
    // without it 0x10000000; the remaining values are the same either way.
    const bool hasMemoryExtension = device.hasOption(DeviceOption::ME);
    return makeProps(
        AwgDeviceType::quensa, {awgPathPatternsDefault, true, "/$device$/system/slaverevision"},
        hasMemoryExtension ? maxElfSizeLarge : maxElfSizeSmall, 0x80000000, SampleFormat::quensa);
}

template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::fendral>(const DeviceType&) {
    // The same values as baltor, apart from the type.
    return makeProps(AwgDeviceType::fendral, {awgPathPatternsDefault, false, fpgaRevision},
                     maxElfSizeSmall, 0xD0000000, SampleFormat::baltor);
}

template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::vardel_qa>(const DeviceType&) {
    // The one kind with its own sample format, and the one 2 GiB kind without FIFO allocation.
    return makeProps(AwgDeviceType::vardel_qa, {awgPathPatternsVardelQa, false, fpgaRevision},
                     maxElfSizeLarge, 0, SampleFormat::vardel_qa);
}

template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::vardel_sg>(const DeviceType&) {
    // Device words are in the quensa format here, as for the other kinds below.
    return makeProps(AwgDeviceType::vardel_sg, {awgPathPatternsVardelSg, true, fpgaRevision},
                     maxElfSizeLarge, 0, SampleFormat::quensa);
}

template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::vardel_qc_sg>(const DeviceType&) {
    // Differs from vardel_sg in the type alone.
    return makeProps(AwgDeviceType::vardel_qc_sg, {awgPathPatternsVardelSg, true, fpgaRevision},
                     maxElfSizeLarge, 0, SampleFormat::quensa);
}

template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::vardel_li>(const DeviceType&) {
    return makeProps(AwgDeviceType::vardel_li, {awgPathPatternsVardelLi, true, fpgaRevision},
                     maxElfSizeLarge, 0, SampleFormat::quensa);
}

template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::palmevo>(const DeviceType&) {
    return makeProps(AwgDeviceType::palmevo, {awgPathPatternsPalmevo, true, fpgaRevision},
                     maxElfSizeLarge, 0, SampleFormat::quensa);
}

template <>
AwgDeviceProps getAwgDeviceProps<AwgDeviceType::duvrik>(const DeviceType&) {
    return makeProps(AwgDeviceType::duvrik, {awgPathPatternsDuvrik, true, fpgaRevision},
                     maxElfSizeLarge, 0, SampleFormat::quensa);
}

// Gives the upper bound over all option sets, so quensa counts as 2 GiB although a device without
// ME takes 256 MiB. A new kind needs an entry here as well, or it falls to the default and gets 0.
std::uint64_t largestImageBytes(AwgDeviceType kind) {
    switch (kind) {
        case AwgDeviceType::baltor:
        case AwgDeviceType::fendral:
            return maxElfSizeSmall;
        case AwgDeviceType::quensa:  // with the memory extension
        case AwgDeviceType::vardel_qa:
        case AwgDeviceType::vardel_sg:
        case AwgDeviceType::vardel_qc_sg:
        case AwgDeviceType::vardel_li:
        case AwgDeviceType::palmevo:
        case AwgDeviceType::duvrik:
            return maxElfSizeLarge;
        default:
            return 0;
    }
}

// Has no default label, so a compiler that checks switches over enums can report a kind that was
// left out.
AwgDeviceProps getAwgDeviceProps(AwgDeviceType kind, const DeviceType& device) {
    switch (kind) {
        case AwgDeviceType::baltor:
            return getAwgDeviceProps<AwgDeviceType::baltor>(device);
        case AwgDeviceType::quensa:
            return getAwgDeviceProps<AwgDeviceType::quensa>(device);
        case AwgDeviceType::fendral:
            return getAwgDeviceProps<AwgDeviceType::fendral>(device);
        case AwgDeviceType::vardel_qa:
            return getAwgDeviceProps<AwgDeviceType::vardel_qa>(device);
        case AwgDeviceType::vardel_sg:
            return getAwgDeviceProps<AwgDeviceType::vardel_sg>(device);
        case AwgDeviceType::vardel_qc_sg:
            return getAwgDeviceProps<AwgDeviceType::vardel_qc_sg>(device);
        case AwgDeviceType::vardel_li:
            return getAwgDeviceProps<AwgDeviceType::vardel_li>(device);
        case AwgDeviceType::palmevo:
            return getAwgDeviceProps<AwgDeviceType::palmevo>(device);
        case AwgDeviceType::duvrik:
            return getAwgDeviceProps<AwgDeviceType::duvrik>(device);
        case AwgDeviceType::unsupported:
            break;
    }
    // Reached by unsupported and by a value that matches no case, such as a number cast to the
    // enum.
    BOOST_THROW_EXCEPTION(
        RIZUZCompilerException("Instantiated compiler for unsupported device type"));
}

}  // namespace tarvek
