// Seeded programs through the whole compiler: a small grammar makes Tesk
// programs (declarations of every type, extreme literals, every operator,
// user functions with recursion, built-in and waveform calls with random
// argument lists, control flow decided at compile time and at run time, deep
// nesting), and mutations of them (flipped bytes, cuts, duplicated lines, NUL
// bytes) go through `AWGCompiler` for every sequencer kind.
//
// What the driver promises: `compileString` either succeeds, and then the
// image and the reports can be written, or it throws an exception of the
// system's family (`Exception`, as a rule `RIZUZCompilerException`) with a
// message. A crash, a hang, a sanitizer report, an exception of another type,
// or an exception that escaped the lowering's own error reporting (which the
// driver turns into "Error in sequence") is a fault.
//
// Environment: TARVEK_FUZZ_PROGRAMS how many programs run (300, 40 under the
// sanitizers; each runs once more damaged), TARVEK_FUZZ_SEED the seed,
// TARVEK_FUZZ_MAX_FAULTS the faults after which the run stops (5),
// TARVEK_FUZZ_HANG_SECONDS how long one compilation may take before the
// process ends with its program (300), TARVEK_FUZZ_CURRENT a file that always
// holds the program being compiled, TARVEK_FUZZ_DUMP a folder that receives
// every program with its report, TARVEK_FUZZ_VERBOSE=1 prints the commonest
// errors. The Replay test compiles the program in the file TARVEK_FUZZ_REPLAY
// for the kinds whose bits are set in TARVEK_FUZZ_KINDS (all by default).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/awg_compiler.hpp"
#include "compiler/compiler_test_support.hpp"
#include "foundation/exception.hpp"

namespace tarvek {
namespace {

using namespace tarvek::testing;

// The programs of a test run: a few seconds also under the sanitizers.
#ifdef __SANITIZE_ADDRESS__
constexpr std::uint64_t kDefaultPrograms = 40;
#else
// Every program is compiled twice, once as generated and once damaged, so 300 means up to 600
// compilations.
constexpr std::uint64_t kDefaultPrograms = 300;
#endif

// An unset or empty variable gives the fallback. Base 0 lets the text choose its notation: "511"
// and "0x1FF" are the same number, and "010" is octal 8. Text that does not start with a number
// gives 0, not the fallback.
std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    return std::strtoull(text, nullptr, 0);
}

// Extreme and ordinary literals as they are written in a program.
const char* const kLiterals[] = {
    "0",
    "1",
    "2",
    "3",
    "7",
    "16",
    "31",
    "32",
    "33",
    "63",
    "64",
    "65",
    "100",
    "1000",
    "4096",
    "0x7FFFFFFF",
    "0x80000000",
    "0xFFFFFFFF",
    "2147483647",
    "2147483648",
    "4294967295",
    "4294967296",
    "0xFFFFFFFFFFFFFFFFFF",
    "99999999999999999999",
    "0b1",
    "0b11111111111111111111111111111111",
    "1e308",
    "1.7976931348623157e308",
    "1e309",
    "4.9e-324",
    "1e-320",
    "0.5",
    "2.5",
    "3.14159",
    "1e9",
    "1e12",
    "1e-9",
    ".5",
    "1.",
    "0.0",
    "017",
    "0x0",
    "2e10",
};

// Arguments of unusual form for built-in calls.
const char* const kOddArguments[] = {
    "\"\"",  "\"text\"",        "\"a\\\"b\"", "\"\\n\\t\"", "'c'",
    "-1",    "-2147483647 - 1", "1e308 * 10", "0 / 0",      "1 / 0",
    "1 % 0", "-1 >> 1",         "1 << 64",    "1 << -1",    "1 << 32",
};

// waveExpression recognises some of these by name to give them waves as arguments. A name added
// here gets a length and numbers unless it is also added to one of the groups there.
const char* const kWaveFunctions[] = {
    "zeros",         "ones",
    "sine",          "cosine",
    "sinc",          "ramp",
    "sawtooth",      "triangle",
    "gauss",         "drag",
    "blackman",      "hamming",
    "hann",          "rect",
    "chirp",         "rrc",
    "mask",          "marker",
    "rand",          "randomGauss",
    "randomUniform", "lfsrGaloisMarker",
    "vect",          "placeholder",
    "join",          "add",
    "interleave",    "scale",
    "multiply",      "cut",
    "flip",          "filter",
    "circshift",     "merge",
    "grow",
};

// A name that is listed twice, such as "generate" or "info", is drawn twice as often.
const char* const kBuiltins[] = {
    "setDIO",
    "getDIO",
    "getDIOTriggered",
    "getTelarData",
    "getFeedback",
    "setID",
    "setSeqIndex",
    "assignWaveIndex",
    "prefetch",
    "prefetchIndexed",
    "playWave",
    "playWaveNow",
    "playWaveIndexed",
    "playAuxWave",
    "playDIOWave",
    "playWaveDIO",
    "playZero",
    "playHold",
    "wait",
    "waitWave",
    "waitTrigger",
    "waitDigTrigger",
    "waitOnGrid",
    "waitDIOTrigger",
    "waitCntTrigger",
    "waitDemodOscPhase",
    "waitSineOscPhase",
    "resetOscPhase",
    "setSinePhase",
    "incrementSinePhase",
    "setWaveGain",
    "setTrigger",
    "getTrigger",
    "setInternalTrigger",
    "getDigTrigger",
    "setInt",
    "setDouble",
    "randomSeed",
    "generate",
    "setUserReg",
    "getUserReg",
    "getSweeperLength",
    "setRate",
    "setPrecompClear",
    "generate",
    "prefetchIndexed",
    "randomSeed",
    "info",
    "setWaveDIO",
    "now",
    "at",
    "info",
    "error",
    "lock",
    "unlock",
    "sync",
    "getCnt",
    "startQA",
    "executeTableEntry",
    "setPRNGSeed",
    "getPRNGValue",
    "setPRNGRange",
    "setOscFreq",
    "configFreqSweep",
    "abs",
    "sqrt",
    "log",
    "ln",
    "pow",
    "exp",
    "sin",
    "floor",
    "round",
    "min",
    "max",
    "sum",
    "avg",
    "sign",
    "acosh",
    "atanh",
};

// The only built-ins a plain program calls by name; each one is also in kBuiltins.
const char* const kPlainBuiltins[] = {"abs",
                                      "sqrt",
                                      "log",
                                      "pow",
                                      "exp",
                                      "sin",
                                      "min",
                                      "max",
                                      "sign",
                                      "acosh",
                                      "info",
                                      "generate",
                                      "lock",
                                      "unlock",
                                      "randomSeed",
                                      "setRate",
                                      "prefetchIndexed"};

const char* const kBinaryOperators[] = {"+",  "-",  "*",  "/",  "%", "<<", ">>", "<",  ">",
                                        "<=", ">=", "==", "!=", "&", "|",  "^",  "&&", "||"};
// Plain "=" is one of eleven entries, so about ten in eleven generated assignments are compound
// ones.
const char* const kAssignOperators[] = {
    "=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};

// Makes one program from a seed.
class ProgramGenerator {
  public:
    // The seed fixes the whole series of programs, not just one. The engine runs on from program
    // to program, so reaching program 40 again means generating the 40 before it. The standard
    // fixes the engine's numbers but not how uniform_int_distribution uses them, so another
    // standard library can give other programs for the same seed.
    explicit ProgramGenerator(std::uint64_t seed) : random_(seed) {}

    // Chooses the construct families, clears what the previous program left, then writes
    // functions, statements and sometimes one deeply nested construct. names_ is deliberately
    // absent from the resets below, so names count on through the whole run.
    std::string program() {
        // Each construct family is in about half of the programs, so that
        // many programs avoid any one refused construct and reach the later
        // stages.
        plain_ = chance(25);
        const bool plain = plain_;
        // Each of the four switches is on in 75% x 50% = 37.5% of all programs, independently of
        // the others. A plain program has all four off.
        operators_ = !plain && chance(50);
        unary_ = !plain && chance(50);
        assignments_ = !plain && chance(50);
        controlFlow_ = !plain && chance(50);
        out_.str("");
        vars_.clear();
        consts_.clear();
        waves_.clear();
        strings_.clear();
        functions_.clear();
        depth_ = 0;
        line_ = 0;
        // Zero to three functions come first, so that the statements after them have something to
        // call.
        const int functions = static_cast<int>(pick(4));
        for (int i = 0; i < functions; ++i) {
            functionDefinition();
        }
        // One to four statements in a plain program, one to 25 in the others.
        const int statements = 1 + static_cast<int>(pick(plain ? 4 : 25));
        for (int i = 0; i < statements; ++i) {
            statement();
        }
        if (chance(15)) {
            deepNesting();
        }
        return out_.str();
    }

  private:
    // Records how many parameters there are but not their types, so a call can pass a string where
    // a wave is declared.
    struct Function {
        std::string name;
        std::string type;
        int parameters;
    };

    // Returns 0 to n - 1. n must be at least 1: for 0 the subtraction wraps round to the largest
    // size_t.
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    // True for the draws 0 to percent - 1, so chance(25) holds for 25 of 100 values.
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }
    template <typename T, std::size_t N>
    const T& any(const T (&items)[N]) {
        // Also takes a braced list. The list's array lives only to the end of the full expression,
        // so the result has to be used or copied within it, as the callers do.
        return items[pick(N)];
    }
    template <typename T>
    const T& any(const std::vector<T>& items) {
        // The vector must not be empty, since pick(0) has no valid range. Callers test empty()
        // first and write something else in that case.
        return items[pick(items.size())];
    }

    // One counter serves all prefixes, so two names never share a number and "c" with "cv" cannot
    // collide.
    std::string freshName(const char* prefix) { return prefix + std::to_string(names_++); }

    void line(const std::string& text) {
        // Two blanks per level. Each ++depth_ needs its --depth_: a negative depth would become a
        // huge width in the cast.
        out_ << std::string(2 * static_cast<std::size_t>(depth_), ' ') << text << "\n";
        ++line_;
    }

    // Half of the results come from the table of extreme literals, the rest are small integers and
    // decimal fractions.
    std::string literal() {
        switch (pick(4)) {
            case 0:
                // Gives 0 to 39, or -8 to 31 when unary operators are on. A negative number is
                // written with a minus sign, which a program without unary operators must not
                // contain.
                return std::to_string(static_cast<int>(pick(40)) - (unary_ ? 8 : 0));
            case 1:
                return std::to_string(pick(1000)) + "." + std::to_string(pick(100));
            default:
                return any(kLiterals);
        }
    }

    // Gives the name of something that can be read. A plain program gets a literal instead, so it
    // depends on no declaration.
    std::string readable() {
        if (plain_) {
            return literal();
        }
        std::vector<std::string> candidates;
        candidates.insert(candidates.end(), vars_.begin(), vars_.end());
        candidates.insert(candidates.end(), consts_.begin(), consts_.end());
        // With nothing declared, and in 5% of the other cases, the name is a device constant (80%)
        // or one of undeclared0 to undeclared2, which no declaration introduces.
        if (candidates.empty() || chance(5)) {
            return chance(80) ? std::string(any({"AWG_RATE_1200MHZ", "AWG_RATE_225MHZ",
                                                 "DEVICE_SAMPLE_RATE", "AWG_RATE_1000MHZ"}))
                              : "undeclared" + std::to_string(pick(3));
        }
        return any(candidates);
    }

    // The budget falls by one at each nested expression, and at 0 only a literal or a name is
    // written. A quarter of the calls stop earlier, which keeps most expressions far smaller than
    // the limit.
    std::string expression(int budget = 4) {
        if (budget <= 0 || chance(25)) {
            return chance(50) ? literal() : readable();
        }
        std::size_t choice = pick(12);
        // Ties the choices to the switches set in program(): 0 to 2, 8 and 10 need operators, 3
        // unary operators, 4 control flow and 7 assignments. A new case that uses one of these
        // families has to be added here, or it appears in programs meant to avoid it.
        const bool refused = ((choice <= 2 || choice == 8 || choice == 10) && !operators_) ||
                             (choice == 3 && !unary_) || (choice == 4 && !controlFlow_) ||
                             (choice == 7 && !assignments_);
        if (refused) {
            // A refused choice becomes a built-in call or a pair of parentheses, which need none
            // of the switches.
            choice = chance(50) ? 5 : 11;
        }
        switch (choice) {
            case 0:
            case 1:
            case 2:
                return "(" + expression(budget - 1) + " " + any(kBinaryOperators) + " " +
                       expression(budget - 1) + ")";
            case 3:
                // The chained draws give "-" half of the time, "~" a quarter, and "!" and "+" an
                // eighth each.
                return std::string(chance(50)   ? "-"
                                   : chance(50) ? "~"
                                   : chance(50) ? "!"
                                                : "+") +
                       expression(budget - 1);
            case 4:
                return "(" + expression(budget - 1) + " ? " + expression(budget - 1) + " : " +
                       expression(budget - 1) + ")";
            case 5:
                return builtinCall(budget - 1);
            case 6:
                // Several cases need an earlier declaration; they write a literal when the list
                // they draw from is empty.
                if (!functions_.empty()) {
                    return functionCall(budget - 1);
                }
                return literal();
            case 7:
                if (!vars_.empty()) {
                    const std::string& name = any(vars_);
                    // Half of these are assignments used as a value, the rest split evenly between
                    // postfix increment and prefix decrement.
                    switch (pick(4)) {
                        case 0:
                            return name + "++";
                        case 1:
                            return "--" + name;
                        default:
                            return "(" + name + " " + any(kAssignOperators) + " " +
                                   expression(budget - 1) + ")";
                    }
                }
                return literal();
            case 8:
                // Folds that overflow, divide by zero or shift out of range.
                return "(" +
                       std::string(
                           any({"2147483647 + 1", "-2147483647 - 2", "0x7FFFFFFF * 0x7FFFFFFF",
                                "1 / 0", "5 % 0", "-2147483647 - 1 / -1", "(-2147483647 - 1) % -1",
                                "1 << 32", "1 << 64", "1 << -1", "1 >> -1", "-1 >> 63", "0.0 / 0.0",
                                "1e308 * 1e308", "-(-2147483647 - 1)", "~0x80000000", "1.5 << 2",
                                "2 >> 0.5", "1e308 % 3"})) +
                       ")";
            case 9:
                return "\"" + std::string(any({"", "s", "%s", "\\\\", "\\\"", "long text"})) + "\"";
            case 10:
                if (!strings_.empty()) {
                    // Unlike the binary operators above, this adds no parentheses, so the text
                    // around it takes part in the grouping.
                    return any(strings_) + " + " + expression(budget - 1);
                }
                return literal();
            default:
                return "(" + expression(budget - 1) + ")";
        }
    }

    // Each argument is drawn on its own: half are expressions, and an odd form, a wave, and a
    // string name or literal take a sixth each. The called function has no influence, so
    // mismatched arguments are common.
    std::string argumentList(int budget, std::size_t count) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            if (i != 0) {
                text += ", ";
            }
            switch (pick(6)) {
                case 0:
                    // kOddArguments holds operators and negative numbers, so it is used only if
                    // both switches are on. Otherwise only quoted forms are drawn.
                    text += operators_ && unary_ ? any(kOddArguments)
                                                 : any({"\"\"", "\"text\"", "'c'", "\"a\\\"b\""});
                    break;
                case 1:
                    text += waves_.empty() ? waveExpression(budget) : any(waves_);
                    break;
                case 2:
                    text += chance(50) && !strings_.empty() ? any(strings_) : literal();
                    break;
                default:
                    text += expression(budget);
                    break;
            }
        }
        return text;
    }

    std::string builtinCall(int budget) {
        if (plain_) {
            // Mostly calls that compile today, of every argument form.
            return chance(50) ? waveExpression(1)
                              : std::string(any(kPlainBuiltins)) + "(" +
                                    argumentList(budget, pick(5)) + ")";
        }
        // Zero to four arguments, whatever the name expects.
        return std::string(any(kBuiltins)) + "(" + argumentList(budget, pick(5)) + ")";
    }

    std::string functionCall(int budget) {
        const Function& function = any(functions_);
        // Now and then one argument too many or too few.
        std::size_t count = static_cast<std::size_t>(function.parameters);
        // The new count of 0 to 3 can also be the right one, so 10% x 3/4 = 7.5% of the calls
        // really have a wrong count.
        if (chance(10)) {
            count = pick(4);
        }
        return function.name + "(" + argumentList(budget, count) + ")";
    }

    // Gives a multiple of 16 from 16 to 256 in 70% of the cases. The rest come from the table,
    // with zero, negative, fractional and very large lengths.
    std::string length() {
        static const char* const lengths[] = {
            "0",    "1",  "2",   "15",   "16",    "32",         "33",  "64",         "128",
            "1000", "-1", "-16", "1e12", "1e308", "2147483647", "0.5", "4294967296", "300000000"};
        return chance(70) ? std::to_string(16 * (1 + pick(16))) : any(lengths);
    }

    // Writes a call in one of three forms, chosen by name: a list of waves, one wave followed by
    // numbers, or a length followed by numbers.
    std::string waveExpression(int budget = 2) {
        const std::string function = any(kWaveFunctions);
        std::string args;
        if (function == "join" || function == "add" || function == "multiply" ||
            function == "interleave" || function == "merge") {
            // Zero to three waves, so a call such as join() without arguments occurs too.
            const std::size_t count = pick(4);
            for (std::size_t i = 0; i < count; ++i) {
                if (i != 0) {
                    args += ", ";
                }
                // Prefers a wave that is already declared; otherwise it nests one level deeper. At
                // budget 0 it writes a fixed call, which ends the nesting.
                args += !waves_.empty() && chance(60)
                            ? any(waves_)
                            : (budget > 0 ? waveExpression(budget - 1) : "ones(16)");
            }
        } else if (function == "scale" || function == "cut" || function == "flip" ||
                   function == "filter" || function == "circshift" || function == "grow") {
            args = !waves_.empty() && chance(60)
                       ? any(waves_)
                       : (budget > 0 ? waveExpression(budget - 1) : "zeros(32)");
            // Up to three more arguments follow the wave, regardless of how many the function
            // takes.
            const std::size_t count = pick(4);
            for (std::size_t i = 0; i < count; ++i) {
                args += ", " + (chance(50) ? length() : expression(1));
            }
        } else {
            args = length();
            const std::size_t count = pick(5);
            for (std::size_t i = 0; i < count; ++i) {
                args += ", " + (chance(60) ? literal() : chance(50) ? length() : expression(1));
            }
            // Replaces the sensible arguments by arbitrary ones. The budget starts again at 1 here
            // instead of falling, so it is the low chance that keeps this recursion short; raise
            // it with care.
            if (chance(10)) {
                args = argumentList(1, pick(4));
            }
        }
        return function + "(" + args + ")";
    }

    // Writes one declaration and records the name in the list that matches how later code may use
    // it.
    void declaration() {
        if (!assignments_) {
            // A declaration with a value assigns it: only names without one,
            // which nothing reads.
            line(std::string(any({"var", "cvar", "wave", "string"})) + " " + freshName("u") + ";");
            return;
        }
        // The cases below record a name only after its line is built, so an initializer does not
        // read the name it is declaring.
        switch (pick(6)) {
            case 0: {
                const std::string name = freshName("v");
                line("var " + name + (chance(70) ? " = " + expression() : "") + ";");
                vars_.push_back(name);
                break;
            }
            case 1: {
                const std::string name = freshName("c");
                // Unlike var and cvar below and above, a const is always given a value.
                line("const " + name + " = " + expression(3) + ";");
                consts_.push_back(name);
                break;
            }
            case 2: {
                const std::string name = freshName("cv");
                line("cvar " + name + (chance(70) ? " = " + expression(3) : "") + ";");
                // Stored with the constants: expressions can read a cvar, but generated
                // assignments take their targets from vars_ and so do not change it.
                consts_.push_back(name);
                break;
            }
            case 3: {
                const std::string name = freshName("s");
                line("string " + name + " = \"" + any({"", "text", "a b", "%1%", "\\t"}) + "\";");
                strings_.push_back(name);
                break;
            }
            case 4: {
                const std::string name = freshName("w");
                line("wave " + name + " = " + waveExpression() + ";");
                waves_.push_back(name);
                break;
            }
            default: {
                // Several declarators, arrays and declarations without a value.
                const std::string a = freshName("v");
                const std::string b = freshName("v");
                // Gives lines like "const v3[2], v4 = 7;", in which only the second name has a
                // value. Only the first is recorded, and it goes to vars_ whatever its type, so
                // later code may treat a wave or a string as a number.
                line(std::string(any({"var", "const", "cvar", "wave", "string", "void"})) + " " +
                     a + (chance(30) ? "[" + literal() + "]" : "") + ", " + b + " = " +
                     expression(2) + ";");
                vars_.push_back(a);
                break;
            }
        }
    }

    void block(int budget) {
        line("{");
        ++depth_;
        // The lists only grow while the block is written, so their sizes are enough to find the
        // names declared inside it.
        const auto vars = vars_.size();
        const auto consts = consts_.size();
        const auto waves = waves_.size();
        const auto strings = strings_.size();
        const std::size_t count = 1 + pick(4);
        for (std::size_t i = 0; i < count; ++i) {
            statement(budget);
        }
        // Names declared inside go out of scope (most of the time).
        if (chance(90)) {
            vars_.resize(vars);
            consts_.resize(consts);
            waves_.resize(waves);
            strings_.resize(strings);
        }
        --depth_;
        line("}");
    }

    // Used by if, switch and the loops. Half of the results are small expressions, which can turn
    // out constant or not.
    std::string condition() {
        switch (pick(4)) {
            case 0:
                return literal();  // decided at compile time
            case 1:
                return "getUserReg(" + std::to_string(pick(3)) + ") " + any(kBinaryOperators) +
                       " " + literal();  // decided at run time
            default:
                return expression(2);
        }
    }

    // The budget limits how deep control flow nests: each body gets one less, and at 0 only a
    // simple statement is written.
    void statement(int budget = 3) {
        if (budget <= 0) {
            simpleStatement();
            return;
        }
        std::size_t choice = pick(16);
        if (choice <= 6 && !controlFlow_) {
            // Spreads the refused control flow evenly over choices 7 to 15: a bare block, two
            // shares of declarations and six of simple statements.
            choice = 7 + pick(9);
        }
        switch (choice) {
            case 0:
                line("if (" + condition() + ")");
                block(budget - 1);
                if (chance(50)) {
                    line("else");
                    block(budget - 1);
                }
                break;
            case 1: {
                line("switch (" + condition() + ") {");
                ++depth_;
                // With no case and no default the switch has an empty body. The labels are mostly
                // 0 to 3, so the same label often occurs twice.
                const std::size_t cases = pick(5);
                for (std::size_t i = 0; i < cases; ++i) {
                    line("case " + (chance(80) ? std::to_string(pick(4)) : literal()) + ":");
                    statement(budget - 1);
                    // Without the break, control runs on into the next entry.
                    if (chance(50)) {
                        line("break;");
                    }
                }
                if (chance(60)) {
                    line("default:");
                    statement(budget - 1);
                }
                --depth_;
                line("}");
                break;
            }
            case 2: {
                const std::string counter = freshName("i");
                // The bound is 0 to 5 in 70% of the loops and any literal in the rest, so some
                // loops ask for billions of rounds. The step can be a literal 0 as well, which
                // never reaches the bound.
                line("for (var " + counter + " = " + literal() + "; " + counter + " < " +
                     (chance(70) ? std::to_string(pick(6)) : literal()) + "; " + counter +
                     (chance(80) ? "++" : " += " + literal()) + ")");
                // The counter is a known variable while the body is written, so the body can also
                // assign to it.
                vars_.push_back(counter);
                block(budget - 1);
                vars_.pop_back();
                break;
            }
            case 3:
                // Nothing makes sure that the loop ends. The program is compiled and not executed,
                // so an endless loop tests only how the compiler deals with it.
                line("while (" + condition() + ")");
                block(budget - 1);
                break;
            case 4:
                line("do");
                block(budget - 1);
                line("while (" + condition() + ");");
                break;
            case 5:
                // Counts of 0 to 4 in 60% of the cases, otherwise an expression that may be
                // negative, fractional or not constant.
                line("repeat (" + (chance(60) ? std::to_string(pick(5)) : expression(2)) + ")");
                block(budget - 1);
                break;
            case 6:
                // Written at any place, so break and continue also occur outside a loop.
                line(std::string(any({"break;", "continue;", "return;"})));
                break;
            case 7:
                block(budget - 1);
                break;
            case 8:
            case 9:
                declaration();
                break;
            default:
                simpleStatement();
                break;
        }
    }

    // A choice that lacks what it needs falls through to a later case. Without a variable, choice
    // 0 becomes a built-in call; without a function, choice 4 tries the element assignment and
    // ends as an expression statement.
    void simpleStatement() {
        std::size_t choice = pick(8);
        if (plain_ && (choice == 2 || choice == 3)) {
            // A plain program gets a call from builtinCall instead of playWave or the statements
            // with arbitrary expressions.
            choice = 1;
        }
        switch (choice) {
            case 0:
                if (!vars_.empty() && assignments_) {
                    line(any(vars_) + " " + any(kAssignOperators) + " " + expression() + ";");
                    return;
                }
                [[fallthrough]];
            case 1:
                line(builtinCall(2) + ";");
                return;
            case 2:
                // Mostly one wave, declared or written in place; 30% have one to four arbitrary
                // arguments.
                line("playWave(" +
                     (chance(30) ? argumentList(1, 1 + pick(4))
                                 : (waves_.empty() ? waveExpression() : any(waves_))) +
                     ");");
                return;
            case 3:
                // The second argument, present half of the time, is added without regard to which
                // name was drawn.
                line(std::string(
                         any({"setUserReg", "wait", "playZero", "setTrigger", "waitDigTrigger"})) +
                     "(" + expression(3) + (chance(50) ? ", " + expression(2) : "") + ");");
                return;
            case 4:
                if (!functions_.empty()) {
                    line(functionCall(2) + ";");
                    return;
                }
                [[fallthrough]];
            case 5:
                if (!waves_.empty() && assignments_ && chance(50)) {
                    // Element assignment of a wave.
                    line(any(waves_) + "[" + literal() + "] = " + literal() + ";");
                    return;
                }
                [[fallthrough]];
            default:
                line(expression() + ";");
                return;
        }
    }

    // Writes a whole function. Its parameters and local names are visible only to its own body,
    // and the function itself stays callable for the rest of the program.
    void functionDefinition() {
        static const char* const types[] = {"void", "var", "wave", "const", "string"};
        // A function with another type than void needs a return statement, which belongs to
        // control flow, so without that switch all functions are void.
        Function function{freshName("f"), controlFlow_ ? any(types) : "void",
                          static_cast<int>(pick(4))};
        // Only functions of no or var value take var parameters (as a rule).
        const bool varParameters = function.type == "void" || function.type == "var" || chance(10);
        std::string parameters;
        // Kept as full copies and restored at the end, which removes the parameters and also any
        // name that a block in the body left behind.
        const auto vars = vars_;
        const auto consts = consts_;
        const auto waves = waves_;
        const auto strings = strings_;
        for (int i = 0; i < function.parameters; ++i) {
            const std::string name = freshName("p");
            // "var" is listed twice, so it is drawn for two of five parameters instead of one in
            // four.
            const std::string type = varParameters ? any({"var", "var", "const", "wave", "string"})
                                                   : any({"const", "wave", "string"});
            parameters += (i != 0 ? ", " : "") + type + " " + name;
            if (type == "wave") {
                waves_.push_back(name);
            } else if (type == "string") {
                strings_.push_back(name);
            } else {
                // A const parameter lands here too, so the body may try to assign to it.
                vars_.push_back(name);
            }
        }
        line(function.type + " " + function.name + "(" + parameters + ") {");
        ++depth_;
        // Recursive calls (direct, or without an end) see the function.
        if (chance(30)) {
            // Entering the function before its body is written is what makes a call to itself
            // possible.
            functions_.push_back(function);
        }
        const std::size_t count = 1 + pick(4);
        for (std::size_t i = 0; i < count; ++i) {
            // Starts with a lower budget than the statements of the main program, so bodies nest
            // less deeply.
            statement(2);
        }
        // With control flow on, a function with a value always gets a return at its end; one in
        // five void functions gets one with a value, too.
        if (controlFlow_ && (function.type != "void" || chance(20))) {
            line("return " + (function.type == "wave" ? waveExpression(1) : expression(2)) + ";");
        }
        --depth_;
        line("}");
        vars_ = vars;
        consts_ = consts;
        waves_ = waves;
        strings_ = strings;
        // A function that was entered before its body is already the last one in the list and must
        // not be added twice.
        if (functions_.empty() || functions_.back().name != function.name) {
            functions_.push_back(function);
        }
    }

    // One construct nested hundreds or thousands of levels deep.
    void deepNesting() {
        // Doubles from 50 with each step of the draw: 50, 100, 200 and so on. The switches of
        // program() are not consulted below, so a plain program can also end in operators or
        // assignments.
        const std::size_t levels = std::size_t{50} << pick(8);  // 50 .. 6400
        std::string text;
        switch (pick(6)) {
            case 0:
                text =
                    "var deep = " + std::string(levels, '(') + "1" + std::string(levels, ')') + ";";
                break;
            case 1: {
                text = "var deep = 1";
                // A chain without parentheses. It is flat in the text, but a parser that groups
                // from the left builds a tree as deep as the chain is long.
                for (std::size_t i = 0; i < levels; ++i) {
                    text += " + 1";
                }
                text += ";";
                break;
            }
            case 2:
                for (std::size_t i = 0; i < levels; ++i) {
                    text += "if (1) {";
                }
                // Closes as many braces as the loop opened, so the program is well formed and only
                // its depth is unusual.
                text += "setUserReg(0, 1);" + std::string(levels, '}');
                break;
            case 3:
                text = "var deep = ";
                for (std::size_t i = 0; i < levels; ++i) {
                    // The signs follow each other without a blank, so two equal ones stand as "--"
                    // or "++" in the text.
                    text += std::string(any({"-", "~", "!", "+"}));
                }
                text += "1;";
                break;
            case 4:
                text = std::string(levels, '{') + "var x = 1;" + std::string(levels, '}');
                break;
            default:
                text = "wave deep = ";
                // A tenth of the levels, 5 to 640, as each level is a waveform call that produces
                // samples.
                for (std::size_t i = 0; i < levels / 10; ++i) {
                    text += "join(ones(16), ";
                }
                text += "ones(16)" + std::string(levels / 10, ')') + ";";
                break;
        }
        line(text);
    }

    // The only source of chance in this class. One more or one less draw anywhere shifts
    // everything generated after it.
    std::mt19937_64 random_;
    std::ostringstream out_;
    // The names that the text written next may use, by the way they can be used. Declarations add
    // to them; blocks and functions take their names out again.
    std::vector<std::string> vars_, consts_, waves_, strings_;
    std::vector<Function> functions_;
    // The switches get new values at the start of each program(), so the initial values here do
    // not influence the output.
    bool plain_ = false;
    bool operators_ = true;
    bool unary_ = true;
    bool assignments_ = true;
    bool controlFlow_ = true;
    int depth_ = 0;
    int line_ = 0;
    std::uint64_t names_ = 0;
};

// A damaged copy of a program.
std::string mutate(std::string text, std::mt19937_64& random) {
    auto pick = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    // One to four changes, one on top of the other. The loop stops if a cut has emptied the text,
    // because there is no position left to pick.
    const std::size_t rounds = 1 + pick(4);
    for (std::size_t round = 0; round < rounds && !text.empty(); ++round) {
        const std::size_t at = pick(text.size());
        switch (pick(7)) {
            case 0:
                text[at] = static_cast<char>(pick(256));
                break;
            case 1:
                // Turns over exactly one bit, so the byte always changes, unlike above, where the
                // new byte can equal the old one.
                text[at] = static_cast<char>(text[at] ^ (1 << pick(8)));
                break;
            case 2:
                // Can cut at position 0 and leave an empty program, which is still compiled.
                text.resize(at);
                break;
            case 3:
                // Removes 0 to 39 characters; erase stops at the end of the text by itself.
                text.erase(at, pick(40));
                break;
            case 4: {
                // Duplicate a line.
                const std::size_t begin = text.rfind('\n', at);
                const std::size_t start = begin == std::string::npos ? 0 : begin + 1;
                std::size_t end = text.find('\n', at);
                end = end == std::string::npos ? text.size() : end + 1;
                const std::string copy = text.substr(start, end - start);
                // A last line without a newline gets one, so that the copy does not run into the
                // original.
                text.insert(start, copy.empty() || copy.back() == '\n' ? copy : copy + "\n");
                break;
            }
            case 5:
                // Uses the form with count and character. The literal "\0" would be an empty
                // string and insert nothing.
                text.insert(at, 1, '\0');
                break;
            default: {
                // Pieces that leave something open or out of place: single brackets and quotes,
                // halves of comments, number prefixes without digits and bytes that are not valid
                // UTF-8 by themselves.
                static const char* const pieces[] = {
                    "{",  "}",  "(",    ")",    ";",  "/*", "*/",      "//",      "\"",   "'",
                    "\\", "\r", "\xC3", "\xFF", "0x", "1e", "return ", "case 1:", "else "};
                text.insert(at, pieces[pick(std::size(pieces))]);
                break;
            }
        }
    }
    return text;
}

// An `error` is a proper refusal of the program and a good result for this test; a `fault` breaks
// what the compiler promises.
enum class Outcome { success, error, fault };

// `programs` counts compilations, so each generated program adds two. The other counts need not
// add up to it: a slow compilation is entered both as a success or error and as a fault.
struct Tally {
    std::uint64_t programs = 0;
    std::uint64_t successes = 0;
    std::uint64_t errors = 0;
    std::vector<std::string> faults;
    std::map<std::string, std::uint64_t> errors_by_message;
};

// The first error of a report without its line number, to show which errors
// the programs end in.
std::string firstError(const std::string& report) {
    // Cuts the report down to its first line and drops the part up to "): ". "Compiler Error
    // (line: 12): bad value 7" becomes "bad value #".
    std::string first = report.substr(0, report.find('\n'));
    const auto close = first.find("): ");
    if (close != std::string::npos) {
        first = first.substr(close + 3);
    }
    for (char& c : first) {
        if (c >= '0' && c <= '9') {
            // With the digits replaced, messages that differ only in a number are counted
            // together.
            c = '#';
        }
    }
    return first.substr(0, 80);
}

// The refusals of a case entry that the lowering lets pass on purpose: a
// switch whose body is one entry, and an entry outside any switch, end the
// compilation with the entry's message as its last error.
bool escapesByDesign(const std::string& report) {
    // Looks at the last error of the report, since that is the one that ended the compilation;
    // earlier ones do not matter.
    const std::string marker = "Compiler Error (line: ";
    const auto last = report.rfind(marker);
    if (last == std::string::npos) {
        return false;
    }
    const auto text = report.find("): ", last);
    if (text == std::string::npos) {
        return false;
    }
    const std::string message = report.substr(text + 3);
    // Compared letter by letter, so the spelling has to follow the compiler's messages. Two of
    // them end in a newline and must match the whole line, while the second goes on with text that
    // varies.
    for (const char* refusal : {"case needs to be a const\n",
                                "case has to be a positive natural number, ",
                                "case should only be called out of a switch statment\n"}) {
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        if (message.rfind(refusal, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Compiles `text` for `kind` through the compiler facade and judges how it
// ended.
Outcome compileOne(const std::string& text, AwgDeviceType kind, std::string& fault,
                   std::string& report) {
    const std::string kindName = AWGCompilerConfig::getAwgDeviceTypeString(kind);
    const AWGCompilerConfig config = configFor(kind);
    // A new compiler for each program, so nothing left by an earlier one can affect the result. It
    // lives outside the try block because the handler still asks it for the report.
    AWGCompiler compiler(config);
    try {
        compiler.compileString(text);
        std::ostringstream image(std::ios::out | std::ios::binary);
        // Writing the image and making the reports belongs to the test: an exception from them is
        // judged like one from the compilation. The reports themselves are discarded.
        compiler.writeToStream(image, "fuzz");
        compiler.getCompileReport();
        compiler.getJsonWaveformMemoryInfo();
        if (image.str().empty()) {
            fault = kindName + ": a successful compilation wrote an empty image";
            return Outcome::fault;
        }
        return Outcome::success;
    } catch (const Exception& e) {
        report = compiler.getCompileReport();
        // Some failures leave no report. The exception's text then takes its place, so that the
        // error is still counted under a message.
        if (report.empty()) {
            report = e.what();
        }
        if (std::string(e.what()).empty()) {
            fault = kindName + ": a compiler exception without a message";
            return Outcome::fault;
        }
        // The driver turns an exception that escaped the lowering's own
        // error reporting into this error, with the exception's text in the
        // report: a fault of the lowering all the same.
        if (std::string(e.what()) == "Error in sequence" && !escapesByDesign(report)) {
            fault = kindName + ": an exception escaped the lowering: " + report;
            return Outcome::fault;
        }
        return Outcome::error;
    } catch (const std::exception& e) {
        // This handler and the next only fill in the text and then reach the return of `fault`
        // after them.
        fault = kindName + ": an exception of another type escaped: " + e.what();
    } catch (...) {
        fault = kindName + ": an exception that is not a standard exception escaped";
    }
    return Outcome::fault;
}

// Ends the process with the program that is being compiled when one
// compilation runs longer than the limit: a hang must not stall the run
// without a word.
class Watchdog {
  public:
    explicit Watchdog(double seconds) : limit_(seconds), thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            // The lock must be released again before join(): watch() needs the mutex to leave its
            // wait, and joining while holding it would never return.
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Keeps its own copies of label and program, so the watching thread does not depend on strings
    // of the caller. Every start() is followed by a stop() when the compilation returns.
    void start(const std::string& label, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        label_ = label;
        text_ = text;
        started_ = std::chrono::steady_clock::now();
        busy_ = true;
    }
    void stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        // The old label and program stay in place but are not looked at while busy_ is false.
        busy_ = false;
    }

  private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            // Waiting releases the mutex, which lets start() and stop() in. The thread wakes every
            // second, so a hang is noticed about a second late at most. Waking up early does no
            // harm, as all conditions are tested again.
            wake_.wait_for(lock, std::chrono::seconds(1));
            if (busy_ &&
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count() >
                    limit_) {
                std::cerr << label_ << ": no end after " << limit_
                          << " s (a hang)\n--- program ---\n"
                          << text_ << "\n---" << std::endl;
                // Ends the process at once, without destructors or exit handlers. The other thread
                // is still inside the compiler, so an orderly exit could not wait for it. The
                // std::endl before this has already flushed the message.
                std::_Exit(3);
            }
        }
    }

    double limit_;
    // Guards done_, busy_, label_, text_ and started_, which the test's thread writes and the
    // watching thread reads.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool busy_ = false;
    std::string label_;
    std::string text_;
    std::chrono::steady_clock::time_point started_;
    // Has to stay the last member. Members are initialized in this order and the thread starts at
    // once, so everything that watch() uses must already exist.
    std::thread thread_;
};

// Compiles one program for one kind under the watchdog, measures the time and enters the result in
// the tally.
void run(const std::string& text, AwgDeviceType kind, Tally& tally, const std::string& label,
         Watchdog& watchdog) {
    if (const char* path = std::getenv("TARVEK_FUZZ_CURRENT")) {
        // Written before the compilation starts, and closed at the end of the statement, so the
        // file holds the program even if the process crashes.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    std::string fault;
    std::string report;
    const auto start = std::chrono::steady_clock::now();
    watchdog.start(label + " (" + AWGCompilerConfig::getAwgDeviceTypeString(kind) + ")", text);
    const Outcome outcome = compileOne(text, kind, fault, report);
    watchdog.stop();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Counted before the dump, so the dumped files are numbered from 1.
    ++tally.programs;
    if (const char* dump = std::getenv("TARVEK_FUZZ_DUMP")) {
        // The dump is written after the compilation, so a program that ends the process is not
        // among these files but in the one written above.
        const std::string base = std::string(dump) + "/" + std::to_string(tally.programs);
        std::ofstream(base + ".tesk", std::ios::binary) << text;
        std::ofstream(base + ".report") << label << "\n" << report;
    }
    if (outcome == Outcome::success) {
        ++tally.successes;
    } else if (outcome == Outcome::error) {
        ++tally.errors;
        ++tally.errors_by_message[firstError(report)];
    }
    // A compilation this slow is as good as a hang. (A waveform of a few
    // hundred million samples, which a changed digit can ask for, takes
    // tens of seconds.)
    if (outcome != Outcome::fault && seconds > 120.0) {
        fault = AWGCompilerConfig::getAwgDeviceTypeString(kind) + ": took " +
                std::to_string(seconds) + " s";
    }
    if (!fault.empty()) {
        tally.faults.push_back(label + ": " + fault + "\n--- program ---\n" + text + "\n---");
    }
}

TEST(CompileFuzz, GeneratedAndMutatedProgramsEndInSuccessOrCompilerError) {
    const std::uint64_t count = environmentNumber("TARVEK_FUZZ_PROGRAMS", kDefaultPrograms);
    const std::uint64_t seed = environmentNumber("TARVEK_FUZZ_SEED", 20261216);
    const std::uint64_t maxFaults = environmentNumber("TARVEK_FUZZ_MAX_FAULTS", 5);
    ProgramGenerator generator(seed);
    // A second engine with another seed. The damage draws from it and not from the generator, so
    // program i is the same text however many draws the mutations before it took.
    std::mt19937_64 random(seed ^ 0x9E3779B97F4A7C15ull);
    Tally tally;
    Watchdog watchdog(static_cast<double>(environmentNumber("TARVEK_FUZZ_HANG_SECONDS", 300)));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string program = generator.program();
        // Takes the kinds in turn, so a run with at least as many programs as kinds reaches each
        // of them.
        const AwgDeviceType kind = kAllKinds[i % kAllKinds.size()];
        const std::string label = "seed " + std::to_string(seed) + " program " + std::to_string(i);
        run(program, kind, tally, label, watchdog);
        // Steps through the kinds in another order, so the damaged copy usually goes to another
        // kind than the original. With nine kinds, i = 2 would give 17 % 9 = 8 instead of 2.
        const AwgDeviceType other = kAllKinds[(i * 7 + 3) % kAllKinds.size()];
        run(mutate(program, random), other, tally, label + " mutated", watchdog);
        // Tested once per pair, so the count can pass the limit by one: with 4 faults and a limit
        // of 5, a pair that fails twice ends at 6.
        if (tally.faults.size() >= maxFaults) {
            break;
        }
        if ((i + 1) % 2000 == 0) {
            std::cout << "  " << (i + 1) << " of " << count << " programs, " << tally.faults.size()
                      << " faults" << std::endl;
        }
    }
    std::cout << "compiled " << tally.programs << " programs: " << tally.successes << " succeeded, "
              << tally.errors << " ended in a compiler error, " << tally.faults.size()
              << " faults\n";
    if (environmentNumber("TARVEK_FUZZ_VERBOSE", 0) != 0) {
        std::vector<std::pair<std::uint64_t, std::string>> common;
        for (const auto& [message, times] : tally.errors_by_message) {
            // The count goes first in the pair, so that sorting orders by it.
            common.emplace_back(times, message);
        }
        // Sorting through reverse iterators puts the largest count at the front.
        std::sort(common.rbegin(), common.rend());
        for (std::size_t i = 0; i < common.size() && i < 40; ++i) {
            std::cout << "  " << common[i].first << "  " << common[i].second << "\n";
        }
    }
    for (const auto& fault : tally.faults) {
        // Reported only after the loop, so the summary above is printed in any case and one fault
        // does not keep later programs from running.
        ADD_FAILURE() << fault;
    }
}

// Compiles the program in the file TARVEK_FUZZ_REPLAY for every kind and
// prints how each compilation ended (to study a program a long run saved).
TEST(CompileFuzz, Replay) {
    const char* path = std::getenv("TARVEK_FUZZ_REPLAY");
    if (path == nullptr) {
        // Keeps ordinary test runs from failing: without the variable there is nothing to replay.
        GTEST_SKIP() << "TARVEK_FUZZ_REPLAY names no program";
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // Reads the bytes unchanged, including NUL bytes, which mutated programs can contain. The
    // braces matter: with parentheses this could be taken for a function declaration.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Bit k selects kAllKinds[k], so 5 (binary 101) runs kinds 0 and 2. The default sets the bits
    // 0 to 8.
    const std::uint64_t only = environmentNumber("TARVEK_FUZZ_KINDS", 0x1FF);
    for (std::size_t k = 0; k < kAllKinds.size(); ++k) {
        if ((only & (std::uint64_t{1} << k)) == 0) {
            continue;
        }
        const AwgDeviceType kind = kAllKinds[k];
        std::string fault;
        std::string report;
        // Called directly, without a watchdog or time limit, so a program that hangs can be
        // studied in a debugger as long as needed.
        const Outcome outcome = compileOne(text, kind, fault, report);
        std::cout << AWGCompilerConfig::getAwgDeviceTypeString(kind) << ": "
                  << (outcome == Outcome::success ? "success"
                      : outcome == Outcome::error ? "error"
                                                  : "FAULT " + fault)
                  << "\n"
                  << report;
        // An expectation and not an assertion, so the remaining kinds are still compiled after a
        // fault.
        EXPECT_NE(outcome, Outcome::fault);
    }
}

}  // namespace
}  // namespace tarvek
