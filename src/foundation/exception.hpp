/*
 * Defines a base exception that stores one error description, and a row of subclasses that differ
 * in type, code and default text. Subclass constructors only choose a code and a message and hand
 * them to the base, so what(), code() and the mapping to API codes work on the base alone.
 * Handlers can therefore catch a single subclass, Exception, or std::exception.
 */
#pragma once

// The system's exception family. Every exception carries a result code and a
// message; raise them with BOOST_THROW_EXCEPTION so the throw site travels
// with them.

#include <exception>
#include <string>
#include <type_traits>

#include <boost/exception/exception.hpp>
#include <boost/system/error_code.hpp>
#include <boost/throw_exception.hpp>

#include "foundation/result_code.hpp"

namespace tarvek {

// A code and its text kept together, with the code type left open; the exceptions here use it with
// Boost's error_code.
template <typename ErrorCode>
struct GenericErrorDescription {
    ErrorCode code;
    std::string message;
};

using ErrorDescription = GenericErrorDescription<boost::system::error_code>;

// Declared early because the traits below name it as a return type, for which an incomplete type
// is enough in a declaration.
class Exception;

// The general template has no body, so using it with a code type that has no specialization does
// not compile.
template <typename ErrorCode>
struct ErrorCodeTraits;

template <>
struct ErrorCodeTraits<boost::system::error_code> {
    // A default-constructed error_code has the value zero, which Boost treats as no error.
    static boost::system::error_code successCode() { return {}; }
    static std::string defaultMessage(const boost::system::error_code& ec) { return ec.message(); }
    static Exception asException(ErrorDescription description);
};

// The std::exception base lets general handlers catch it; the boost::exception base is where
// BOOST_THROW_EXCEPTION stores the throw site.
class Exception : public std::exception, public boost::exception {
public:
    Exception();
    explicit Exception(std::string message);
    explicit Exception(const boost::system::error_code& ec);
    // An empty message is replaced by the code's default text.
    Exception(const boost::system::error_code& ec, std::string message);
    // Accepts an enum value directly, as in Exception(KQ_ERROR_INVALID_ARGUMENT, "text"). The
    // condition removes this overload for types not registered with Boost as error code enums, so
    // an error_code still goes to the constructor above.
    template <typename Enum,
              typename = std::enable_if_t<boost::system::is_error_code_enum<Enum>::value>>
    Exception(Enum value, std::string message)
        : Exception(make_error_code(value), std::move(message)) {}
    // Takes code and message as they are, without filling in an empty message.
    explicit Exception(ErrorDescription description);

    // The pointer belongs to the stored message, so it must not be used after the exception is
    // gone.
    const char* what() const noexcept override { return description_.message.c_str(); }
    boost::system::error_code code() const { return description_.code; }
    const ErrorDescription& description() const { return description_; }

private:
    ErrorDescription description_;
};

ErrorKind getKind(const Exception& e);

namespace special {
KQResult_enum toApiCode(const Exception& e);
}

// Subclasses: a fixed result code and, where they have a default constructor,
// their own class name as default message.
#define TARVEK_EXCEPTION_WITH_DEFAULT(Name, Code)                                        \
    class Name : public Exception {                                                      \
    public:                                                                              \
        Name() : Exception(make_error_code(static_cast<KQResult_enum>(Code)), #Name) {}  \
        explicit Name(std::string message)                                               \
            : Exception(make_error_code(static_cast<KQResult_enum>(Code)), std::move(message)) {} \
    }

// For classes that must be given a message. An empty one still gets the text of the class's code
// from the base constructor.
#define TARVEK_EXCEPTION_NO_DEFAULT(Name, Code)                                          \
    class Name : public Exception {                                                      \
    public:                                                                              \
        explicit Name(std::string message)                                               \
            : Exception(make_error_code(static_cast<KQResult_enum>(Code)), std::move(message)) {} \
    }

class KQAPIException : public Exception {
public:
    KQAPIException() : Exception(make_error_code(KQ_ERROR_GENERAL), "KQAPIException") {}
    explicit KQAPIException(std::string message)
        : Exception(make_error_code(KQ_ERROR_GENERAL), std::move(message)) {}
    // Message first, code second: the reverse of the base constructor's order.
    KQAPIException(std::string message, const boost::system::error_code& ec)
        : Exception(ec, std::move(message)) {}
};

class KQIOException : public Exception {
public:
    KQIOException() : Exception(make_error_code(KQ_ERROR_GENERAL), "KQIOException") {}
    explicit KQIOException(std::string message)
        : Exception(make_error_code(KQ_ERROR_GENERAL), std::move(message)) {}
    // The status goes into the text only. KQIOException(7) reads "KQIOException with status code:
    // 7", but its code stays KQ_ERROR_GENERAL.
    explicit KQIOException(unsigned long status);
    KQIOException(std::string message, KQResult_enum code)
        : Exception(make_error_code(code), std::move(message)) {}
};

// Several classes share 0x8000, so their code does not tell them apart; only the C++ type or the
// message does.
TARVEK_EXCEPTION_WITH_DEFAULT(KQDeviceException, 0x8000);
TARVEK_EXCEPTION_WITH_DEFAULT(KQSocketException, 0x8000);
TARVEK_EXCEPTION_WITH_DEFAULT(KQOverflowException, 0x8000);
TARVEK_EXCEPTION_WITH_DEFAULT(KQUnderrunException, 0x8000);
TARVEK_EXCEPTION_WITH_DEFAULT(KQTimeoutException, 0x8000);
// With its own code, an empty message here becomes "Attempt to set a read-only node" instead of
// the general text.
TARVEK_EXCEPTION_NO_DEFAULT(KQReadOnlyException, 0x8013);
TARVEK_EXCEPTION_NO_DEFAULT(KQWriteOnlyException, 0x8020);
TARVEK_EXCEPTION_WITH_DEFAULT(KQNotFoundException, 0x8000);
TARVEK_EXCEPTION_NO_DEFAULT(KQInvalidKeywordException, 0x4005);
TARVEK_EXCEPTION_WITH_DEFAULT(KQTypeMismatchException, 0x8000);
TARVEK_EXCEPTION_WITH_DEFAULT(KQOutOfRangeException, 0x8000);
TARVEK_EXCEPTION_WITH_DEFAULT(KQInterruptException, 0x8000);
TARVEK_EXCEPTION_WITH_DEFAULT(KQInternalException, 0x800F);
TARVEK_EXCEPTION_WITH_DEFAULT(KQDeviceNotVisibleException, 0x8014);
TARVEK_EXCEPTION_WITH_DEFAULT(KQDeviceNotFoundException, 0x801B);
TARVEK_EXCEPTION_WITH_DEFAULT(KQDeviceInUseException, 0x8015);
TARVEK_EXCEPTION_WITH_DEFAULT(KQDeviceInterfaceException, 0x8016);
TARVEK_EXCEPTION_WITH_DEFAULT(KQDeviceConnectionTimeoutException, 0x8017);
TARVEK_EXCEPTION_WITH_DEFAULT(KQDeviceDifferentInterfaceException, 0x8018);
TARVEK_EXCEPTION_WITH_DEFAULT(KQDeviceFWException, 0x8019);
TARVEK_EXCEPTION_WITH_DEFAULT(RIZUZCompilerException, 0x8000);
TARVEK_EXCEPTION_WITH_DEFAULT(RIZUZOptimizerException, 0x8000);
TARVEK_EXCEPTION_WITH_DEFAULT(KQVersionException, 0x8000);
TARVEK_EXCEPTION_WITH_DEFAULT(KQIllegalPathException, 0x8000);

#undef TARVEK_EXCEPTION_WITH_DEFAULT
#undef TARVEK_EXCEPTION_NO_DEFAULT

}  // namespace tarvek
