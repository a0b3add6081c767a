#pragma once

// Exclusive use of a waveform cache directory while its index is read,
// changed and written. Compilations on several threads and in several
// processes may share one directory: each change of the index is a
// read-modify-write under this lock, so none loses another's entries and the
// size limit holds for what is really on disk.
//
// The lock is an advisory lock (flock) on the file "index.lock" in the
// directory, taken through a descriptor of its own, plus one mutex for the
// threads of this process (some file systems tie advisory locks to the
// process rather than to the descriptor).

#include <mutex>

#include <boost/filesystem/path.hpp>

namespace tarvek {

class CacheLock {
  public:
    static constexpr char kLockFileName[] = "index.lock";

    // Blocks until the directory is ours. Never throws for a file-system
    // fault: `held()` is false then and the caller must not touch the index.
    explicit CacheLock(const boost::filesystem::path& directory);
    ~CacheLock();
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

    bool held() const { return fd_ >= 0; }

  private:
    std::unique_lock<std::mutex> threads_;
    int fd_ = -1;
};

}  // namespace tarvek
