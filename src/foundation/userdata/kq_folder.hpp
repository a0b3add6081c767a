#pragma once

// The user data folder: below a base directory (as a rule the user's home)
// lie "Morvane", then "Pendra", then one folder per component.

#include <cstdint>
#include <string>
#include <utility>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/filesystem/path.hpp>

namespace tarvek {

class KqFolder {
  public:
    enum class DirectoryType : std::int32_t {
        Home = 0,
        // Resolved like Home on this platform.
        HomeAlternate = 1,
        // Two levels above the running executable, else the user's home.
        Application = 2,
    };

    explicit KqFolder(std::string name) : name(std::move(name)) {}

    // The base directory of that type. Throws Exception "Unknown directory
    // type." for any other value, and "Could not identify the user
    // directory. ..." when neither HOME nor the password database names one.
    std::string kqFolder(DirectoryType type);

    // base/Morvane/Pendra/<name>[/sub]; the bases "/data" and "/settings"
    // (exactly these texts) have no "Morvane".
    boost::filesystem::path folderPath(const std::string& base, const std::string& sub) const;

    // "session_" + the local time as "%Y%m%d_%H%M%S" + "_" + the suffix, a
    // one-character suffix preceded by "0".
    static std::string sessionSaveDirectoryName(const std::string& suffix);

  private:
    std::string name;
};

// The compiler's default waveform directory: the "WebServer" component's
// folder below the user's home, then "awg" and "waves".
boost::filesystem::path getDefaultWaveformDirectory();

namespace detail {
// The application directory of an executable path (its grandparent), or the
// empty path when there is none.
boost::filesystem::path applicationDirectoryOf(const boost::filesystem::path& executable);
// sessionSaveDirectoryName at the given local time.
std::string sessionSaveDirectoryName(const boost::posix_time::ptime& now,
                                     const std::string& suffix);
}  // namespace detail

}  // namespace tarvek
