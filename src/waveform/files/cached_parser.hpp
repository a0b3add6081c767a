#pragma once

// The on-disk cache of parsed waveform files. Each entry is one small ELF
// file "csv" + SHA-1 of the file content (40 hex digits) + ".wave" in the
// cache directory, and one record of the Boost.Serialization text archive
// "index" there. The cache has a size limit; entries least recently used are
// deleted first to make room. A size of 0 turns the cache off: no directory,
// no hash, no lookup, no write.
//
// The cache only ever deletes or reads files it names itself from a key:
// "index" and "csv" + 40 hex digits + ".wave" directly in its directory.
// Paths stored in the index are never used to delete or read anything.
//
// Several caches (threads or processes) may share one directory. Every
// operation that reads or changes the index holds the directory's lock
// (CacheLock, file "index.lock") and first reads the index again, so it
// works on what is on disk rather than on what this object saw before: no
// entry another cache recorded is lost, and the size limit holds for all of
// them together. Entries this object has written or read stay "in use"
// across those reloads. When the lock cannot be taken the cache turns itself
// off.

#include <concepts>
#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "foundation/sample_allocator.hpp"

namespace tarvek {

class CacheLock;

// The size limit of a waveform file cache from a signed number, as the
// compiler configuration holds it: a negative size keeps the cache off, as 0
// does, instead of turning into a huge limit.
template <std::signed_integral Size>
constexpr unsigned long waveCacheLimit(Size size) {
    return size < 0 ? 0UL : static_cast<unsigned long>(size);
}

class CachedParser {
  public:
    struct CacheEntry {
        CacheEntry() = default;
        CacheEntry(const std::string& sourceFile, const std::string& cacheFile, unsigned long size,
                   std::vector<std::uint32_t> hash, bool inUse);

        template <class Archive>
        void serialize(Archive& archive, unsigned int version);

        std::string sourceFile;
        std::string cacheFile;
        std::uint64_t size = 0;  // 2 per sample entry
        std::time_t lastUse = 0;
        std::vector<std::uint32_t> hash;
        bool inUse = false;  // written or read by this object; never stored
    };

    // A stored parse; all empty when nothing was found.
    struct CachedFile {
        std::int32_t channels = 0;
        std::vector<std::uint8_t> markerBits;
        SampleVector<double> data;
        SampleVector<std::uint8_t> marker;
    };

    using Entries = std::map<std::vector<std::uint32_t>, CacheEntry>;

    CachedParser(unsigned long size, const boost::filesystem::path& directory);
    // A negative size keeps the cache off.
    template <std::signed_integral Size>
    CachedParser(Size size, const boost::filesystem::path& directory)
        : CachedParser(waveCacheLimit(size), directory) {}

    // Reads the index (evicting entries beyond the limit).
    void loadCacheIndex();
    // Writes this object's view of the index as it stands.
    void saveCacheIndex();
    // Forgets every entry and deletes the index and the cache files.
    void cleanCache();
    // Deletes entries not in use, least recently used first, until the used
    // size is within the limit; true when it got there.
    bool removeOldFiles();

    void cacheFile(const std::string& path, std::vector<std::uint32_t> hash, int channels,
                   const std::vector<std::uint8_t>& markerBits, int playConfig,
                   std::span<const double> samples, std::span<const std::uint8_t> marker);
    bool cacheFileOutdated(const std::string& cacheFilePath) const;
    CachedFile getCachedFile(const std::vector<std::uint32_t>& hash);

    // The file's SHA-1 when the cache is on, else empty.
    std::vector<std::uint32_t> getHash(const std::string& path) const;
    // The same for file content already read.
    std::vector<std::uint32_t> getHash(std::string_view content) const;

    bool isEnabled() const { return enabled_; }
    const Entries& entries() const { return entries_; }
    std::uint64_t usedSize() const { return usedSize_; }
    std::uint64_t maxSize() const { return maxSize_; }
    const boost::filesystem::path& directory() const { return directory_; }
    // directory / ("csv" + 40 hex digits + ".wave"); empty for a key that is
    // not a SHA-1.
    boost::filesystem::path cacheFilePath(const std::vector<std::uint32_t>& hash) const;

    static constexpr char kCacheFormat[] = "3";

  private:
    // The steps below run with the directory's lock held.
    // Replaces the entries by the index on disk (none when there is no
    // index; a damaged index empties the cache) and marks those in use.
    void readIndex();
    void writeIndex();
    void evictOldEntries(bool& blocked);
    void removeCacheFiles();
    // Drops the entry and deletes its cache file.
    void dropEntry(Entries::iterator entry);
    // False after turning the cache off when the lock could not be taken.
    bool lockHeld(const CacheLock& lock);
    void addUsedSize(std::uint64_t size);
    void subtractUsedSize(std::uint64_t size);

    Entries entries_;
    // Keys this object has written or read; never evicted by it.
    std::set<std::vector<std::uint32_t>> inUse_;
    bool enabled_ = false;
    std::uint64_t maxSize_ = 0;
    std::uint64_t usedSize_ = 0;
    boost::filesystem::path directory_;
    boost::filesystem::path indexPath_;
};

}  // namespace tarvek
