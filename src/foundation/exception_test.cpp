/*
 * Checks which code and message each kind of constructor leaves in an exception, how these map to
 * API codes and kinds, and that a throw keeps both the location and the concrete type. An empty
 * message and a missing one are told apart throughout: the first yields the code's text, the
 * second the class name.
 */
#include "foundation/exception.hpp"

#include <gtest/gtest.h>
#include <boost/exception/diagnostic_information.hpp>

namespace tarvek {
namespace {

TEST(Exception, BaseConstructors) {
    EXPECT_STREQ(Exception("").what(), "Error (general)");
    EXPECT_EQ(Exception("").code(), make_error_code(KQ_ERROR_GENERAL));
    EXPECT_STREQ(Exception().what(), "KQException");
    EXPECT_STREQ(Exception("boom").what(), "boom");
    // 32785 is 0x8011 in decimal, the value of KQ_ERROR_FILE.
    EXPECT_EQ(std::string(Exception(make_error_code(KQ_ERROR_FILE)).what()),
              "KQException with status code: kq:api:32785");
    // 0x4004 is a value without a text of its own, so the default message falls back to the
    // unknown one.
    EXPECT_STREQ(Exception(make_error_code(static_cast<KQResult_enum>(0x4004)), "").what(),
                 "Unknown error code");
    const Exception fromEnum(KQ_ERROR_INVALID_ARGUMENT, "bad 'x'.");
    EXPECT_STREQ(fromEnum.what(), "bad 'x'.");
    EXPECT_EQ(fromEnum.code().value(), 0x801F);
    EXPECT_TRUE(isApiError(fromEnum.code()));
}

TEST(Exception, SubclassCodesAndMessages) {
    struct Case {
        // Held by value, so each subclass object is cut down to its base. Code and message survive
        // because the base stores them.
        Exception e;
        const char* message;
        int code;
    };
    const Case cases[] = {
        {KQDeviceFWException(""), "Device needs a firmware upgrade", 0x8019},
        {KQDeviceFWException(), "KQDeviceFWException", 0x8019},
        {KQReadOnlyException(""), "Attempt to set a read-only node", 0x8013},
        {KQWriteOnlyException(""), "Attempt to get a write-only node", 0x8020},
        {KQInvalidKeywordException(""), "Keyword could not be resolved", 0x4005},
        {KQIOException(7), "KQIOException with status code: 7", 0x8000},
        {KQIOException("", KQ_ERROR_FILE), "Unable to open file or read from it", 0x8011},
        {KQAPIException("", make_error_code(KQ_ERROR_TIMEOUT)), "Command timed out", 0x800D},
        {RIZUZCompilerException(""), "Error (general)", 0x8000},
        {RIZUZCompilerException(), "RIZUZCompilerException", 0x8000},
        {KQInternalException(), "KQInternalException", 0x800F},
        {KQDeviceNotFoundException(""), "Device not found", 0x801B},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.e.what(), c.message);
        EXPECT_EQ(c.e.code().value(), c.code) << c.message;
    }
}

TEST(Exception, ToApiCode) {
    // A success code inside an exception: the empty message is kept, and the API code still comes
    // out as 0x8000 rather than as success.
    const auto fromDescription = ErrorCodeTraits<boost::system::error_code>::asException(
        {ErrorCodeTraits<boost::system::error_code>::successCode(), ""});
    EXPECT_STREQ(fromDescription.what(), "");
    EXPECT_EQ(special::toApiCode(fromDescription), 0x8000u);
    EXPECT_EQ(special::toApiCode(KQDeviceInUseException()), 0x8015u);
    EXPECT_EQ(special::toApiCode(Exception()), 0x8000u);
    EXPECT_EQ(getKind(KQDeviceInUseException()), ErrorKind::Unavailable);
}

TEST(Exception, ThrownWithItsLocation) {
    try {
        BOOST_THROW_EXCEPTION(RIZUZCompilerException("located"));
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "located");
        // A cast sideways between two base classes; it works because the thrown object derives
        // from both.
        const auto* boostException = dynamic_cast<const boost::exception*>(&e);
        ASSERT_NE(boostException, nullptr);
        const auto info = boost::diagnostic_information(*boostException);
        EXPECT_NE(info.find("exception_test.cpp"), std::string::npos) << info;
        // The macro may throw a type derived from the one given, so the test asks for
        // convertibility, not for the exact type.
        EXPECT_NE(dynamic_cast<const RIZUZCompilerException*>(&e), nullptr);
        return;
    }
    // Reached only if nothing was thrown, as the handler returns.
    FAIL() << "not thrown";
}

}  // namespace
}  // namespace tarvek
