/*
 * Turns numeric result codes into texts, coarse error kinds and Boost error codes. A code wrapped
 * by make_error_code carries the API category, whose message comes from the text table and whose
 * default condition comes from kindOfCode. getKind follows that same path backwards from any
 * error_code, and the remaining functions convert kinds to and from their plain integer forms. The
 * table and the two category objects are the shared state; they are constant, and the categories
 * are recognised by their addresses.
 */
#include "foundation/result_code.hpp"

#include <unordered_map>
#include <utility>

namespace {

using tarvek::ErrorKind;

// Held in a static so that getApiErrorMessage can return a reference for a code without an entry,
// just as it does for a table text.
const std::string& unknownError() {
    static const std::string text = "Unknown error code";
    return text;
}

using MessageTable = std::unordered_map<KQResult_enum, std::string>;

// The map is a function-local static: the first call builds it, and the language makes concurrent
// first calls wait for that one.
const MessageTable& messageTable() {
    static const MessageTable table = [] {
    const std::pair<std::uint32_t, const char*> table[] = {
        {0x0000, "Success (no error)"},
        {0x4000, "Warning (general)"},
        {0x4001, "FIFO underrun"},
        {0x4002, "FIFO overflow"},
        {0x4003, "Value or node not found"},
        {0x4005, "Keyword could not be resolved"},
        {0x8000, "Error (general)"},
        {0x8001, "USB communication failed"},
        {0x8002, "Memory allocation failed"},
        {0x8003, "Unable to initialize mutex"},
        {0x8004, "Unable to destroy mutex"},
        {0x8005, "Unable to lock mutex"},
        {0x8006, "Unable to unlock mutex"},
        {0x8007, "Unable to start thread"},
        {0x8008, "Unable to join thread"},
        {0x8009, "Unable to initialize socket"},
        {0x800A, "Unable to connect to socket"},
        {0x800B, "Hostname not found"},
        {0x800C, "Connection invalid"},
        {0x800D, "Command timed out"},
        {0x800E, "Command failed internally"},
        {0x800F, "Command failed on the server"},
        {0x8010, "Provided buffer is too small"},
        {0x8011, "Unable to open file or read from it"},
        {0x8012, "There is already a similar item"},
        {0x8013, "Attempt to set a read-only node"},
        {0x8014, "Device is not visible to the server"},
        {0x8015, "Device is already connected to a different server"},
        {0x8016, "Device does not support the specified interface"},
        {0x8017, "Device connection attempt timed out"},
        {0x8018, "Device already connected over a different interface"},
        {0x8019, "Device needs a firmware upgrade"},
        {0x801A, "Data type mismatch. Trying to get data from a poll event with wrong target data type"},
        {0x801B, "Device not found"},
        {0x801C, "Command or provided arguments combination is not supported within this context"},
        {0x801D, "The maximum number of allowed simultaneous sessions (32) exceeded. Ensure unused sessions are closed"},
        {0x801E, "This functionality is not supported on NESK devices"},
        {0x801F, "Invalid argument received"},
        {0x8020, "Attempt to get a write-only node"},
        {0x9000, "An error occurred on the device, but the error code was not provided. Please report"},
        {0x9001, "Requested block address does not belong to any known aperture"},
        {0x9002, "Requested block address belongs to an aperture, but the offset is above the active range"},
        {0x9003, "Requested block address belongs to an aperture, but the offset+length is above the active range"},
        {0x9004, "Write access attempted to a read-only aperture or a read-only node"},
        {0x9005, "Access to the requested register cannot be handled by the firmware (firmware configuration error)"},
        {0x9006, "Number of indices requested on a non-indexed vector node"},
        {0x9007, "Vector transfer header error: received less data than the header size"},
        {0x9008, "Vector transfer header error: indicated frame index is greater than the indicated frame count"},
        {0x9009, "Vector transfer header error: the indicated offset and payload length exceeds the indicated overall length"},
        {0x900A, "Vector transfer header error: the indicated number of extra words exceeds the indicated overall length"},
        {0x900B, "Received out-of-sequence frame (may never be reported if we keep the agreement, that the entire vector transfer has to be ACKed in case its first frame was ACKed)"},
        {0x900C, "Vector transfer error: accessing indexed element outside the current active range"},
        {0x900D, "Vector transfer error: data have different type than expected"},
        {0x900E, "Vector transfer error: data have different length than expected"},
        {0x900F, "Vector transfer error: data have different extra length than expected"},
        {0x9010, "Command timed out (nack)"},
        {0x9011, "The accessed resource is not active (should not be needed)"},
        {0x9012, "The accessed resource is busy"},
        {0x9013, "The requested action could not be executed for an unknown reason"},
        {0x9014, "The requested vector read could not be started as there was not enough space in the intermediate queue"},
        {0x9015, "The device is busy processing the current request"},
        {0x9016, "The value supplied was adjusted by the device to a closest supported one"},
        {0x9017, "Upload has been canceled"},
        {0x9101, "An error occurred on the device, but the error code was not provided. Please report"},
        {0x9102, "Too many pending downstream blocks - should not result in error, please report"},
        {0x9103, "An unknown error occurred on the device, please report"},
    };
    MessageTable map;
    for (const auto& [code, text] : table) {
        // emplace keeps the first entry of a repeated code, so a second row with the same number
        // would be dropped silently.
        map.emplace(static_cast<KQResult_enum>(code), text);
    }
    return map;
    }();
    return table;
}

// Built once while the module loads, only read afterwards. Lookups go through
// messageTable(), which is safe also from another translation unit's static
// initialiser that runs before this one.
const MessageTable& apiErrorMessages = messageTable();

// The texts are indexed by the numeric value of ErrorKind, so their order must follow that enum: 3
// gives "Not Found" and 9 gives "Timeout". A new kind needs a text here and a higher bound in the
// check below.
const char* kindText(std::uint16_t kind) {
    static const char* const texts[] = {"Ok",          "Cancelled",     "Unknown",  "Not Found",
                                        "Overwhelmed", "Bad Request",   "Unimplemented",
                                        "Internal",    "Unavailable",   "Timeout"};
    return kind < 10 ? texts[kind] : "Unknown";
}

// Reduces a result code to its kind. Codes that are not listed, such as 0x8001 or the whole 0x9000
// range, become Unknown, so a new code needs a case here only when callers should be able to tell
// it apart.
ErrorKind kindOfCode(std::uint32_t code) {
    switch (code) {
        case 0x0000:
            return ErrorKind::Ok;
        // Of the warning codes, just this one and 0x4005 have a kind of their own; 0x4000 to
        // 0x4002 fall through to Unknown.
        case 0x4003:
            return ErrorKind::NotFound;
        case 0x4005:
        case 0x8013:
        case 0x801A:
        case 0x801C:
        case 0x801E:
        case 0x801F:
        case 0x8020:
            return ErrorKind::BadRequest;
        case 0x8002:
        case 0x800E:
        case 0x800F:
        case 0x8010:
        case 0x8012:
            return ErrorKind::Internal;
        case 0x800D:
            return ErrorKind::Timeout;
        case 0x8014:
        case 0x8015:
        case 0x8018:
        case 0x8019:
        case 0x801B:
            return ErrorKind::Unavailable;
        case 0x801D:
            return ErrorKind::Overwhelmed;
        default:
            return ErrorKind::Unknown;
    }
}

class ErrorKindCategory final : public boost::system::error_category {
public:
    // Boost's name() is what travels in text form; the matching API name below is compared
    // literally in isApiError for remote codes, so the two strings there must change together.
    const char* name() const noexcept override { return "kq:kind"; }
    std::string message(int ev) const override {
        // Only the low 16 bits count, the width of ErrorKind: 0x10003 reads as 3, "Not Found".
        return kindText(static_cast<std::uint16_t>(static_cast<unsigned>(ev) & 0xFFFFu));
    }
};

class KqApiErrorCategory final : public boost::system::error_category {
public:
    const char* name() const noexcept override { return "kq:api"; }
    // This mapping is what lets an error_code be compared with an ErrorKind: a code of 0x800D has
    // the default condition Timeout and so equals ErrorKind::Timeout.
    boost::system::error_condition default_error_condition(int ev) const noexcept override {
        return tarvek::make_error_condition(kindOfCode(static_cast<std::uint32_t>(ev)));
    }
    std::string message(int ev) const override {
        return tarvek::getApiErrorMessage(static_cast<KQResult_enum>(ev));
    }
};

// One object of each category serves the whole program. A second instance would have another
// address, and the identity checks in isApiError and getKind would not recognise it.
const ErrorKindCategory singleErrorKindCategory;
const KqApiErrorCategory singleApiErrorCategory;

}  // namespace

boost::system::error_code make_error_code(KQResult_enum code) {
    return {static_cast<int>(code), singleApiErrorCategory};
}

namespace tarvek {

const boost::system::error_category& apiErrorCategory() { return singleApiErrorCategory; }
const boost::system::error_category& errorKindCategory() { return singleErrorKindCategory; }

// The reference points into a static table or to the static fallback text, so the caller may keep
// it without copying while the program runs. A number without an entry, such as 0x4004, gets the
// fallback.
const std::string& getApiErrorMessage(KQResult_enum code) {
    const auto& table = messageTable();
    auto it = table.find(code);
    return it == table.end() ? unknownError() : it->second;
}

// Collapses a code to success, general warning or general error.
KQResult_enum getApiErrorBase(KQResult_enum code) {
    const auto value = static_cast<std::uint32_t>(code);
    if (value == 0) {
        return KQ_SUCCESS;
    }
    // The warning range is closed at both ends and includes the unnamed 0x4004. Anything outside
    // it other than 0 counts as an error, so 0x4006 does too; a warning added above 0x4005 needs a
    // wider range.
    if (value >= 0x4000 && value <= 0x4005) {
        return KQ_WARNING_GENERAL;
    }
    return KQ_ERROR_GENERAL;
}

bool isApiError(const boost::system::error_code& ec) {
    return &ec.category() == &singleApiErrorCategory;
}

// A code from a peer has no category object to compare by address, so the name decides.
bool isApiError(const RemoteErrorCode& ec) { return ec.category == "kq:api"; }

boost::system::error_condition make_error_condition(ErrorKind kind) {
    return {static_cast<int>(kind), singleErrorKindCategory};
}

// Asks the code's own category for its condition, so 0x8014 in the API category yields
// Unavailable. A code whose category maps to some other condition category, as the system and
// generic ones do, yields Unknown.
ErrorKind getKind(const boost::system::error_code& ec) {
    const auto condition = ec.category().default_error_condition(ec.value());
    if (&condition.category() == &singleErrorKindCategory) {
        return static_cast<ErrorKind>(static_cast<std::uint16_t>(condition.value()));
    }
    return ErrorKind::Unknown;
}

// The way back loses detail: NotFound becomes KQ_ERROR_GENERAL, which kindOfCode then reads as
// Unknown. Ok, BadRequest and Timeout survive the round trip.
KQResult_enum toApiCode(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Ok:
            return KQ_SUCCESS;
        case ErrorKind::BadRequest:
            return KQ_ERROR_INVALID_ARGUMENT;
        case ErrorKind::Timeout:
            return KQ_ERROR_TIMEOUT;
        default:
            return KQ_ERROR_GENERAL;
    }
}

// Both enums use the same numbers, so a cast is enough. The range check is needed because an
// ErrorKind can hold any 16-bit value, for example one that getKind cast from a condition.
KQErrorKind_enum toKqErrorKind(ErrorKind kind) {
    const auto value = static_cast<std::uint16_t>(kind);
    return value < 10 ? static_cast<KQErrorKind_enum>(value) : KQ_KIND_UNKNOWN;
}

ErrorKind fromKqErrorKind(KQErrorKind_enum kind) {
    // The check uses the full 32 bits before narrowing to ErrorKind; otherwise 0x10003 would be
    // cut down to 3 and pass as NotFound.
    const auto value = static_cast<std::uint32_t>(kind);
    return value < 10 ? static_cast<ErrorKind>(value) : ErrorKind::Unknown;
}

}  // namespace tarvek
