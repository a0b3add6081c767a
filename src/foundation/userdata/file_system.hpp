#pragma once

// Small file-system helpers. None of them truncates, replaces or removes a
// file that existed before the call.

#include <string>

#include <boost/filesystem/path.hpp>

namespace tarvek {

// Whether a file can be created at that path for writing. A path that
// already exists is tested for write access without being opened (false for
// a directory); otherwise the file is created exclusively and removed again.
// Only a failed removal of the created file throws (filesystem_error).
bool canCreateFileForWriting(const boost::filesystem::path& file);

// Whether a file can be created in the directory, probed with a uniquely
// named file that is removed again (a failed removal throws).
bool isDirectoryWriteable(const boost::filesystem::path& dir);

// Creates the directory with every missing parent and checks that it is
// writable. Returns true; throws Exception with KQ_ERROR_FILE otherwise.
bool makeDirectories(const boost::filesystem::path& dir);

// Kept for the programs that share these helpers; nothing to do here.
bool hasMediaDevNode(const std::string& path);
bool isMountPoint(const std::string& path);
void initBoostFilesystemForUnicode();
void markFileHidden(const boost::filesystem::path& file);

// Shows the nearest existing directory of the path (the directory of a file)
// in the desktop's file browser, started without a shell. False when the
// path is empty, nothing along it exists, or the browser cannot be started.
bool browseTo(std::string path);

}  // namespace tarvek
