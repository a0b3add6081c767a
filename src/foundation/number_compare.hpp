#pragma once

// Comparison of floating-point numbers.

namespace tarvek {

// Exact IEEE equality, the comparison of compile-time numbers: no tolerance,
// +0 equals -0, a NaN equals nothing, not even itself.
bool floatEqual(float a, float b);
bool floatEqual(double a, double b);

// True when the relative difference of a and b is at most the machine epsilon
// of double (magnitudes below the smallest normal double count as that
// value). NaNs are never almost equal; infinities only to themselves.
bool almostEqual(double a, double b);

}  // namespace tarvek
