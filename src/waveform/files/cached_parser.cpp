/*
 * Keeps an in-memory map of cache records and their total size in step with the index file on
 * disk, and deletes the oldest cache files when the total passes the limit. The constructor makes
 * the directory and loads the index. Loading, saving, cleaning and evicting each take the
 * directory's CacheLock, check it through lockHeld and then run private steps that rely on it.
 * CacheLock holds a plain mutex shared by the process, so a private step that took the lock again
 * would block its own thread for good.
 */
#include "waveform/files/cached_parser.hpp"

#include <algorithm>
#include <limits>
#include <new>

#include <boost/archive/archive_exception.hpp>
#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "foundation/logging.hpp"
#include "waveform/files/atomic_file.hpp"
#include "waveform/files/cache_index.hpp"
#include "waveform/files/cache_lock.hpp"
#include "waveform/files/file_hash.hpp"
#include "waveform/files/file_text.hpp"

namespace fs = boost::filesystem;

namespace tarvek {
namespace {

// A SHA-1 has 160 bits: five 32-bit words of 8 hex digits each, 40 digits in a file name.
constexpr std::size_t kHashWords = 5;
constexpr std::string_view kIndexName = "index";

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// "csv" + 40 lower-case hex digits + ".wave", the only files the cache deletes
// besides its index.
bool isCacheFileName(std::string_view name) {
    constexpr std::string_view prefix = "csv";
    constexpr std::string_view suffix = ".wave";
    // The length, 3 + 40 + 5 = 48, is tested first, so the substr below stays in range and nothing
    // can stand between the digits and the suffix.
    if (name.size() != prefix.size() + 8 * kHashWords + suffix.size() ||
        !name.starts_with(prefix) || !name.ends_with(suffix)) {
        return false;
    }
    const std::string_view digits = name.substr(prefix.size(), 8 * kHashWords);
    return std::all_of(digits.begin(), digits.end(), isHexDigit);
}

}  // namespace

CachedParser::CacheEntry::CacheEntry(const std::string& sourceFile, const std::string& cacheFile,
                                     unsigned long size, std::vector<std::uint32_t> hash,
                                     bool inUse)
    : sourceFile(sourceFile),
      cacheFile(cacheFile),
      size(size),
      lastUse(std::time(nullptr)),
      hash(std::move(hash)),
      inUse(inUse) {}

// indexPath_ must be set before loadCacheIndex, which reads and may rewrite that file. On the
// early returns it stays empty and the cache is off.
CachedParser::CachedParser(unsigned long size, const fs::path& directory)
    : enabled_(size != 0), maxSize_(size), directory_(directory) {
    if (!enabled_) {
        return;
    }
    boost::system::error_code ec;
    // Makes the last level only, so a missing parent directory is an error and turns the cache
    // off. A name that exists already passes; taking the lock inside it then decides whether it is
    // usable.
    fs::create_directory(directory_, ec);
    if (ec && ec != boost::system::errc::file_exists) {
        logging::detail::LogRecord(logging::Severity::warning)
            << "Couldn't create waveform cache directory: " << ec.message() << " (" << ec << ")";
        enabled_ = false;
        return;
    }
    indexPath_ = directory_ / std::string(kIndexName);
    loadCacheIndex();
}

fs::path CachedParser::cacheFilePath(const std::vector<std::uint32_t>& hash) const {
    if (hash.size() != kHashWords) {
        return {};
    }
    return directory_ / ("csv" + util::wave::hash2str(hash) + ".wave");
}

// Sizes come from the index text and may be huge, so the sum stops at the maximum instead of
// wrapping. With 10 used, adding the maximum less 5 would wrap to 4 and seem to be within the
// limit.
void CachedParser::addUsedSize(std::uint64_t size) {
    usedSize_ = size > std::numeric_limits<std::uint64_t>::max() - usedSize_
                    ? std::numeric_limits<std::uint64_t>::max()
                    : usedSize_ + size;
}

void CachedParser::subtractUsedSize(std::uint64_t size) {
    usedSize_ = size > usedSize_ ? 0 : usedSize_ - size;
}

// Returns enabled_ rather than held(), so a cache that is already off gets false even with a good
// lock. Resetting the used size along with the entries makes removeOldFiles report success once
// the cache is off.
bool CachedParser::lockHeld(const CacheLock& lock) {
    if (!lock.held()) {
        entries_.clear();
        usedSize_ = 0;
        enabled_ = false;
    }
    return enabled_;
}

void CachedParser::loadCacheIndex() {
    if (!enabled_) {
        return;
    }
    // Held until the function returns, so reading, evicting and writing are a single change as
    // other caches see it.
    const CacheLock lock(directory_);
    if (!lockHeld(lock)) {
        return;
    }
    readIndex();
    if (usedSize_ > maxSize_) {
        bool blocked = false;
        evictOldEntries(blocked);
        writeIndex();
    }
}

void CachedParser::readIndex() {
    entries_.clear();
    usedSize_ = 0;
    try {
        csv::FileText text;
        // An index that cannot be read counts as none: the entries stay empty, but no cache file
        // is deleted, unlike for the damaged index handled below.
        if (!text.read(indexPath_.string())) {
            return;
        }
        Entries loaded;
        cache_index::read(std::string(text.view()), loaded);
        for (auto& [key, entry] : loaded) {
            // A key that is not a SHA-1 names no file of this cache.
            if (key.size() != kHashWords) {
                continue;
            }
            // The flag is not stored in the index, so each reload restores it from inUse_. Without
            // this, eviction could delete files this object has written or read.
            entry.inUse = inUse_.count(key) != 0;
            addUsedSize(entry.size);
            entries_.emplace(key, std::move(entry));
        }
    } catch (const std::bad_alloc&) {
        // Both failures empty the cache in the same way. removeCacheFiles also resets the entries
        // and the sum, which the loop may have filled in part.
        removeCacheFiles();
    } catch (const boost::archive::archive_exception&) {
        removeCacheFiles();
    }
}

void CachedParser::saveCacheIndex() {
    if (!enabled_) {
        return;
    }
    const CacheLock lock(directory_);
    if (lockHeld(lock)) {
        writeIndex();
    }
}

void CachedParser::writeIndex() {
    if (!enabled_) {
        return;
    }
    try {
        if (entries_.empty()) {
            // What another cache recorded was evicted or cleaned: no stale
            // index may bring it back.
            boost::system::error_code ec;
            fs::remove(indexPath_, ec);
            return;
        }
        // The whole text is built before the file is replaced, so running out of memory here
        // leaves the index on disk as it was and turns only this object off.
        const std::string text = cache_index::write(entries_);
        csv::replaceFile(indexPath_, [&text](std::ostream& out) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            return static_cast<bool>(out);
        });
    } catch (const std::bad_alloc&) {
        enabled_ = false;
    }
}

void CachedParser::cleanCache() {
    if (!enabled_) {
        entries_.clear();
        usedSize_ = 0;
        return;
    }
    const CacheLock lock(directory_);
    if (lockHeld(lock)) {
        removeCacheFiles();
    }
}

void CachedParser::removeCacheFiles() {
    entries_.clear();
    usedSize_ = 0;
    boost::system::error_code ec;
    fs::directory_iterator it(directory_, ec);
    if (ec) {
        return;
    }
    // Paths are collected first and deleted afterwards, because deleting during the walk leaves it
    // open what the iterator still reports.
    std::vector<fs::path> doomed;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            return;
        }
        const std::string name = it->path().filename().string();
        // The match on "index" is exact, so "index.lock" survives. Deleting it while the lock is
        // held would let another process create and lock a new file of that name.
        if (name == kIndexName || isCacheFileName(name)) {
            doomed.push_back(it->path());
        }
    }
    for (const fs::path& path : doomed) {
        // False without an error means the file was already gone, which is fine; a real error ends
        // the clean-up.
        if (!fs::remove(path, ec) && ec) {
            return;
        }
    }
}

// The file goes first: if its removal throws, the record and its size still count it, and the
// caller never gets to writing the index. The size is subtracted before erase, which invalidates
// the iterator.
void CachedParser::dropEntry(Entries::iterator entry) {
    const fs::path file = cacheFilePath(entry->first);
    if (!file.empty()) {
        fs::remove(file);  // a file already gone is no error; any other failure throws
    }
    subtractUsedSize(entry->second.size);
    entries_.erase(entry);
}

bool CachedParser::removeOldFiles() {
    if (!enabled_) {
        return usedSize_ <= maxSize_;
    }
    const CacheLock lock(directory_);
    if (!lockHeld(lock)) {
        return true;
    }
    // Another cache may have added or evicted entries since the last load, so eviction has to
    // start from the index on disk.
    readIndex();
    bool blocked = false;
    evictOldEntries(blocked);
    writeIndex();
    return !blocked && usedSize_ <= maxSize_;
}

// Works on a sorted copy of the keys, since dropEntry erases from entries_ during the loop.
// Entries with equal lastUse go in no fixed order. With a limit of 8000 and three entries of 4000,
// the oldest one goes and the loop stops at exactly 8000.
void CachedParser::evictOldEntries(bool& blocked) {
    std::vector<std::pair<std::time_t, std::vector<std::uint32_t>>> byAge;
    byAge.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) {
        byAge.emplace_back(entry.lastUse, key);
    }
    std::sort(byAge.begin(), byAge.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    blocked = false;
    for (const auto& [lastUse, key] : byAge) {
        if (usedSize_ <= maxSize_) {
            break;
        }
        const auto entry = entries_.find(key);
        // An entry in use ends the pass, so newer entries stay even if they are not in use;
        // `blocked` tells the caller why the size is still over the limit.
        if (entry->second.inUse) {
            blocked = true;
            break;
        }
        dropEntry(entry);
    }
}

std::vector<std::uint32_t> CachedParser::getHash(const std::string& path) const {
    return enabled_ ? util::wave::hash(path) : std::vector<std::uint32_t>{};
}

// A string literal converts equally well to both overloads, so a caller must name the type:
// std::string is a path, std::string_view is content.
std::vector<std::uint32_t> CachedParser::getHash(std::string_view content) const {
    return enabled_ ? util::wave::hashBytes(content) : std::vector<std::uint32_t>{};
}

}  // namespace tarvek
