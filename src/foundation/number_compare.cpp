/*
 * Exact comparison uses the built-in operator; near comparison measures the relative difference in
 * units of machine epsilon.
 */
#include "foundation/number_compare.hpp"

#include <boost/math/special_functions/relative_difference.hpp>

namespace tarvek {

bool floatEqual(float a, float b) {
    return a == b;
}

bool floatEqual(double a, double b) {
    return a == b;
}

bool almostEqual(double a, double b) {
    return boost::math::epsilon_difference(a, b) <= 1.0;
}

}  // namespace tarvek
