#pragma once

// The data types that select feedback data: the Telar link's raw and
// processed words and the readout's words. Programs name them by predefined
// constants of the kinds that have them (TELAR_DATA_RAW and the others), and
// getFeedback, getTelarData, executeTableEntry and playWaveTelar compare an
// argument with those constants. A kind that predefines none of them (the
// lock-in kinds) has no data type to match: an argument there is never taken
// for one, and never fails on a constant the scope lacks.

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "device/device_constants.hpp"

namespace tarvek {

class Resources;

enum class FeedbackDataType {
    TelarRaw,
    TelarProcessedA,
    TelarProcessedB,
    QaRaw,
    QaProcessed,
};

// The predefined constant that names `type` ("TELAR_DATA_RAW", ...).
const char* constantName(FeedbackDataType type);

// The first of `candidates` whose constant equals `value`, reading each
// constant through `scope` when its comparison is reached. A candidate whose
// constant the scope does not hold as a set const is skipped.
std::optional<FeedbackDataType> matchDataType(Resources& scope, std::int64_t value,
                                              std::initializer_list<FeedbackDataType> candidates);

// 2^dataTypeShiftBase, the value of TELAR_DATA_RAW on the kinds that select
// data by type, and the first word above the command-table indices. A shift
// outside 0..31 is an internal error of the device constants
// (std::logic_error).
std::uint32_t dataTypeBase(const DeviceConstants& constants);

// `code` x dataTypeBase as the immediate of a table play; std::logic_error
// when the product leaves 32 bits.
std::int32_t dataTypeWord(const DeviceConstants& constants, std::uint32_t code);

}  // namespace tarvek
