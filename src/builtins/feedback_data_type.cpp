/*
 * Ties each data type to the constant a program knows it by, and to the word a table play carries.
 * matchDataType goes from type to name to the value in the scope, so an argument is recognised by
 * what the scope holds. dataTypeWord scales a code by dataTypeBase, and both throw instead of
 * returning a wrapped word.
 */
#include "builtins/feedback_data_type.hpp"

#include <stdexcept>
#include <string>

#include "builtins/builtin_arguments.hpp"
#include "frontend/expression.hpp"
#include "lowering/resources.hpp"

namespace tarvek {

namespace args = builtin_args;

const char* constantName(FeedbackDataType type) {
    switch (type) {
        case FeedbackDataType::TelarRaw:
            return "TELAR_DATA_RAW";
        case FeedbackDataType::TelarProcessedA:
            return "TELAR_DATA_PROCESSED_A";
        case FeedbackDataType::TelarProcessedB:
            return "TELAR_DATA_PROCESSED_B";
        case FeedbackDataType::QaRaw:
            return "QA_DATA_RAW";
        case FeedbackDataType::QaProcessed:
            return "QA_DATA_PROCESSED";
    }
    return "";
}

std::optional<FeedbackDataType> matchDataType(Resources& scope, std::int64_t value,
                                              std::initializer_list<FeedbackDataType> candidates) {
    for (const FeedbackDataType type : candidates) {
        const char* name = constantName(type);
        const Resources::Variable* constant = scope.peekVariable(name);
        // This check comes before readConst, which is therefore reached only for a set const.
        if (constant == nullptr || constant->type != VarType::Const || !constant->set) {
            continue;
        }
        // Read as a program reads it (a deprecated name would warn here).
        if (args::truncated(scope.readConst(name, EDirection::eOUT).value) == value) {
            return type;
        }
    }
    return std::nullopt;
}

std::uint32_t dataTypeBase(const DeviceConstants& constants) {
    const std::int32_t shift = constants.dataTypeShiftBase;
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined in C++.
    if (shift < 0 || shift >= 32) {
        throw std::logic_error("data type shift base out of range: " + std::to_string(shift));
    }
    return std::uint32_t{1} << shift;
}

std::int32_t dataTypeWord(const DeviceConstants& constants, std::uint32_t code) {
    // Multiplied in 64 bits so that an overflow shows: with shift 16, code 3 gives 196608, but
    // code 65536 gives 4294967296 and is refused.
    const std::uint64_t word = std::uint64_t{code} * dataTypeBase(constants);
    if (word > UINT32_MAX) {
        throw std::logic_error("data type word out of range: " + std::to_string(word));
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
}

}  // namespace tarvek
