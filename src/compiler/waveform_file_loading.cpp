/*
 * Collects the files of all input paths first, then registers them one by one, choosing by
 * extension how each is handled. Faults while collecting become warnings and leave the other
 * inputs alone, whereas a binary file that cannot be used throws. Binary files pass checks of
 * kind, size and sample budget before memory is taken for them, and their words are then decoded
 * into samples and markers. Cancellation is asked for between files in the second phase, not
 * during the walk.
 */
#include "compiler/waveform_file_loading.hpp"

#include <fstream>
#include <ostream>

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "foundation/logging.hpp"
#include "foundation/sample_allocator.hpp"
#include "waveform/sample_words.hpp"

namespace fs = boost::filesystem;

namespace tarvek {
namespace {

// Whether `directory` is the cache directory, compared as existing
// file-system objects; an empty or missing cache directory never matches.
class CacheDirectoryTest {
  public:
    explicit CacheDirectoryTest(const fs::path& cacheDirectory) {
        boost::system::error_code ec;
        // The error-code overload does not throw, so a cache path that cannot be examined leaves
        // cache_ empty and nothing is skipped on its account.
        if (!cacheDirectory.empty() && fs::exists(cacheDirectory, ec)) {
            cache_ = cacheDirectory;
        }
    }
    bool holds(const fs::path& entry) const {
        if (cache_.empty()) {
            return false;
        }
        boost::system::error_code ec;
        // Compares the directory an entry sits in, as a file-system object, so a different
        // spelling of the same path still matches. An error counts as no match.
        return fs::equivalent(entry.parent_path(), cache_, ec) && !ec;
    }

  private:
    fs::path cache_;
};

void warn(std::ostream& warnings, ErrorMessageT message, const std::string& path) {
    warnings << "Warning: " << ErrorMessages::format(message, path) << "\n";
}

// Phase 1: the files of every input path, in input and walk order.
std::vector<fs::path> collectFiles(const std::vector<std::string>& paths,
                                   const fs::path& cacheDirectory, std::ostream& warnings) {
    const CacheDirectoryTest cache(cacheDirectory);
    std::vector<fs::path> files;
    for (const std::string& input : paths) {
        // One try per input: a fault ends the walk of that input only, and files already collected
        // from it stay in the list.
        try {
            const fs::path path(input);
            // Follows links and reports a missing path as a status instead of throwing, so a
            // missing file or dangling link reaches the exists test below.
            const fs::file_status status = fs::status(path);
            if (fs::is_directory(status)) {
                // Links to directories are not entered, so the walk ends.
                for (fs::recursive_directory_iterator it(path), end; it != end; ++it) {
                    if (cache.holds(it->path())) {
                        continue;
                    }
                    // This status follows links too, so a link to a regular file is collected
                    // although links to directories are not entered.
                    if (fs::is_regular_file(it->status())) {
                        files.push_back(it->path());
                    }
                }
            } else if (!fs::exists(status)) {
                warn(warnings, ErrorMessageT::MSG_229, input);
            } else {
                // Whatever exists and is no directory is accepted here, even a pipe;
                // readBinaryWaveform does the stricter check.
                files.push_back(path);
            }
        } catch (const fs::filesystem_error&) {
            warn(warnings, ErrorMessageT::MSG_114, input);
        }
    }
    return files;
}

[[noreturn]] void missingWaveform(const fs::path& file) {
    BOOST_THROW_EXCEPTION(
        RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_229, file.string())));
}

Signal readBinaryWaveform(const fs::path& file, const SampleBudget& budget) {
    // Anything but a regular file (a pipe would block the compilation) is
    // no waveform.
    boost::system::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        missingWaveform(file);
    }
    std::ifstream in(file.string(), std::ios::binary);
    if (!in || !in.seekg(0, std::ios::end)) {
        missingWaveform(file);
    }
    // The stream stands at its end, so the position is the file size; tellg gives -1 on failure.
    const std::streamoff size = in.tellg();
    if (size < 0 || !in.seekg(0, std::ios::beg)) {
        missingWaveform(file);
    }
    // Whole words only: a file of 5 bytes counts as 2 words.
    const auto words = static_cast<std::uint64_t>(size) / 2;
    if (words > Signal::maxEntries) {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException("waveform file '" + file.string() + "' is too large: it holds " +
                                   std::to_string(words) + " samples, at most " +
                                   std::to_string(Signal::maxEntries) + " are allowed"));
    }
    // Refused before its samples take memory.
    if (const auto refused = budget.refusal(words)) {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException("the waveform file '" + file.string() + "' holds " + *refused));
    }
    std::string bytes(words * 2, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank since its size was taken gives what it still holds.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return signalFromDeviceWords(bytes.data(), bytes.size());
}

}  // namespace

Signal signalFromDeviceWords(const char* bytes, std::size_t size) {
    const std::size_t count = size / 2;
    SampleVector<double> samples(count);
    SampleVector<std::uint8_t> marker(count);
    std::uint8_t markerBits = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // Going through unsigned char keeps a high byte from being sign-extended where char is
        // signed: bytes 01 80 give 0x8001.
        const auto word = static_cast<std::uint16_t>(
            static_cast<unsigned char>(bytes[2 * k]) |
            (static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * k + 1])) << 8));
        samples[k] = util::wave::awg2double(word);
        marker[k] = static_cast<std::uint8_t>(util::wave::awg2marker(word));
        // Collects the marker bits that occur anywhere in the channel: markers 3 and 1 give 3.
        markerBits |= marker[k];
    }
    return Signal(std::move(samples), std::move(marker), {markerBits}, 1, false, count);
}

void loadWaveformFiles(const std::vector<std::string>& paths, WavetableFront& table,
                       const fs::path& cacheDirectory, const std::weak_ptr<CancelCallback>& cancel,
                       std::ostream& warnings) {
    const std::vector<fs::path> files = collectFiles(paths, cacheDirectory, warnings);

    // Locked once, so the callback stays alive for the whole loop. An expired or empty pointer
    // means loading cannot be cancelled.
    const std::shared_ptr<CancelCallback> canceller = cancel.lock();
    for (const fs::path& file : files) {
        // Files registered before this point stay in the table.
        if (canceller && canceller->shouldCancel()) {
            return;
        }
        // Only the last extension is removed: "two.dots.bin" is registered as "two.dots".
        const std::string name = file.stem().string();
        const std::string extension = file.extension().string();
        if (extension == ".csv" || extension == ".txt") {
            table.newWaveformFromFile(name, file.string(), Waveform::File::Type::csv);
        } else if (extension == ".bin" || extension == ".wave") {
            table.newWaveformFromFile(name, readBinaryWaveform(file, table.sampleBudget()),
                                      file.string(),
                                      Waveform::File::Type::raw);
        } else if (extension == ".bin16" || extension == ".wave16") {
            // Goes to the log, not to the warnings stream, and registers nothing.
            logging::detail::LogRecord(logging::Severity::warning)
                << "Attempting to load waveform file in TAVIK sample format. Not yet implemented!";
        }
    }
}

}  // namespace tarvek
