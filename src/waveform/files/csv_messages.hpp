#pragma once

// The user-facing texts of waveform file faults, formatted from the message
// catalogue with the file's path and, where it applies, a line number.

#include <cstdint>
#include <string>

#include "waveform/files/csv_number.hpp"

namespace tarvek::csv {

std::string inconsistentChannelsMessage(const std::string& path);
std::string wrongValueMessage(const std::string& path, std::uint64_t line);
std::string valueOutOfRangeMessage(const std::string& path, std::uint64_t line);
std::string emptyFileMessage(const std::string& path);
// 235 with the waveform's name (empty when there is no waveform at all).
std::string missingWaveformMessage(const std::string& name);

[[noreturn]] void throwInconsistentChannels(const std::string& path);
[[noreturn]] void throwEmptyFile(const std::string& path);
[[noreturn]] void throwValueOutOfRange(const std::string& path, std::uint64_t line);
// 36 for a field without a number, 37 for a number outside its type's range.
[[noreturn]] void throwNumberFault(NumberStatus status, const std::string& path,
                                   std::uint64_t line);

}  // namespace tarvek::csv
