// The compile entry's image buffer: asked for once, at the padded size, and
// filled with exactly the image the string form returns.

#include "compiler/compile_tesk.hpp"

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/exception.hpp"

namespace tarvek {
namespace {

const char* const kKwargs = "{}";

TEST(CompileTeskImageBuffer, FilledOnceAtThePaddedSize) {
    // Source texts of several lengths, so that the unpadded image ends at
    // different offsets within a word.
    for (const std::string code : {"var a = 1;\n", "var ab = 1;\n", "var abc = 1;\n",
                                   "var abcd = 1;\n"}) {
        const auto [image, extra] = compileTesk(code, "KELOVI4", "", 0, kKwargs);
        std::vector<std::size_t> asked;
        std::string buffer;
        const std::string summary =
            compileTesk(code, "KELOVI4", "", 0, kKwargs, CompileEntryLimits{},
                        [&](std::size_t bytes) {
                            asked.push_back(bytes);
                            // Stale content must be overwritten, padding included.
                            buffer.assign(bytes, '#');
                            return buffer.data();
                        });
        ASSERT_EQ(asked.size(), 1u) << code;
        EXPECT_EQ(asked[0] % 4, 0u) << code;
        EXPECT_EQ(buffer, image) << code;
        EXPECT_EQ(summary, extra) << code;
        EXPECT_EQ(buffer.substr(0, 4), "\x7F" "ELF") << code;
    }
}

TEST(CompileTeskImageBuffer, NotAskedForWhenTheCompilationFails) {
    bool asked = false;
    EXPECT_THROW(compileTesk("var a = undeclared;\n", "KELOVI4", "", 0, kKwargs,
                             CompileEntryLimits{},
                             [&](std::size_t) -> char* {
                                 asked = true;
                                 return nullptr;
                             }),
                 Exception);
    EXPECT_FALSE(asked);
}

}  // namespace
}  // namespace tarvek
