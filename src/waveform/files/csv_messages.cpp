/*
 * Turns faults in waveform files into catalogue texts and CsvException throws. The message
 * functions only build the text, and the throw functions wrap it in the exception. For a number
 * that failed to parse, the parser's status selects the text.
 */
#include "waveform/files/csv_messages.hpp"

#include "foundation/error_messages.hpp"
#include "waveform/files/csv_exception.hpp"

namespace tarvek::csv {

std::string inconsistentChannelsMessage(const std::string& path) {
    return ErrorMessages::format(ErrorMessageT::MSG_35, path);
}

std::string wrongValueMessage(const std::string& path, std::uint64_t line) {
    return ErrorMessages::format(ErrorMessageT::MSG_36, path, line);
}

std::string valueOutOfRangeMessage(const std::string& path, std::uint64_t line) {
    return ErrorMessages::format(ErrorMessageT::MSG_37, path, line);
}

std::string emptyFileMessage(const std::string& path) {
    return ErrorMessages::format(ErrorMessageT::MSG_38, path);
}

std::string missingWaveformMessage(const std::string& name) {
    return ErrorMessages::format(ErrorMessageT::MSG_235, name);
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

// Any status but outOfRange ends in message 36, ok included, so call this only once parsing has
// failed. For example, "abc" leads to 36 and "1e400" to 37.
void throwNumberFault(NumberStatus status, const std::string& path, std::uint64_t line) {
    if (status == NumberStatus::outOfRange) {
        throwValueOutOfRange(path, line);
    }
    throw CsvException(wrongValueMessage(path, line));
}

}  // namespace tarvek::csv
