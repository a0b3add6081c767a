// The cache files of CachedParser: one small ELF image (e_type 3) of data
// sections per parsed waveform file.

#include <bit>
#include <cstring>
#include <new>

#include <boost/filesystem/operations.hpp>

#include "elf/elf_exception.hpp"
#include "elf/elf_reader.hpp"
#include "elf/elf_writer.hpp"
#include "waveform/files/atomic_file.hpp"
#include "waveform/files/cache_lock.hpp"
#include "waveform/files/cached_parser.hpp"

namespace fs = boost::filesystem;

namespace tarvek {
namespace {

static_assert(std::endian::native == std::endian::little,
              "cache files hold little-endian numbers as the host stores them");

std::string_view bytesOf(const ElfSection& section) {
    return {section.data.data(), section.data.size()};
}

// What a reader of the entry relies on: at least one channel (and no more
// than a signal holds), one marker byte per sample, whole frames of samples.
bool isConsistent(const CachedParser::CachedFile& file) {
    return !file.markerBits.empty() && file.markerBits.size() <= 0xFFFF &&
           file.marker.size() == file.data.size() && file.data.size() % file.markerBits.size() == 0;
}

}  // namespace

void CachedParser::cacheFile(const std::string& path, std::vector<std::uint32_t> hash, int channels,
                             const std::vector<std::uint8_t>& markerBits, int playConfig,
                             std::span<const double> samples,
                             std::span<const std::uint8_t> marker) {
    if (!enabled_) {
        return;
    }
    const fs::path file = cacheFilePath(hash);
    if (file.empty()) {
        return;
    }
    const CacheLock lock(directory_);
    if (!lockHeld(lock)) {
        return;
    }
    readIndex();
    // A parse of the same content that is recorded already is replaced.
    if (const auto previous = entries_.find(hash); previous != entries_.end()) {
        subtractUsedSize(previous->second.size);
        entries_.erase(previous);
    }
    const std::uint64_t size = 2 * static_cast<std::uint64_t>(samples.size());
    addUsedSize(size);
    if (usedSize_ > maxSize_) {
        bool blocked = false;
        evictOldEntries(blocked);
        if (blocked || usedSize_ > maxSize_) {
            subtractUsedSize(size);
            writeIndex();
            return;
        }
    }

    // An entry is recorded only for a file that is in place; a signal too
    // large for a 32-bit image is not cached.
    bool written = false;
    try {
        ElfWriter writer(3);
        const std::string config = std::to_string(playConfig);
        const auto channelCount = static_cast<std::int32_t>(channels);
        char channelBytes[sizeof channelCount];
        std::memcpy(channelBytes, &channelCount, sizeof channelCount);
        writer.addData(kCacheFormat, 1, ".format");
        writer.addData(path.data(), path.size(), ".file_name");
        writer.addData(channelBytes, sizeof channelBytes, ".channels");
        writer.addData(reinterpret_cast<const char*>(markerBits.data()), markerBits.size(),
                       ".marker_bits");
        writer.addData(reinterpret_cast<const char*>(samples.data()),
                       samples.size() * sizeof(double), ".data");
        writer.addData(reinterpret_cast<const char*>(marker.data()), marker.size(), ".marker");
        writer.addData(config.data(), config.size(), ".config");
        written =
            csv::replaceFile(file, [&writer](std::ostream& out) { return writer.writeFile(out); });
    } catch (const ElfException&) {
        written = false;
    }
    if (!written) {
        subtractUsedSize(size);
        writeIndex();
        return;
    }
    entries_.insert_or_assign(hash, CacheEntry(path, file.string(), size, hash, true));
    inUse_.insert(hash);
    writeIndex();
}

bool CachedParser::cacheFileOutdated(const std::string& cacheFilePath) const {
    try {
        const ElfReader reader(cacheFilePath);
        if (bytesOf(reader.getSection(".format")) != kCacheFormat) {
            return true;
        }
        const std::string source(bytesOf(reader.getSection(".file_name")));
        return fs::last_write_time(source) > fs::last_write_time(cacheFilePath);
    } catch (const std::exception&) {
        return true;
    }
}

CachedParser::CachedFile CachedParser::getCachedFile(const std::vector<std::uint32_t>& hash) {
    CachedFile result;
    if (!enabled_ || hash.empty()) {
        return result;
    }
    const CacheLock lock(directory_);
    if (!lockHeld(lock)) {
        return result;
    }
    // Another cache sharing the directory may have recorded it meanwhile.
    readIndex();
    const auto entry = entries_.find(hash);
    if (entry == entries_.end()) {
        return result;
    }
    // Drops an entry that cannot be served and records that on disk.
    const auto drop = [this, &entry] {
        dropEntry(entry);
        writeIndex();
        return CachedFile{};
    };
    try {
        const std::string file = cacheFilePath(hash).string();
        if (!ElfReader::isElfFile(file) || cacheFileOutdated(file)) {
            return drop();
        }
        entry->second.lastUse = std::time(nullptr);
        entry->second.inUse = true;
        inUse_.insert(hash);
        writeIndex();

        const ElfReader reader(file);
        const std::string_view channels = bytesOf(reader.getSection(".channels"));
        if (channels.size() >= sizeof result.channels) {
            std::memcpy(&result.channels, channels.data(), sizeof result.channels);
        }
        const std::string_view markerBits = bytesOf(reader.getSection(".marker_bits"));
        result.markerBits.assign(markerBits.begin(), markerBits.end());
        const std::string_view data = bytesOf(reader.getSection(".data"));
        result.data.resize(data.size() / sizeof(double));
        if (!result.data.empty()) {
            std::memcpy(result.data.data(), data.data(), result.data.size() * sizeof(double));
        }
        const std::string_view marker = bytesOf(reader.getSection(".marker"));
        result.marker.assign(marker.begin(), marker.end());
    } catch (const std::bad_alloc&) {
        removeCacheFiles();
        return {};
    } catch (const ElfException&) {
        // A damaged entry is parsed again rather than failing the compilation.
        return drop();
    }
    // An entry a reader could not use as it stands counts as outdated.
    if (!isConsistent(result)) {
        return drop();
    }
    return result;
}

}  // namespace tarvek
