/*
 * Writes the content to a uniquely named sibling of the target and renames it into place once
 * writing and closing have both succeeded.
 */
#include "waveform/files/atomic_file.hpp"

#include <fstream>

#include <boost/filesystem/operations.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace tarvek::csv {

bool replaceFile(const boost::filesystem::path& target,
                 const std::function<bool(std::ostream&)>& write) {
    // Hidden and suffixed, so that it never matches the cache's own names.
    const boost::filesystem::path temporary =
        target.parent_path() /
        ("." + target.filename().string() + "." +
         boost::uuids::to_string(boost::uuids::random_generator()()) + ".tmp");
    bool written = false;
    {
        std::ofstream out(temporary.string(), std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        written = write(out);
        // Closing flushes what is still buffered, so a full disk may show up only here; that is
        // why the stream state is read afterwards.
        out.close();
        written = written && !out.fail();
    }
    boost::system::error_code ec;
    if (written) {
        boost::filesystem::rename(temporary, target, ec);
        written = !ec;
    }
    if (!written) {
        // Passing the error code keeps a failed removal from throwing; the result is false either
        // way.
        boost::filesystem::remove(temporary, ec);
    }
    return written;
}

}  // namespace tarvek::csv
