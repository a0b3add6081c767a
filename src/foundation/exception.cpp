/*
 * Builds the stored code and message for the base exception and maps an exception back to a kind
 * or an API code. Constructors that take a message pass it through orDefault, except the one that
 * takes a finished description.
 */
#include "foundation/exception.hpp"

#include <utility>

namespace tarvek {

namespace {
// An empty message gives way to the code's own text: Exception("") reads "Error (general)".
std::string orDefault(std::string message, const boost::system::error_code& ec) {
    return message.empty() ? ErrorCodeTraits<boost::system::error_code>::defaultMessage(ec)
                           : std::move(message);
}
}  // namespace

Exception ErrorCodeTraits<boost::system::error_code>::asException(ErrorDescription description) {
    return Exception(std::move(description));
}

Exception::Exception() : description_{make_error_code(KQ_ERROR_GENERAL), "KQException"} {}

Exception::Exception(std::string message)
    : description_{make_error_code(KQ_ERROR_GENERAL),
                   orDefault(std::move(message), make_error_code(KQ_ERROR_GENERAL))} {}

Exception::Exception(const boost::system::error_code& ec)
    : description_{ec, "KQException with status code: " + ec.to_string()} {}

Exception::Exception(const boost::system::error_code& ec, std::string message)
    : description_{ec, orDefault(std::move(message), ec)} {}

// Stored as it comes: an empty message stays empty here.
Exception::Exception(ErrorDescription description) : description_(std::move(description)) {}

KQIOException::KQIOException(unsigned long status)
    : Exception(make_error_code(KQ_ERROR_GENERAL),
                "KQIOException with status code: " + std::to_string(status)) {}

ErrorKind getKind(const Exception& e) { return getKind(e.code()); }

namespace special {
// An API code is returned unchanged; another code is first reduced to its kind, which loses the
// exact value.
KQResult_enum toApiCode(const Exception& e) {
    const auto ec = e.code();
    if (isApiError(ec)) {
        return static_cast<KQResult_enum>(ec.value());
    }
    // The qualifier names the outer overload, which takes a kind; the plain name would first find
    // this function.
    return tarvek::toApiCode(getKind(ec));
}
}  // namespace special

}  // namespace tarvek
