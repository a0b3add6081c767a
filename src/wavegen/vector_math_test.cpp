#include "wavegen/vector_math.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace tarvek::wavegen {
namespace {

// Far below the range of exp, in the tails of a narrow Gaussian, every result
// is +0; next to such values in one block of four, the others keep exactly
// the result they have on their own.
TEST(VectorMath, ExpUnderflowsToZeroWithoutDisturbingItsNeighbours) {
    const std::vector<double> inputs = {-1e300, -800.0, -746.5, -746.0, -745.5, -745.0,
                                        -740.0, -708.5, -700.0, -1.0,   0.0,    1.0,
                                        -2000.0, -0.5,  -746.01, -3.0};
    std::vector<double> block = inputs;
    applyInPlace(MathFunction::exp, block.data(), block.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        double alone = inputs[i];
        applyInPlace(MathFunction::exp, &alone, 1);
        EXPECT_EQ(block[i], alone) << inputs[i];
        if (inputs[i] < -745.2) {
            EXPECT_EQ(block[i], 0.0) << inputs[i];
            EXPECT_FALSE(std::signbit(block[i])) << inputs[i];
            EXPECT_EQ(std::exp(inputs[i]), 0.0) << "below the range of exp: " << inputs[i];
        } else {
            EXPECT_NEAR(block[i], std::exp(inputs[i]), std::fabs(std::exp(inputs[i])) * 1e-15 + 1e-320)
                << inputs[i];
        }
    }
    double nan = std::nan("");
    applyInPlace(MathFunction::exp, &nan, 1);
    EXPECT_TRUE(std::isnan(nan));
}

}  // namespace
}  // namespace tarvek::wavegen
