/*
 * Checks the padding for lengths 0 to 8, which meet each remainder by 4 at least twice, and on a
 * stream that has already failed.
 */
#include "compiler/image_padding.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace tarvek {
namespace {

TEST(ImagePadding, ZeroBytesUpToAWholeWord) {
    for (std::size_t length = 0; length < 9; ++length) {
        std::ostringstream image(std::ios::out | std::ios::binary);
        image << std::string(length, 'x');
        image.seekp(0);  // padding goes at the end, wherever the stream stands
        padImageToWords(image);
        const std::string bytes = image.str();
        // Length 5 gives (5 + 3) / 4 * 4 = 8, so three zero bytes follow the text.
        EXPECT_EQ(bytes.size(), (length + 3) / 4 * 4) << length;
        EXPECT_EQ(bytes.substr(0, length), std::string(length, 'x')) << length;
        EXPECT_EQ(bytes.substr(length), std::string(bytes.size() - length, '\0')) << length;
    }
}

TEST(ImagePadding, StopsOnAFailedStream) {
    std::ostringstream image;
    image << "abc";
    // Set only after the text is in, so the three bytes are there to compare; a length of 3 would
    // otherwise call for padding.
    image.setstate(std::ios::badbit);
    padImageToWords(image);
    EXPECT_FALSE(image);
    EXPECT_EQ(image.str(), "abc");
}

}  // namespace
}  // namespace tarvek
