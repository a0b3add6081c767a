// Programs with operators through the whole pipeline: the language's
// evaluation with the real built-ins and waveform functions, then the back
// end. What compiles compiles without messages; what is refused is
// reported at its line and fails the compilation.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compilation/compiler_exception.hpp"
#include "compilation/compiler_message.hpp"
#include "compiler/compiler.hpp"
#include "compiler/compiler_test_support.hpp"
#include "device/device_constants.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {
namespace {

using namespace tarvek::testing;

struct Compilation {
    explicit Compilation(AwgDeviceType kind = AwgDeviceType::vardel_sg)
        : config(configFor(kind)),
          constants(getDeviceConstants(kind)),
          front(std::make_shared<WavetableFront>(constants, Address32(config.memoryOffset), 0, "")),
          compiler(config, constants, front, lowerProgram) {}

    // The exception text, or "" when the program compiled.
    std::string compile(const std::string& program) {
        try {
            compiler.compile(program);
        } catch (const CompilerException& e) {
            return e.what();
        }
        return "";
    }
    std::string report() const { return compileReport(compiler.getCompileMessages()); }
    // The samples of the waveform registered last.
    SampleVector<double> lastSamples() const {
        return front->manager().waveforms.back()->signal.samples.view();
    }

    AWGCompilerConfig config;
    DeviceConstants constants;
    std::shared_ptr<WavetableFront> front;
    Compiler compiler;
};

TEST(OperatorPrograms, Compile) {
    struct Case {
        const char* program;
        const char* report;
    };
    const Case cases[] = {
        {"var x = 5;\nvar y = x * 3 - 1;\ny = (x << 2) | 1;\n", ""},
        {"var x = 5;\nvar b = (x > 3) && !(x == 7) || x <= -2;\nb = b + 1;\n", ""},
        {"var x = 1;\nx += 2;\nx++;\n--x;\nx = ~x & 0xFF;\nx = x >> 1;\nx = x << x;\n", ""},
        {"var x = 3000000000.0;\nvar t = x == 3000000000.0;\n", ""},
        {"cvar i = 3;\ni++;\nconst c = (i * 2) % 5 + (1 << 100);\ninfo(\"%d\", c);\n",
         "Info (line: 4): 19\n"},
        {"string s = \"a\" + \"b\";\ninfo(s + \"c\");\n", "Info (line: 2): abc\n"},
    };
    for (const Case& c : cases) {
        Compilation compilation;
        EXPECT_EQ(compilation.compile(c.program), "") << c.program << compilation.report();
        EXPECT_EQ(compilation.report(), c.report) << c.program;
    }
}

TEST(OperatorPrograms, RefusalsAreReportedAtTheirLine) {
    struct Case {
        const char* program;
        const char* thrown;
        const char* report;
    };
    const Case cases[] = {
        {"var x = 1;\nvar y = x / 2;\n", "Compiler error while evaluating sequence",
         "Compiler Error (line: 2): division is not supported for var, only for const\n"
         "Compiler Error (line: 2): can't assign a notype to a var variable\n"},
        {"var x = 1;\nx ^= 3;\n", "Compiler error while evaluating sequence",
         "Compiler Error (line: 2): XOR operations are not supported\n"
         "Compiler Error (line: 2): can't assign a notype to a var variable\n"},
        {"const a = 1;\nconst c = 7 % 0;\n", "Compiler error while evaluating sequence",
         "Compiler Error (line: 2): division by zero\n"
         "Compiler Error (line: 2): can't assign a notype to a const variable\n"},
        {"var x = 1;\nx = x * 2.5;\n", "Compiler error while evaluating sequence",
         "Compiler Error (line: 2): a var variable can just be multiplied with a natural number\n"
         "Compiler Error (line: 2): can't assign a notype to a var variable\n"},
        // A compile-time number beyond 32 bits cannot be folded bitwise.
        {"const a = 1;\nconst c = ~1e10;\n", "Numeric error in sequence",
         "Compiler Error (line: 2): number out of range: a value beyond the 32-bit integer range "
         "is used where an integer is needed\n"},
    };
    for (const Case& c : cases) {
        Compilation compilation;
        EXPECT_EQ(compilation.compile(c.program), c.thrown) << c.program;
        EXPECT_EQ(compilation.report(), c.report) << c.program;
    }
}

TEST(OperatorPrograms, WaveformArithmeticUsesTheWaveformFunctions) {
    Compilation c;
    EXPECT_EQ(c.compile("wave w = ones(8) * 0.5 + 0.25;\nwave v = w - ones(8);\n"), "")
        << c.report();
    EXPECT_EQ(c.lastSamples(), std::vector<double>(8, -0.25));

    // A waveform without samples cannot be measured for the constant: an
    // error at its line, and evaluation goes on.
    Compilation refused;
    EXPECT_EQ(refused.compile("wave a;\nwave b = a + 0.5;\n"),
              "Compiler error while evaluating sequence");
    EXPECT_EQ(refused.report(),
              "Compiler Error (line: 2): tried to access uninitialized waveform\n"
              "Compiler Error (line: 2): can't assign a notype to a wave variable\n");
}

// The empty waveform of a declaration with a value is only a reserved name:
// the table holds the generated waveforms and the declaration without a
// value, and the reserved name still finds an (uninitialised) waveform.
TEST(OperatorPrograms, AnInitialisedWaveDeclarationMakesNoEmptyWaveform) {
    Compilation c;
    EXPECT_EQ(c.compile("wave a = ones(4);\nwave b = a;\nwave c;\n"), "") << c.report();
    std::vector<std::string> names;
    for (const auto& wave : c.front->manager().waveforms) {
        names.push_back(wave->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"__ones_1_1", "__c_3_3"}));
    EXPECT_TRUE(c.front->waveformExists("__b_2_2"));

    Compilation named;
    EXPECT_EQ(named.compile("wave a = ones(4);\nplayWave(\"__a_1_0\");\n"),
              "Compiler error while evaluating sequence");
    EXPECT_NE(named.report().find("tried to access uninitialized waveform"), std::string::npos)
        << named.report();
}

TEST(OperatorPrograms, AnEditedWaveformIsNotTheOneAnEqualCallGets) {
    Compilation c;
    EXPECT_EQ(c.compile("wave a = ones(4);\nwave b = ones(4);\na[0] = 0.5;\nwave d = ones(4);\n"),
              "")
        << c.report();
    std::vector<SampleVector<double>> ones;
    for (const auto& wave : c.front->manager().waveforms) {
        if (wave->genFunc == "ones") {
            ones.push_back(wave->signal.samples.view());
        }
    }
    // b and d share the original; a's copy alone holds the change.
    ASSERT_EQ(ones.size(), 2u);
    EXPECT_EQ(ones[0], (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
    EXPECT_EQ(ones[1], (std::vector<double>{0.5, 1.0, 1.0, 1.0}));
}

}  // namespace
}  // namespace tarvek
