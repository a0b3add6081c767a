/*
 * Folds a named mathematical function over doubles into one double. The constructor fills two
 * tables, one for functions of a single value and one for functions of a list, and call looks a
 * name up in them and runs the member bound there. The count for a single-value function is
 * checked in call, that for a list function in the member itself. Domain checks also sit in the
 * members, so a direct call to a member is checked just as one by name.
 */
#include "builtins/math_compiler.hpp"

#include <cmath>

#include "foundation/error_messages.hpp"

namespace tarvek {

namespace {

// The largest double below 0.5: x + copysign(it, x) truncated rounds halves
// away from zero and leaves 0.49999999999999994 at 0.
constexpr double kJustBelowHalf = 0.49999999999999994;
// The natural logarithm of 2, by which log2 divides to change the base.
constexpr double kLn2 = 0.6931471805599453;

[[noreturn]] void refuseDomain(const char* name) {
    throw MathCompilerException(ErrorMessages::format(ErrorMessageT::MSG_135, name));
}

// The dispatcher never calls a list function without values; a direct call
// without any is refused rather than reading past the list.
void requireValues(const char* name, const std::vector<double>& values) {
    if (values.empty()) {
        throw MathCompilerException(ErrorMessages::format(ErrorMessageT::MSG_61, name, 1, 0));
    }
}

}  // namespace

MathCompiler::MathCompiler() {
    using Unary = double (MathCompiler::*)(double) const;
    static const std::pair<const char*, Unary> unary[] = {
        {"abs", &MathCompiler::abs},     {"acos", &MathCompiler::acos},
        {"acosh", &MathCompiler::acosh}, {"asin", &MathCompiler::asin},
        {"asinh", &MathCompiler::asinh}, {"atan", &MathCompiler::atan},
        {"atanh", &MathCompiler::atanh}, {"cos", &MathCompiler::cos},
        {"cosh", &MathCompiler::cosh},   {"exp", &MathCompiler::exp},
        {"ln", &MathCompiler::ln},       {"log", &MathCompiler::log},
        {"log2", &MathCompiler::log2},   {"log10", &MathCompiler::log10},
        {"sign", &MathCompiler::sign},   {"sin", &MathCompiler::sin},
        {"sinh", &MathCompiler::sinh},   {"sqrt", &MathCompiler::sqrt},
        {"tan", &MathCompiler::tan},     {"tanh", &MathCompiler::tanh},
        {"ceil", &MathCompiler::ceil},   {"round", &MathCompiler::round},
        {"floor", &MathCompiler::floor},
    };
    using List = double (MathCompiler::*)(const std::vector<double>&) const;
    static const std::pair<const char*, List> list[] = {
        {"avg", &MathCompiler::avg}, {"max", &MathCompiler::max}, {"min", &MathCompiler::min},
        {"pow", &MathCompiler::pow}, {"sum", &MathCompiler::sum},
    };
    for (const auto& [name, member] : unary) {
        // The init capture gives the lambda its own copy of the member pointer, as C++17 does not
        // let a structured binding be captured by name. The captured this ties the entry to the
        // object under construction.
        unaryFunctions.emplace(name,
                               [this, member = member](double x) { return (this->*member)(x); });
    }
    for (const auto& [name, member] : list) {
        listFunctions.emplace(name, [this, member = member](const std::vector<double>& values) {
            return (this->*member)(values);
        });
    }
}

bool MathCompiler::functionExists(const std::string& name, std::size_t count, bool anyArity) const {
    if (unaryFunctions.count(name) != 0) {
        return count == 1 || anyArity;
    }
    if (listFunctions.count(name) != 0) {
        // Says yes to pow with any non-zero count, for instance 3; the call itself then refuses it
        // with its own message.
        return count != 0 || anyArity;
    }
    return false;
}

double MathCompiler::call(const std::string& name, const std::vector<double>& values) const {
    if (const auto unary = unaryFunctions.find(name); unary != unaryFunctions.end()) {
        // Checked before front(), which is undefined on an empty list.
        if (values.size() != 1) {
            throw MathCompilerException(ErrorMessages::format(ErrorMessageT::MSG_136, name));
        }
        return unary->second(values.front());
    }
    if (const auto list = listFunctions.find(name); list != listFunctions.end()) {
        // The size is passed on unchecked: requireValues or the test in pow refuses a wrong one.
        return list->second(values);
    }
    throw MathCompilerException(ErrorMessages::format(ErrorMessageT::MSG_218, name));
}

// A NaN passes every domain check: the comparisons below are false for it.

double MathCompiler::abs(double x) const {
    return std::fabs(x);
}
double MathCompiler::acos(double x) const {
    // The ends -1 and 1 belong to the domain and pass.
    if (std::fabs(x) > 1.0) {
        refuseDomain("acos");
    }
    return std::acos(x);
}
double MathCompiler::acosh(double x) const {
    // 1 itself passes and gives 0.
    if (x < 1.0) {
        refuseDomain("acosh");
    }
    return std::acosh(x);
}
double MathCompiler::asin(double x) const {
    if (std::fabs(x) > 1.0) {
        refuseDomain("asin");
    }
    return std::asin(x);
}
double MathCompiler::asinh(double x) const {
    return std::asinh(x);
}
double MathCompiler::atan(double x) const {
    return std::atan(x);
}
double MathCompiler::atanh(double x) const {
    // Unlike in acos and asin the ends are refused too, since the function is infinite at -1 and
    // 1.
    if (std::fabs(x) >= 1.0) {
        refuseDomain("atanh");
    }
    return std::atanh(x);
}
double MathCompiler::cos(double x) const {
    return std::cos(x);
}
double MathCompiler::cosh(double x) const {
    return std::cosh(x);
}
double MathCompiler::exp(double x) const {
    return std::exp(x);
}
double MathCompiler::ln(double x) const {
    // Zero passes, and so does -0, which does not compare below 0; both give minus infinity. The
    // other logarithms keep the same rule.
    if (x < 0.0) {
        refuseDomain("ln");
    }
    return std::log(x);
}
double MathCompiler::log(double x) const {
    if (x < 0.0) {
        refuseDomain("log");
    }
    return std::log10(x);
}
double MathCompiler::log2(double x) const {
    if (x < 0.0) {
        refuseDomain("log2");
    }
    // A quotient of two rounded numbers, so the last bits may differ from those of std::log2.
    return std::log(x) / kLn2;
}
double MathCompiler::log10(double x) const {
    if (x < 0.0) {
        refuseDomain("log10");
    }
    return std::log10(x);
}
double MathCompiler::sign(double x) const {
    // Takes the sign bit alone, so a NaN gives 1 or -1 as well, not NaN.
    return std::copysign(1.0, x);
}
double MathCompiler::sin(double x) const {
    return std::sin(x);
}
double MathCompiler::sinh(double x) const {
    return std::sinh(x);
}
double MathCompiler::sqrt(double x) const {
    // No domain check here: a negative value gives NaN instead of a refusal.
    return std::sqrt(x);
}
double MathCompiler::tan(double x) const {
    return std::tan(x);
}
double MathCompiler::tanh(double x) const {
    return std::tanh(x);
}
double MathCompiler::ceil(double x) const {
    return std::ceil(x);
}
double MathCompiler::round(double x) const {
    // For 2.5 the sum lies so close below 3 that it rounds to 3.0, and trunc keeps 3; for -2.5
    // copysign turns the offset negative and the result is -3.
    return std::trunc(x + std::copysign(kJustBelowHalf, x));
}
double MathCompiler::floor(double x) const {
    return std::floor(x);
}

double MathCompiler::avg(const std::vector<double>& values) const {
    // Checked here although sum checks too, so that the message names avg and not sum.
    requireValues("avg", values);
    // The total is formed first, so two values of 1e308 overflow to infinity although their mean
    // would fit.
    return sum(values) / static_cast<double>(values.size());
}
double MathCompiler::max(const std::vector<double>& values) const {
    requireValues("max", values);
    // Starting from the first value makes lists of negative numbers work. A NaN in first place
    // stays the result, because no later comparison with it is true.
    double best = values.front();
    for (double v : values) {
        if (v > best) {
            best = v;
        }
    }
    return best;
}
double MathCompiler::min(const std::vector<double>& values) const {
    requireValues("min", values);
    double best = values.front();
    for (double v : values) {
        if (v < best) {
            best = v;
        }
    }
    return best;
}
double MathCompiler::pow(const std::vector<double>& values) const {
    // Stands in for requireValues: an empty list is refused here as well, before either element is
    // read.
    if (values.size() != 2) {
        throw MathCompilerException(ErrorMessages::format(ErrorMessageT::MSG_137, "pow"));
    }
    return std::pow(values[0], values[1]);
}
double MathCompiler::sum(const std::vector<double>& values) const {
    requireValues("sum", values);
    double total = 0.0;
    for (double v : values) {
        // Added from left to right, so rounding depends on the order: 1e16, 1, -1e16 gives 0,
        // while 1e16, -1e16, 1 gives 1.
        total += v;
    }
    return total;
}

}  // namespace tarvek
