/*
 * Pins the property table of the nine sequencer kinds and the rules around it. The first test goes
 * through the run-time dispatch and compares literal values, so an accidental change of a constant
 * shows up here. Others call the specialisations directly to show what the device options change,
 * which kinds share path sets, and that largestImageBytes agrees with the limits the
 * specialisations return. The last test covers values that are no supported kind.
 */
#include "device/awg_device_props.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "foundation/exception.hpp"

namespace tarvek {
namespace {

using K = AwgDeviceType;

// Compares the three patterns one by one; a pattern added to AwgPathPatterns has to be added here
// too, or differences in it go unnoticed.
bool samePaths(const AwgPathPatterns& a, const AwgPathPatterns& b) {
    return a.elfDataPath == b.elfDataPath && a.elfProgressPath == b.elfProgressPath &&
           a.enablePath == b.enablePath;
}

TEST(AwgDeviceProps, EveryKind) {
    struct Case {
        AwgDeviceType kind;
        std::uint64_t maxElfSize;
        std::uint32_t memoryOffset;
        // Held as a number, so the test also fixes the numeric values of the enumerators: 0 for
        // baltor, 1 for quensa and 2 for vardel_qa.
        std::uint32_t sampleFormat;
        bool fifoAllocation;
        const char* elfDataPath;
        const char* revisionNode;
    };
    const Case cases[] = {
        {K::baltor, 0x10000000, 0xD0000000, 0, false, "/$device$/awgs/$index$/elf/data",
         "/$device$/system/fpgarevision"},
        {K::quensa, 0x10000000, 0x80000000, 1, true, "/$device$/awgs/$index$/elf/data",
         "/$device$/system/slaverevision"},
        {K::fendral, 0x10000000, 0xD0000000, 0, false, "/$device$/awgs/$index$/elf/data",
         "/$device$/system/fpgarevision"},
        {K::vardel_qa, 0x80000000, 0, 2, false, "/$device$/qachannels/$index$/generator/elf/data",
         "/$device$/system/fpgarevision"},
        {K::vardel_sg, 0x80000000, 0, 1, true, "/$device$/sgchannels/$index$/awg/elf/data",
         "/$device$/system/fpgarevision"},
        {K::vardel_qc_sg, 0x80000000, 0, 1, true, "/$device$/sgchannels/$index$/awg/elf/data",
         "/$device$/system/fpgarevision"},
        {K::vardel_li, 0x80000000, 0, 1, true, "/$device$/raw/awgs/$index$/elf/data",
         "/$device$/system/fpgarevision"},
        {K::palmevo, 0x80000000, 0, 1, true, "/$device$/raw/awgs/$index$/elf/data",
         "/$device$/system/fpgarevision"},
        {K::duvrik, 0x80000000, 0, 1, true, "/$device$/raw/awgs/$index$/elf/data",
         "/$device$/system/fpgarevision"},
    };
    // No options are given, which is why the quensa row expects the small limit of 0x10000000.
    const DeviceType device("TAVIK8", "");
    for (const auto& c : cases) {
        const auto props = getAwgDeviceProps(c.kind, device);
        // Printed with a failure to tell which row it came from.
        const auto kind = static_cast<unsigned>(c.kind);
        EXPECT_EQ(props.type, c.kind) << kind;
        EXPECT_EQ(props.maxElfSize, c.maxElfSize) << kind;
        EXPECT_EQ(props.memoryOffset, c.memoryOffset) << kind;
        EXPECT_EQ(static_cast<std::uint32_t>(props.sampleFormat), c.sampleFormat) << kind;
        EXPECT_EQ(props.fifoAllocation, c.fifoAllocation) << kind;
        EXPECT_EQ(props.paths.elfDataPath, c.elfDataPath) << kind;
        EXPECT_EQ(props.revisionNode, c.revisionNode) << kind;
    }
}

// The second device has MF instead of no option at all, which shows that ME itself raises the
// limit and not just the presence of an option. Everything but the limit has to stay equal.
TEST(AwgDeviceProps, QuensaImageLimitFollowsOptionMe) {
    const auto withMe = getAwgDeviceProps<K::quensa>(DeviceType("TAVIK8", "ME"));
    const auto without = getAwgDeviceProps<K::quensa>(DeviceType("TAVIK8", "MF"));
    EXPECT_EQ(withMe.maxElfSize, 0x80000000u);
    EXPECT_EQ(without.maxElfSize, 0x10000000u);
    EXPECT_EQ(withMe.memoryOffset, without.memoryOffset);
    EXPECT_EQ(withMe.sampleFormat, without.sampleFormat);
    EXPECT_EQ(withMe.fifoAllocation, without.fifoAllocation);
    EXPECT_EQ(withMe.revisionNode, without.revisionNode);
    EXPECT_TRUE(samePaths(withMe.paths, without.paths));
}

// baltor keeps 256 MiB with ME present, and a default-constructed device gives the same result.
TEST(AwgDeviceProps, OtherKindsIgnoreTheDevice) {
    const auto a = getAwgDeviceProps<K::baltor>(DeviceType("TAVIK8", "ME"));
    const auto b = getAwgDeviceProps<K::baltor>(DeviceType());
    EXPECT_EQ(a.maxElfSize, 0x10000000u);
    EXPECT_EQ(a.maxElfSize, b.maxElfSize);
    EXPECT_TRUE(samePaths(a.paths, b.paths));
}

TEST(AwgDeviceProps, SharedPatternSets) {
    const DeviceType device;
    const auto sg = getAwgDeviceProps<K::vardel_sg>(device);
    const auto qcSg = getAwgDeviceProps<K::vardel_qc_sg>(device);
    EXPECT_TRUE(samePaths(sg.paths, qcSg.paths));
    EXPECT_EQ(sg.paths.enablePath, "/$device$/sgchannels/$index$/awg/enable");
    // The paths are equal, so the type is what tells the two kinds apart.
    EXPECT_NE(sg.type, qcSg.type);

    const auto li = getAwgDeviceProps<K::vardel_li>(device);
    // palmevo and duvrik hold copies of the vardel_li set. Empty strings here would point to a
    // wrong initialisation order of those constants.
    EXPECT_TRUE(samePaths(getAwgDeviceProps<K::palmevo>(device).paths, li.paths));
    EXPECT_TRUE(samePaths(getAwgDeviceProps<K::duvrik>(device).paths, li.paths));
    EXPECT_EQ(li.paths.elfProgressPath, "/$device$/raw/awgs/$index$/elf/progress");

    const auto qa = getAwgDeviceProps<K::vardel_qa>(device);
    EXPECT_EQ(qa.paths.elfProgressPath, "/$device$/qachannels/$index$/generator/elf/progress");
    EXPECT_EQ(qa.paths.enablePath, "/$device$/qachannels/$index$/generator/enable");
    EXPECT_EQ(getAwgDeviceProps<K::baltor>(device).paths.elfProgressPath,
              "/$device$/awgs/$index$/elf/progress");
}

// The largest image of a kind is the largest that any model and option set
// of that kind gives.
TEST(AwgDeviceProps, LargestImageOfAKindCoversEveryOptionSet) {
    // No option, ME and MF. An option that raises a limit in future has to join this list, or the
    // comparison below misses it.
    const DeviceType models[] = {DeviceType(), DeviceType("TAVIK8", "ME"),
                                 DeviceType("TAVIK8", "MF")};
    for (const K kind : {K::baltor, K::quensa, K::fendral, K::vardel_qa, K::vardel_sg,
                         K::vardel_qc_sg, K::vardel_li, K::palmevo, K::duvrik}) {
        std::uint64_t largest = 0;
        for (const DeviceType& model : models) {
            // For quensa the three models give 0x10000000, 0x80000000 and 0x10000000, so the
            // maximum is 0x80000000.
            largest = std::max(largest, getAwgDeviceProps(kind, model).maxElfSize);
        }
        EXPECT_EQ(largestImageBytes(kind), largest) << static_cast<int>(kind);
    }
    // An unsupported kind yields 0 here, while getAwgDeviceProps throws for it.
    EXPECT_EQ(largestImageBytes(K::unsupported), 0u);
}

TEST(AwgDeviceProps, DispatchRefusesOtherValues) {
    EXPECT_THROW(getAwgDeviceProps(K::unsupported, DeviceType()), RIZUZCompilerException);
    // The value 3 matches no case of the dispatch, so it passes the switch and reaches the throw
    // behind it.
    EXPECT_THROW(getAwgDeviceProps(static_cast<K>(3), DeviceType()), RIZUZCompilerException);
}

}  // namespace
}  // namespace tarvek
