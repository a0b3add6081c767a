/*
 * Checks a table of interpreter version texts against a module built for 3.11 and pins the
 * complete mismatch message for one of them.
 */
#include "python/interpreter_version.hpp"

#include <gtest/gtest.h>

namespace tarvek {
namespace {

TEST(InterpreterVersion, MajorAndMinorMustMatchExactly) {
    struct Case {
        const char* running;
        bool accepted;
    };
    const Case cases[] = {
        {"3.11.2 (main, Mar 13 2023, 12:18:29) [GCC 12.2.0]", true},
        {"3.11", true},
        {"3.11rc1", true},
        {"3.110.0", false},
        {"3.12.1 (main)", false},
        {"3.1.4", false},
        {"2.7.18", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // An empty optional means agreement, so the negation yields "accepted"; the streamed text
        // names the row that failed.
        EXPECT_EQ(!interpreterVersionMismatch("3.11", c.running), c.accepted) << c.running;
    }
    EXPECT_EQ(interpreterVersionMismatch("3.11", "3.12.1 (main)"),
              "Python version mismatch: module was compiled for Python 3.11, but the interpreter "
              "version is incompatible: 3.12.1 (main).");
}

}  // namespace
}  // namespace tarvek
