/*
 * Writes a text to a file and turns a failed open, write or close into one exception that names
 * the path.
 */
#include "compiler/dump_file.hpp"

#include <fstream>

#include <boost/throw_exception.hpp>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"

namespace tarvek {

void writeTextFile(const std::string& path, const std::string& content) {
    const auto fail = [&] {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_148, path)));
    };
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (!file.is_open()) {
        fail();
    }
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes what is still buffered, so the check after it also catches a write that
    // fails only at that point.
    file.close();
    if (file.fail()) {
        fail();
    }
}

}  // namespace tarvek
