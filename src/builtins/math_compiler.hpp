#pragma once

// The language's mathematical functions on compile-time numbers: a call such
// as sin(x) or max(a, b, c) whose arguments are all known while compiling is
// folded into a constant and emits nothing. MathCompiler works on plain
// doubles; the built-in dispatcher checks the argument kinds, converts them
// and wraps the result into a constant.
//
// There are one-argument functions and list functions (one or more values).
// Every refusal is a MathCompilerException with a catalogue text: a value
// outside a function's domain (135), a one-argument function given another
// number of values (136), pow given other than two values (137), a name in
// neither table (218). Infinite and NaN results are no errors.

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarvek {

class MathCompilerException : public std::exception {
  public:
    explicit MathCompilerException(std::string message = {}) : message_(std::move(message)) {}
    const char* what() const noexcept override {
        return message_.empty() ? "MathCompiler Exception" : message_.c_str();
    }

  private:
    std::string message_;
};

class MathCompiler {
  public:
    MathCompiler();
    // The tables are bound to this object.
    MathCompiler(const MathCompiler&) = delete;
    MathCompiler& operator=(const MathCompiler&) = delete;

    // Whether `name` is a math call with `count` arguments: one-argument
    // functions take exactly one, list functions at least one. With
    // `anyArity` every name of either table counts.
    bool functionExists(const std::string& name, std::size_t count, bool anyArity) const;
    double call(const std::string& name, const std::vector<double>& values) const;

    // One-argument functions. Angles are in radians.
    double abs(double x) const;
    double acos(double x) const;
    double acosh(double x) const;
    double asin(double x) const;
    double asinh(double x) const;
    double atan(double x) const;
    double atanh(double x) const;
    double cos(double x) const;
    double cosh(double x) const;
    double exp(double x) const;
    // Natural logarithm.
    double ln(double x) const;
    // Base-10 logarithm, as log10.
    double log(double x) const;
    double log2(double x) const;
    double log10(double x) const;
    // 1 or -1 with the sign of x (-0 gives -1); never 0.
    double sign(double x) const;
    double sin(double x) const;
    double sinh(double x) const;
    double sqrt(double x) const;
    double tan(double x) const;
    double tanh(double x) const;
    double ceil(double x) const;
    // Halves away from zero.
    double round(double x) const;
    double floor(double x) const;

    // List functions.
    double avg(const std::vector<double>& values) const;
    // The first of equal extremes wins; a NaN after the first value is never
    // chosen.
    double max(const std::vector<double>& values) const;
    double min(const std::vector<double>& values) const;
    // Exactly two values: the first to the power of the second.
    double pow(const std::vector<double>& values) const;
    double sum(const std::vector<double>& values) const;

    std::map<std::string, std::function<double(double)>> unaryFunctions;
    std::map<std::string, std::function<double(const std::vector<double>&)>> listFunctions;
};

}  // namespace tarvek
