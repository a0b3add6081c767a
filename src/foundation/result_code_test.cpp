/*
 * Pins the result codes to their texts, their bands and their error kinds, and pins the names and
 * texts of the two error categories. The text table goes through both getApiErrorMessage and the
 * error_code made from the same number, so the two paths have to agree. The later tests take
 * numbers outside the table, the mapping from codes to kinds and back, and the check that
 * recognises an API error by its category. Nothing but the constant table is shared, so the tests
 * can run in any order.
 */
#include "foundation/result_code.hpp"

#include <gtest/gtest.h>

namespace tarvek {
namespace {

// The code is kept as a plain number and cast to KQResult_enum only at the call, so a row needs no
// enumerator name.
struct CodeText {
    std::uint32_t code;
    const char* text;
};

// Every code of the table with its text, byte for byte.
const CodeText kCodeTexts[] = {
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
    {0x801A,
     "Data type mismatch. Trying to get data from a poll event with wrong target data type"},
    {0x801B, "Device not found"},
    {0x801C, "Command or provided arguments combination is not supported within this context"},
    {0x801D,
     "The maximum number of allowed simultaneous sessions (32) exceeded. Ensure unused sessions "
     "are closed"},
    {0x801E, "This functionality is not supported on NESK devices"},
    {0x801F, "Invalid argument received"},
    {0x8020, "Attempt to get a write-only node"},
    {0x9000, "An error occurred on the device, but the error code was not provided. Please report"},
    {0x9001, "Requested block address does not belong to any known aperture"},
    {0x9002,
     "Requested block address belongs to an aperture, but the offset is above the active range"},
    {0x9003,
     "Requested block address belongs to an aperture, but the offset+length is above the active "
     "range"},
    {0x9004, "Write access attempted to a read-only aperture or a read-only node"},
    {0x9005,
     "Access to the requested register cannot be handled by the firmware (firmware configuration "
     "error)"},
    {0x9006, "Number of indices requested on a non-indexed vector node"},
    {0x9007, "Vector transfer header error: received less data than the header size"},
    {0x9008,
     "Vector transfer header error: indicated frame index is greater than the indicated frame "
     "count"},
    {0x9009,
     "Vector transfer header error: the indicated offset and payload length exceeds the indicated "
     "overall length"},
    {0x900A,
     "Vector transfer header error: the indicated number of extra words exceeds the indicated "
     "overall length"},
    {0x900B,
     "Received out-of-sequence frame (may never be reported if we keep the agreement, that the "
     "entire vector transfer has to be ACKed in case its first frame was ACKed)"},
    {0x900C, "Vector transfer error: accessing indexed element outside the current active range"},
    {0x900D, "Vector transfer error: data have different type than expected"},
    {0x900E, "Vector transfer error: data have different length than expected"},
    {0x900F, "Vector transfer error: data have different extra length than expected"},
    {0x9010, "Command timed out (nack)"},
    {0x9011, "The accessed resource is not active (should not be needed)"},
    {0x9012, "The accessed resource is busy"},
    {0x9013, "The requested action could not be executed for an unknown reason"},
    {0x9014,
     "The requested vector read could not be started as there was not enough space in the "
     "intermediate queue"},
    {0x9015, "The device is busy processing the current request"},
    {0x9016, "The value supplied was adjusted by the device to a closest supported one"},
    {0x9017, "Upload has been canceled"},
    {0x9101, "An error occurred on the device, but the error code was not provided. Please report"},
    {0x9102, "Too many pending downstream blocks - should not result in error, please report"},
    {0x9103, "An unknown error occurred on the device, please report"},
};

TEST(ResultCode, EveryCodeHasItsTableText) {
    // 6 rows below 0x8000, 33 from 0x8000 to 0x8020, 24 from 0x9000 to 0x9017 and 3 from 0x9101
    // make 66. Adding or dropping a row means changing this number too.
    EXPECT_EQ(std::size(kCodeTexts), 66u);
    for (const auto& row : kCodeTexts) {
        const auto code = static_cast<KQResult_enum>(row.code);
        EXPECT_EQ(getApiErrorMessage(code), row.text) << std::hex << row.code;
        EXPECT_EQ(make_error_code(code).message(), row.text) << std::hex << row.code;
    }
}

// 0x4004 is the gap between 0x4003 and 0x4005 in the table: it has no text of its own, yet its
// base is still that of the warnings.
TEST(ResultCode, UnknownCodesAndBands) {
    EXPECT_EQ(getApiErrorMessage(static_cast<KQResult_enum>(0x4004)), "Unknown error code");
    EXPECT_EQ(make_error_code(static_cast<KQResult_enum>(0x1234)).message(), "Unknown error code");
    EXPECT_EQ(getApiErrorBase(static_cast<KQResult_enum>(0x4004)), 0x4000u);
    EXPECT_EQ(getApiErrorBase(static_cast<KQResult_enum>(0)), 0u);
    // The base is not a mask of the upper digits: 0x9003 gives 0x8000, not 0x9000, and 0x1 gives
    // 0x8000, not 0. 0x4006 is one past the last warning of the table and already counts as an
    // error.
    for (std::uint32_t code : {0x1u, 0x4006u, 0x9003u, 0xFFFFFFFFu}) {
        EXPECT_EQ(getApiErrorBase(static_cast<KQResult_enum>(code)), 0x8000u) << code;
    }
}

TEST(ResultCode, ErrorCodeTextForm) {
    const auto ec = make_error_code(KQ_ERROR_FILE);
    // The text form is the category name, a colon and the value in decimal: 0x8011 is 32768 + 17 =
    // 32785.
    EXPECT_EQ(ec.to_string(), "kq:api:32785");
    EXPECT_TRUE(ec.failed());
    EXPECT_FALSE(make_error_code(KQ_SUCCESS).failed());
    EXPECT_TRUE(isApiError(ec));
    // A default error_code also has the value 0 but belongs to Boost's system category, so it is
    // the category that decides here, not the value.
    EXPECT_FALSE(isApiError(boost::system::error_code{}));
}

// Kinds are set code by code and do not follow from the band or the neighbours: 0x4003 is a
// warning and still gives NotFound, and 0x8016 is Unknown although 0x8015 and 0x8018 are
// Unavailable. A code with no closer kind, such as the general error 0x8000, is expected to be
// Unknown.
TEST(ResultCode, KindOfCode) {
    const std::pair<std::uint32_t, ErrorKind> cases[] = {
        {0x0000, ErrorKind::Ok},          {0x4003, ErrorKind::NotFound},
        {0x4005, ErrorKind::BadRequest},  {0x8013, ErrorKind::BadRequest},
        {0x801A, ErrorKind::BadRequest},  {0x801C, ErrorKind::BadRequest},
        {0x801E, ErrorKind::BadRequest},  {0x801F, ErrorKind::BadRequest},
        {0x8020, ErrorKind::BadRequest},  {0x8002, ErrorKind::Internal},
        {0x800E, ErrorKind::Internal},    {0x800F, ErrorKind::Internal},
        {0x8010, ErrorKind::Internal},    {0x8012, ErrorKind::Internal},
        {0x800D, ErrorKind::Timeout},     {0x8014, ErrorKind::Unavailable},
        {0x8015, ErrorKind::Unavailable}, {0x8018, ErrorKind::Unavailable},
        {0x8019, ErrorKind::Unavailable}, {0x801B, ErrorKind::Unavailable},
        {0x801D, ErrorKind::Overwhelmed}, {0x8016, ErrorKind::Unknown},
        {0x9000, ErrorKind::Unknown},     {0x8000, ErrorKind::Unknown},
    };
    for (const auto& [code, kind] : cases) {
        EXPECT_EQ(getKind(make_error_code(static_cast<KQResult_enum>(code))), kind)
            << std::hex << code;
    }
    // Boost's own success code maps to its generic category, not to a kind.
    EXPECT_EQ(getKind(boost::system::error_code{}), ErrorKind::Unknown);
}

TEST(ResultCode, KindCategoryTexts) {
    const auto& category = errorKindCategory();
    EXPECT_STREQ(category.name(), "kq:kind");
    EXPECT_STREQ(apiErrorCategory().name(), "kq:api");
    // The position in this array is the numeric value of the kind, so the order matters: 3 is "Not
    // Found" and 9 is "Timeout". Moving an entry changes which number the test expects for it.
    const char* texts[] = {"Ok",          "Cancelled",     "Unknown",  "Not Found",   "Overwhelmed",
                           "Bad Request", "Unimplemented", "Internal", "Unavailable", "Timeout"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(category.message(i), texts[i]);
    }
    // 10 is the first value past the last kind and falls back to the text of Unknown.
    EXPECT_EQ(category.message(10), "Unknown");
    // The low 16 bits of 0x10003 are 3, and the text follows them. fromKqErrorKind treats the same
    // number differently and gives Unknown, see KindConversions.
    EXPECT_EQ(category.message(0x10003), "Not Found");
}

// The name is compared byte for byte, so a change of case or one trailing space is enough to fail.
// The value stays 1 in all three checks, which leaves the name as the only difference.
TEST(ResultCode, RemoteCategoryNameMatchesExactly) {
    EXPECT_TRUE(isApiError(RemoteErrorCode{"kq:api", 1}));
    EXPECT_FALSE(isApiError(RemoteErrorCode{"KQ:API", 1}));
    EXPECT_FALSE(isApiError(RemoteErrorCode{"kq:api ", 1}));
}

// Going from a kind to a code loses detail. Timeout becomes 0x800D and BadRequest 0x801F, which
// getKind turns back into the same kinds, but NotFound and Internal both become the general error
// 0x8000, which getKind reads as Unknown.
TEST(ResultCode, KindConversions) {
    EXPECT_EQ(toApiCode(ErrorKind::Ok), 0u);
    EXPECT_EQ(toApiCode(ErrorKind::BadRequest), 0x801Fu);
    EXPECT_EQ(toApiCode(ErrorKind::Timeout), 0x800Du);
    EXPECT_EQ(toApiCode(ErrorKind::NotFound), 0x8000u);
    EXPECT_EQ(toApiCode(ErrorKind::Internal), 0x8000u);
    EXPECT_EQ(toKqErrorKind(ErrorKind::Timeout), KQ_KIND_TIMEOUT);
    // 10 is one past the last kind; it has to come out as Unknown and not be passed through as a
    // number.
    EXPECT_EQ(toKqErrorKind(static_cast<ErrorKind>(10)), KQ_KIND_UNKNOWN);
    EXPECT_EQ(fromKqErrorKind(KQ_KIND_NOT_FOUND), ErrorKind::NotFound);
    // The whole value is checked here: cut to its low 16 bits, 0x10003 would be 3 and come out as
    // NotFound.
    EXPECT_EQ(fromKqErrorKind(static_cast<KQErrorKind_enum>(0x10003)), ErrorKind::Unknown);
}

}  // namespace
}  // namespace tarvek
