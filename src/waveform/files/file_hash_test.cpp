/*
 * Checks the digests against known values, through real files in a scratch directory, and the
 * digest text for width and word order.
 */
#include "waveform/files/file_hash.hpp"

#include <gtest/gtest.h>

#include "waveform/files/scratch_directory.hpp"

namespace tarvek::util::wave {
namespace {

TEST(FileHash, Sha1OfFileContent) {
    const testing::ScratchDirectory dir;
    // FIPS 180 test vectors.
    EXPECT_EQ(hash2str(hash(dir.write("abc.csv", "abc"))),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(
        hash(dir.write("abc.csv", "abc")),
        (std::vector<std::uint32_t>{0xa9993e36, 0x4706816a, 0xba3e2571, 0x7850c26c, 0x9cd0d89d}));
    // 1000000 bytes are exactly 15625 blocks of 64, so the padding needs a block of its own.
    const std::string million(1000000, 'a');
    EXPECT_EQ(hash2str(hash(dir.write("a.csv", million))),
              "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // Nothing wrote this file, so the read fails and the digest of empty input is expected.
    EXPECT_EQ(hash2str(hash((dir.path() / "missing.csv").string())),
              "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(hashBytes("abc"), hash(dir.write("abc.csv", "abc")));
}

TEST(FileHash, TextKeepsLeadingZeros) {
    EXPECT_EQ(hash2str({0x0, 0x1, 0xabcdef, 0xffffffff, 0x10}),
              "000000000000000100abcdefffffffff00000010");
    EXPECT_EQ(hash2str({}), "");
}

}  // namespace
}  // namespace tarvek::util::wave
