/*
 * Checks the constants record of each AWG kind against a table written out by hand, field by
 * field, so that a change to a shared builder shows up in every kind it touches. The kinds array
 * fixes the column order, and expectRow walks one field across it. Two further tests pin the
 * unsync register addresses and the exception for values that are not one of the nine kinds.
 */
#include "device/device_constants.hpp"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "foundation/exception.hpp"

namespace tarvek {
namespace {

// Every row below lists its values in this order, which is also that of allAwgDeviceTypes;
// fendral, for example, is the third column. Reordering the array means reordering all rows.
constexpr std::array<AwgDeviceType, 9> kinds{
    AwgDeviceType::baltor,    AwgDeviceType::quensa,    AwgDeviceType::fendral,
    AwgDeviceType::vardel_qa, AwgDeviceType::vardel_sg, AwgDeviceType::vardel_qc_sg,
    AwgDeviceType::vardel_li, AwgDeviceType::palmevo,   AwgDeviceType::duvrik,
};

// One row of the per-kind table: the field's value for each kind above.
template <typename T>
void expectRow(const char* name, T DeviceConstants::*field, const std::array<T, 9>& values) {
    // The member pointer selects the field, so one loop serves fields of different types. A row
    // with too few values still compiles, its tail filled with zero or false, and then fails only
    // where the real value differs from that.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto constants = getDeviceConstants(kinds[i]);
        EXPECT_EQ(constants.*field, values[i])
            << name << " of kind " << static_cast<unsigned>(kinds[i]);
    }
}

using u32 = std::uint32_t;
using i32 = std::int32_t;
using u64 = std::uint64_t;

TEST(DeviceConstants, EveryFieldOfEveryKind) {
    // Builders shared by several kinds must still report the kind that was asked for, for example
    // fendral and not baltor.
    for (const auto kind : kinds) {
        EXPECT_EQ(getDeviceConstants(kind).kind, kind);
    }
    // The explicit template argument lets the braces convert to an array, and it must match the
    // declared type of the field exactly, so changing a field's type breaks the build here.
    expectRow<bool>("fifoPlayMode", &DeviceConstants::fifoPlayMode,
                    {false, true, false, false, false, false, false, false, false});
    expectRow<u32>("versionWord", &DeviceConstants::versionWord,
                   {38322, 70147, 38322, 69878, 70146, 70146, 69878, 69878, 69878});
    expectRow<u32>("waveformMemoryBytes", &DeviceConstants::waveformMemoryBytes,
                   {131072, 1048576, 131072, 1048576, 393216, 393216, 393216, 393216, 393216});
    expectRow<i32>("cachePageSize", &DeviceConstants::cachePageSize,
                   {32, 64, 32, 64, 64, 64, 16, 48, 16});
    expectRow<u32>("cacheLineBytes", &DeviceConstants::cacheLineBytes,
                   {4096, 4096, 4096, 4096, 4096, 4096, 16, 48, 16});
    // Multiplied by the cacheLineBytes row, the last three columns each give 393216, the memory
    // size of those kinds: 24576 * 16, 8192 * 48 and 24576 * 16.
    expectRow<u32>("loadBlockLines", &DeviceConstants::loadBlockLines,
                   {4, 4, 4, 4, 104, 104, 24576, 8192, 24576});
    expectRow<u32>("linesPerBlock", &DeviceConstants::linesPerBlock, {2, 2, 2, 2, 2, 2, 2, 2, 2});
    expectRow<i32>("fixedPlayMaxLines", &DeviceConstants::fixedPlayMaxLines,
                   {16, 16, 16, 16, 16, 16, 16, 16, 16});
    expectRow<u32>("allocationAlignment", &DeviceConstants::allocationAlignment,
                   {64, 64, 64, 64, 64, 64, 64, 64, 64});
    expectRow<u64>("registerCount", &DeviceConstants::registerCount,
                   {16, 16, 16, 16, 16, 16, 16, 16, 16});
    expectRow<u64>("userRegisterCount", &DeviceConstants::userRegisterCount,
                   {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024});
    expectRow<u32>("unreadValue", &DeviceConstants::unreadValue,
                   {4444, 3333, 4444, 3333, 3333, 3333, 3333, 3333, 3333});
    expectRow<i32>("waitOverheadCycles", &DeviceConstants::waitOverheadCycles,
                   {6, 6, 6, 6, 6, 6, 6, 6, 6});
    expectRow<i32>("fillerWaveLength", &DeviceConstants::fillerWaveLength,
                   {16, 32, 16, 32, 32, 32, 32, 96, 32});
    // In every column the filler length above is twice this value: 16 for 8, 32 for 16 and 96 for
    // 48.
    expectRow<i32>("lengthGranularity", &DeviceConstants::lengthGranularity,
                   {8, 16, 8, 16, 16, 16, 16, 48, 16});
    // Each nonzero entry is eight times the length granularity: 128 for 16 and 384 for 48.
    expectRow<i32>("minDigTriggerWaveLength", &DeviceConstants::minDigTriggerWaveLength,
                   {0, 128, 0, 128, 128, 128, 128, 384, 128});
    expectRow<i32>("minIndexedWaveLength", &DeviceConstants::minIndexedWaveLength,
                   {16, 32, 16, 32, 16, 16, 16, 96, 16});
    expectRow<i32>("bitsPerSample", &DeviceConstants::bitsPerSample,
                   {16, 16, 16, 16, 16, 16, 16, 16, 16});
    expectRow<i32>("counterCount", &DeviceConstants::counterCount, {0, 2, 0, 2, 2, 2, 2, 2, 2});
    expectRow<u64>("maxInstructions", &DeviceConstants::maxInstructions,
                   {1024, 16384, 1024, 16384, 32768, 32768, 32768, 32768, 32768});
    expectRow<u64>("maxWaveforms", &DeviceConstants::maxWaveforms,
                   {16000, 16000, 16000, 16000, 16000, 16000, 16000, 16000, 16000});
    expectRow<i32>("userRegReadWaitCycles", &DeviceConstants::userRegReadWaitCycles,
                   {0, 1165, 0, 1165, 1165, 1165, 1165, 1165, 1165});
    // Exact comparison of doubles works here because the builders store the same literals without
    // any arithmetic.
    expectRow<double>("sampleRate", &DeviceConstants::sampleRate,
                      {1.8e9, 2.4e9, 1.8e9, 2.0e9, 2.0e9, 2.0e9, 2.0e9, 1.2e10, 2.0e9});
    expectRow<i32>("dataTypeShiftBase", &DeviceConstants::dataTypeShiftBase,
                   {0, 10, 0, 10, 12, 12, 12, 12, 12});
    expectRow<i32>("oscPhaseResetWaitCycles", &DeviceConstants::oscPhaseResetWaitCycles,
                   {0, 5, 0, 0, 3, 3, 3, 3, 3});
    expectRow<bool>("mappedWaveformPlacement", &DeviceConstants::mappedWaveformPlacement,
                    {false, true, false, true, true, true, true, true, true});
    expectRow<i32>("oscillatorCount", &DeviceConstants::oscillatorCount,
                   {0, 0, 0, 6, 8, 8, 8, 8, 8});
    // Apart from the Baltor generation, vardel_qa alone has false here.
    expectRow<bool>("holdPlaysKeepConfig", &DeviceConstants::holdPlaysKeepConfig,
                    {false, true, false, false, true, true, true, true, true});
}

TEST(DeviceConstants, UnsyncRegisterAddresses) {
    // The register enum is unscoped, so its values compare with plain unsigned numbers without a
    // cast.
    EXPECT_EQ(DeviceConstants::Register::unsyncFirst, 68u);
    EXPECT_EQ(DeviceConstants::Register::unsyncSecond, 69u);
}

TEST(DeviceConstants, ValuesOutsideTheNineKindsThrow) {
    // 3 and 5 are unions of kind bits (1 | 2 and 1 | 4) and 512 is the first bit above duvrik, so
    // a mask cast to a kind must be refused as well.
    for (const std::uint32_t value : {0u, 3u, 5u, 512u, 0xFFFFFFFFu}) {
        try {
            getDeviceConstants(static_cast<AwgDeviceType>(value));
            // Reached only when nothing was thrown; without it the test would pass in that case.
            ADD_FAILURE() << "no exception for " << value;
        } catch (const RIZUZCompilerException& e) {
            EXPECT_STREQ(e.what(), "Instantiated compiler for unsupported device type");
        }
    }
}

}  // namespace
}  // namespace tarvek
