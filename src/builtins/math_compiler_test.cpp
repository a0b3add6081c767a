/*
 * Checks MathCompiler by name through call, the way a folded call reaches it. Two tables drive the
 * tests: one of calls with the number they give, one of calls with the text they are refused with.
 * The helper run turns both endings into an Outcome, so that a refusal is compared as data and
 * does not end the test. A last test covers functionExists and the sizes of the function tables.
 */
#include "builtins/math_compiler.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarvek {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The result of a call, or the text it was refused with.
struct Outcome {
    // Stays 0.0 for a refused call, so it means something only while refusal is empty.
    double value = 0.0;
    std::string refusal;
};

// Catches MathCompilerException alone; another exception leaves the helper and fails the test that
// called it.
Outcome run(const MathCompiler& math, const std::string& name, const std::vector<double>& values) {
    try {
        return {math.call(name, values), {}};
    } catch (const MathCompilerException& e) {
        return {0.0, e.what()};
    }
}

// Equal as results: the same number, both NaN, or infinities of one sign;
// the sign of a zero counts.
bool sameResult(double a, double b) {
    // NaN is unequal to itself, so it has to be settled before the comparisons below.
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b);
    }
    // 0.0 == -0.0 holds, so only signbit can tell a lost sign, as in abs(-0.0), which must give
    // 0.0.
    if (a == 0.0 && b == 0.0) {
        return std::signbit(a) == std::signbit(b);
    }
    // The plain comparison comes first because the difference of two equal infinities is NaN. The
    // tolerance scales with the expected value: about 8.9e-16 around 1, and nothing at all when 0
    // is expected.
    return a == b || std::fabs(a - b) <= 4 * std::numeric_limits<double>::epsilon() * std::fabs(b);
}

TEST(MathCompiler, Results) {
    const MathCompiler math;
    struct Case {
        const char* name;
        std::vector<double> values;
        double expected;
    };
    // Besides ordinary values, the rows pin the edges: domain ends that are allowed, logarithms of
    // zero, overflow to infinity, halves on both sides of zero and the doubles just below a half.
    const Case cases[] = {
        {"abs", {-2.5}, 2.5},
        {"abs", {-0.0}, 0.0},
        {"acos", {1.0}, 0.0},
        {"acos", {-1.0}, M_PI},
        {"acosh", {1.0}, 0.0},
        {"asin", {1.0}, M_PI / 2},
        {"asinh", {1.0}, 0.881373587019543},
        {"atan", {1.0}, M_PI / 4},
        {"atanh", {0.5}, 0.5493061443340549},
        {"cos", {0.0}, 1.0},
        {"cosh", {1.0}, 1.5430806348152437},
        {"exp", {1.0}, M_E},
        {"exp", {1000.0}, kInf},
        {"ln", {1.0}, 0.0},
        {"ln", {M_E}, 1.0},
        {"ln", {0.0}, -kInf},
        {"log", {100.0}, 2.0},
        {"log", {0.0}, -kInf},
        {"log2", {8.0}, 3.0},
        {"log2", {0.0}, -kInf},
        {"log10", {1000.0}, 3.0},
        {"sign", {0.0}, 1.0},
        {"sign", {-0.0}, -1.0},
        {"sign", {-7.0}, -1.0},
        {"sin", {M_PI / 2}, 1.0},
        {"sinh", {1.0}, 1.1752011936438014},
        {"sqrt", {2.0}, M_SQRT2},
        {"sqrt", {-4.0}, kNaN},
        {"tan", {M_PI / 4}, 1.0},
        {"tanh", {1.0}, 0.7615941559557649},
        {"ceil", {2.1}, 3.0},
        {"ceil", {-2.1}, -2.0},
        {"floor", {2.5}, 2.0},
        {"floor", {-2.5}, -3.0},
        {"round", {0.5}, 1.0},
        {"round", {-0.5}, -1.0},
        {"round", {2.5}, 3.0},
        {"round", {-2.5}, -3.0},
        {"round", {1.4999999999999998}, 1.0},
        {"round", {0.49999999999999994}, 0.0},
        {"round", {kNaN}, kNaN},
        {"avg", {1.0, 2.0}, 1.5},
        {"max", {1.0, 3.0, 3.0, 2.0}, 3.0},
        {"max", {1.0, kNaN, 0.5}, 1.0},
        {"min", {2.0}, 2.0},
        {"min", {2.0, -1.0, kNaN}, -1.0},
        {"pow", {2.0, 10.0}, 1024.0},
        {"pow", {2.0, -1.0}, 0.5},
        {"sum", {1.0, 2.0, 3.0}, 6.0},
        // NaN passes every domain check.
        {"acos", {kNaN}, kNaN},
        {"log", {kNaN}, kNaN},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(math, c.name, c.values);
        // Tested apart from the value, since a refused call yields 0.0 and would pass where 0.0 is
        // expected. The message reads values[0], so a row here needs at least one value.
        EXPECT_EQ(outcome.refusal, "") << c.name << "(" << c.values[0] << ")";
        EXPECT_TRUE(sameResult(outcome.value, c.expected))
            << c.name << "(" << c.values[0] << ") = " << outcome.value << ", expected "
            << c.expected;
    }
}

TEST(MathCompiler, Refusals) {
    const MathCompiler math;
    struct Case {
        const char* name;
        std::vector<double> values;
        const char* refusal;
    };
    // The rows sit just outside a domain or, for atanh, right on its ends; -1e-300 shows that no
    // negative number is too small to be refused. The texts are compared whole, so rewording a
    // message breaks its row.
    const Case cases[] = {
        {"acos", {1.0000001}, "acos: invalid argument"},
        {"asin", {-1.5}, "asin: invalid argument"},
        {"acosh", {0.999}, "acosh: invalid argument"},
        {"atanh", {1.0}, "atanh: invalid argument"},
        {"atanh", {-1.0}, "atanh: invalid argument"},
        {"ln", {-1e-300}, "ln: invalid argument"},
        {"log", {-1.0}, "log: invalid argument"},
        {"log2", {-1.0}, "log2: invalid argument"},
        {"log10", {-kInf}, "log10: invalid argument"},
        {"sqrt", {1.0, 2.0}, "function 'sqrt' accepts a single argument"},
        {"sin", {}, "function 'sin' accepts a single argument"},
        {"pow", {2.0}, "function 'pow' accepts exactly two arguments"},
        {"pow", {1.0, 2.0, 3.0}, "function 'pow' accepts exactly two arguments"},
        {"max", {}, "function 'max' expects at least 1 argument(s), 0 arguments given"},
        {"avg", {}, "function 'avg' expects at least 1 argument(s), 0 arguments given"},
        {"hypot", {1.0, 2.0}, "calling unknown function 'hypot'"},
    };
    for (const Case& c : cases) {
        // A call that wrongly succeeds leaves refusal empty and fails here too. Only the name is
        // printed, because some rows have no values.
        EXPECT_EQ(run(math, c.name, c.values).refusal, c.refusal) << c.name;
    }
    EXPECT_STREQ(MathCompilerException().what(), "MathCompiler Exception");
}

TEST(MathCompiler, ArityDecidesWhetherACallIsAMathCall) {
    const MathCompiler math;
    // These counts change with each function added to or removed from the tables.
    EXPECT_EQ(math.unaryFunctions.size(), 23u);
    EXPECT_EQ(math.listFunctions.size(), 5u);
    EXPECT_TRUE(math.functionExists("sqrt", 1, false));
    EXPECT_FALSE(math.functionExists("sqrt", 0, false));
    EXPECT_FALSE(math.functionExists("sqrt", 2, false));
    // With anyArity the name alone decides, even for a count that call would refuse.
    EXPECT_TRUE(math.functionExists("sqrt", 0, true));
    EXPECT_TRUE(math.functionExists("max", 1, false));
    EXPECT_TRUE(math.functionExists("max", 7, false));
    EXPECT_FALSE(math.functionExists("max", 0, false));
    EXPECT_TRUE(math.functionExists("max", 0, true));
    // pow is a list function: its count is checked by the call.
    EXPECT_TRUE(math.functionExists("pow", 3, false));
    // A name in neither table stays unknown even with anyArity.
    EXPECT_FALSE(math.functionExists("gauss", 1, true));
}

}  // namespace
}  // namespace tarvek
