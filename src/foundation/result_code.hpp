/*
 * The enums plug into Boost.System through two trait specialisations and the matching factory
 * functions. A KQResult_enum converts implicitly to an error_code, an ErrorKind to an
 * error_condition, and comparing the two asks whether the code reduces to that kind. Kinds also
 * have a plain 32-bit enum with the same numbers, reached through toKqErrorKind and
 * fromKqErrorKind.
 */
#pragma once

// Result codes of the system and the two error categories that carry them:
// "kq:api" (the codes themselves, with their table texts) and "kq:kind" (ten
// coarse kinds of failure every code reduces to).

#include <cstdint>
#include <string>
#include <type_traits>

#include <boost/system/error_code.hpp>

// Warnings start at 0x4000, errors at 0x8000 and errors told by a device at 0x9000. A value added
// here also needs a row in the message table, or its text is "Unknown error code", and a case in
// kindOfCode if its kind is not to be Unknown.
enum KQResult_enum : std::uint32_t {
    KQ_SUCCESS = 0x0000,
    KQ_WARNING_GENERAL = 0x4000,
    KQ_WARNING_FIFO_UNDERRUN = 0x4001,
    KQ_WARNING_FIFO_OVERFLOW = 0x4002,
    KQ_WARNING_NOTFOUND = 0x4003,
    // The number 0x4004 has no name, though getApiErrorBase still counts it as a warning.
    KQ_WARNING_UNKNOWN_KEYWORD = 0x4005,
    KQ_ERROR_GENERAL = 0x8000,
    KQ_ERROR_USB = 0x8001,
    KQ_ERROR_MALLOC = 0x8002,
    KQ_ERROR_MUTEX_INIT = 0x8003,
    KQ_ERROR_MUTEX_DESTROY = 0x8004,
    KQ_ERROR_MUTEX_LOCK = 0x8005,
    KQ_ERROR_MUTEX_UNLOCK = 0x8006,
    KQ_ERROR_THREAD_START = 0x8007,
    KQ_ERROR_THREAD_JOIN = 0x8008,
    KQ_ERROR_SOCKET_INIT = 0x8009,
    KQ_ERROR_SOCKET_CONNECT = 0x800A,
    KQ_ERROR_HOSTNAME = 0x800B,
    KQ_ERROR_CONNECTION = 0x800C,
    KQ_ERROR_TIMEOUT = 0x800D,
    KQ_ERROR_COMMAND = 0x800E,
    KQ_ERROR_SERVER_INTERNAL = 0x800F,
    KQ_ERROR_LENGTH = 0x8010,
    KQ_ERROR_FILE = 0x8011,
    KQ_ERROR_DUPLICATE = 0x8012,
    KQ_ERROR_READONLY = 0x8013,
    KQ_ERROR_DEVICE_NOT_VISIBLE = 0x8014,
    KQ_ERROR_DEVICE_IN_USE = 0x8015,
    KQ_ERROR_DEVICE_INTERFACE = 0x8016,
    KQ_ERROR_DEVICE_CONNECTION_TIMEOUT = 0x8017,
    KQ_ERROR_DEVICE_DIFFERENT_INTERFACE = 0x8018,
    KQ_ERROR_DEVICE_NEEDS_FW_UPGRADE = 0x8019,
    KQ_ERROR_TYPE_MISMATCH = 0x801A,
    KQ_ERROR_DEVICE_NOT_FOUND = 0x801B,
    KQ_ERROR_NOT_SUPPORTED = 0x801C,
    KQ_ERROR_TOO_MANY_SESSIONS = 0x801D,
    KQ_ERROR_NESK_UNSUPPORTED = 0x801E,
    KQ_ERROR_INVALID_ARGUMENT = 0x801F,
    KQ_ERROR_WRITEONLY = 0x8020,
    KQ_ERROR_DEVICE_GENERAL = 0x9000,
    KQ_ERROR_DEVICE_APERTURE = 0x9001,
    KQ_ERROR_DEVICE_OFFSET = 0x9002,
    KQ_ERROR_DEVICE_OFFSET_LENGTH = 0x9003,
    KQ_ERROR_DEVICE_READONLY = 0x9004,
    KQ_ERROR_DEVICE_FIRMWARE_CONFIG = 0x9005,
    KQ_ERROR_DEVICE_NOT_INDEXED = 0x9006,
    KQ_ERROR_DEVICE_HEADER_SIZE = 0x9007,
    KQ_ERROR_DEVICE_FRAME_INDEX = 0x9008,
    KQ_ERROR_DEVICE_PAYLOAD_LENGTH = 0x9009,
    KQ_ERROR_DEVICE_EXTRA_WORDS = 0x900A,
    KQ_ERROR_DEVICE_SEQUENCE = 0x900B,
    KQ_ERROR_DEVICE_INDEX_RANGE = 0x900C,
    KQ_ERROR_DEVICE_DATA_TYPE = 0x900D,
    KQ_ERROR_DEVICE_DATA_LENGTH = 0x900E,
    KQ_ERROR_DEVICE_EXTRA_LENGTH = 0x900F,
    KQ_ERROR_DEVICE_NACK_TIMEOUT = 0x9010,
    KQ_ERROR_DEVICE_NOT_ACTIVE = 0x9011,
    KQ_ERROR_DEVICE_BUSY_RESOURCE = 0x9012,
    KQ_ERROR_DEVICE_ACTION = 0x9013,
    KQ_ERROR_DEVICE_QUEUE_SPACE = 0x9014,
    KQ_ERROR_DEVICE_BUSY = 0x9015,
    KQ_ERROR_DEVICE_VALUE_ADJUSTED = 0x9016,
    KQ_ERROR_DEVICE_UPLOAD_CANCELED = 0x9017,
    KQ_ERROR_DEVICE_NO_CODE = 0x9101,
    KQ_ERROR_DEVICE_PENDING_BLOCKS = 0x9102,
    KQ_ERROR_DEVICE_UNKNOWN = 0x9103,
};

// The plain integer form of an error kind.
enum KQErrorKind_enum : std::uint32_t {
    KQ_KIND_OK = 0,
    KQ_KIND_CANCELLED = 1,
    KQ_KIND_UNKNOWN = 2,
    KQ_KIND_NOT_FOUND = 3,
    KQ_KIND_OVERWHELMED = 4,
    KQ_KIND_BAD_REQUEST = 5,
    KQ_KIND_UNIMPLEMENTED = 6,
    KQ_KIND_INTERNAL = 7,
    KQ_KIND_UNAVAILABLE = 8,
    KQ_KIND_TIMEOUT = 9,
};

namespace boost::system {
// Enables the implicit conversion to error_code, which then calls make_error_code below.
template <>
struct is_error_code_enum<KQResult_enum> : std::true_type {};
}  // namespace boost::system

// Found by argument-dependent lookup for KQResult_enum.
boost::system::error_code make_error_code(KQResult_enum code);

namespace tarvek {

// The values must stay equal to those of KQErrorKind_enum and contiguous from 0, since the
// conversions are bounded casts and the kind texts are indexed by them.
enum class ErrorKind : std::uint16_t {
    Ok = 0,
    Cancelled = 1,
    Unknown = 2,
    NotFound = 3,
    Overwhelmed = 4,
    BadRequest = 5,
    Unimplemented = 6,
    Internal = 7,
    Unavailable = 8,
    Timeout = 9,
};

// An error code whose category is known only by name (as it arrives from a peer).
struct RemoteErrorCode {
    // Compared with "kq:api" to recognise a result code of this system.
    std::string category;
    int value = 0;
};

const std::string& getApiErrorMessage(KQResult_enum code);
KQResult_enum getApiErrorBase(KQResult_enum code);
bool isApiError(const boost::system::error_code& ec);
bool isApiError(const RemoteErrorCode& ec);

const boost::system::error_category& apiErrorCategory();
const boost::system::error_category& errorKindCategory();

boost::system::error_condition make_error_condition(ErrorKind kind);

// Gives Unknown for a code whose category does not map to a kind.
ErrorKind getKind(const boost::system::error_code& ec);
// Only Ok, BadRequest and Timeout have a code of their own; other kinds give KQ_ERROR_GENERAL.
KQResult_enum toApiCode(ErrorKind kind);
KQErrorKind_enum toKqErrorKind(ErrorKind kind);
ErrorKind fromKqErrorKind(KQErrorKind_enum kind);

}  // namespace tarvek

namespace boost::system {
// Lets callers write ec == ErrorKind::Timeout directly; the kind becomes a condition through
// make_error_condition.
template <>
struct is_error_condition_enum<tarvek::ErrorKind> : std::true_type {};
}  // namespace boost::system
