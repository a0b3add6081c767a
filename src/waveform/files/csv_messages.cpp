#include "waveform/files/csv_messages.hpp"

#include <boost/format.hpp>

#include "waveform/files/csv_exception.hpp"

namespace tarvek::csv {
namespace {

std::string format(const char* text, const std::string& path) {
    return (boost::format(text) % path).str();
}

std::string format(const char* text, const std::string& path, std::uint64_t line) {
    return (boost::format(text) % path % line).str();
}

}  // namespace

std::string inconsistentChannelsMessage(const std::string& path) {
    return format("CSV file '%1%' has an inconsistent number of channels", path);
}

std::string wrongValueMessage(const std::string& path, std::uint64_t line) {
    return format("wrong value in CSV file '%1%' (line %2%), only numerical values are allowed",
                  path, line);
}

std::string valueOutOfRangeMessage(const std::string& path, std::uint64_t line) {
    return format("value in CSV file '%1%' (line %2%) out of range", path, line);
}

std::string emptyFileMessage(const std::string& path) {
    return format("CSV file '%1%' exists but is empty", path);
}

std::string missingWaveformMessage() {
    return "no waveform with the name '%1%' found";
}

void throwInconsistentChannels(const std::string& path) {
    throw CsvException(inconsistentChannelsMessage(path));
}

void throwEmptyFile(const std::string& path) {
    throw CsvException(emptyFileMessage(path));
}

void throwValueOutOfRange(const std::string& path, std::uint64_t line) {
    throw CsvException(valueOutOfRangeMessage(path, line));
}

void throwNumberFault(NumberStatus status, const std::string& path, std::uint64_t line) {
    if (status == NumberStatus::outOfRange) {
        throwValueOutOfRange(path, line);
    }
    throw CsvException(wrongValueMessage(path, line));
}

}  // namespace tarvek::csv
