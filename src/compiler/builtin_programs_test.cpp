// Built-ins called from programs, through parsing and the language's
// evaluation: every registered name runs on every kind its mask allows, and
// the digital I/O, feedback, table and readout built-ins leave their
// instructions, trigger source and node record for the later stages.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builtins/builtin_rows.hpp"
#include "compilation/compiler_exception.hpp"
#include "compilation/compiler_message.hpp"
#include "compiler/compiler.hpp"
#include "compiler/compiler_test_support.hpp"
#include "device/device_constants.hpp"
#include "foundation/thread_cpu_time.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {
namespace {

using namespace tarvek::testing;

// One compilation of a program with the language's lowering; the program
// list that lowering hands on is kept.
struct Program {
    // Members are initialised in the order they are declared, so config and constants are ready
    // when front and compiler read them. The callback captures this: a copied Program would still
    // write its lowering into the first one, so each instance stays where it was built. lowered_
    // is constructed after compiler, which is fine as long as the callback runs from compile() and
    // not while compiler is being constructed.
    explicit Program(AwgDeviceType kind)
        : config(configFor(kind)),
          constants(getDeviceConstants(kind)),
          front(std::make_shared<WavetableFront>(constants, Address32(config.memoryOffset), 0, "")),
          compiler(config, constants, front, [this](const LoweringRequest& request) {
              LoweredProgram lowered = lowerProgram(request);
              // Without a result there are no records to keep, and lowered_ stays as it was, which
              // is empty after a first failed lowering.
              if (lowered.result) {
                  lowered_ = loweredRecords(request, lowered);
              }
              return lowered;
          }) {}

    // A CompilerException is swallowed because the tests judge a failed compilation by its
    // recorded messages. An exception of another type passes through and fails the test.
    void compile(const std::string& text) {
        try {
            compiler.compile(text);
        } catch (const CompilerException&) {
        }
    }
    // The errors.
    std::string errors() const {
        // Each message is rendered on its own so that it can be kept or dropped by its text.
        // Warnings and notes drop out here; a test that must also rule those out compares report()
        // instead.
        std::string kept;
        for (const auto& message : compiler.getCompileMessages()) {
            const std::string line = compileReport({message});
            // Searching backwards from position 0 can match at the very start and nowhere else, so
            // a warning that quotes the words "Compiler Error" further along is not taken for an
            // error.
            if (line.rfind("Compiler Error", 0) == 0) {
                kept += line;
            }
        }
        return kept;
    }
    std::string report() const { return compileReport(compiler.getCompileMessages()); }
    // The instructions lowering emitted, as the listing writes them.
    std::vector<std::string> lowered() const {
        std::vector<std::string> texts;
        for (const auto& entry : lowered_) {
            std::string text = entry.instruction.str(false);
            // One leading tab is cut off so that expected texts can be written without
            // indentation. The empty check has to come first, since front() on an empty string is
            // undefined.
            if (!text.empty() && text.front() == '\t') {
                text.erase(0, 1);
            }
            // Entries with the command NONE carry no instruction and are skipped. Labels do pass:
            // the function test below expects "ret0:" and "ret1:" in this list.
            if (entry.instruction.command != Assembler::NONE) {
                texts.push_back(text);
            }
        }
        return texts;
    }

    // Keep config, constants and front ahead of compiler: the constructor's initialisers read them
    // in this order.
    AWGCompilerConfig config;
    DeviceConstants constants;
    std::shared_ptr<WavetableFront> front;
    Compiler compiler;
    // Filled by the callback given to compiler; empty until a lowering has returned a result.
    AsmList lowered_;
};

std::string kindName(AwgDeviceType kind) {
    return AWGCompilerConfig::getAwgDeviceTypeString(kind);
}

// A valid call of every registered name; where the forms differ by kind,
// one call per kind. The waveforms a and b (192 samples) are declared.
struct ValidCall {
    // Source text appended to the two wave declarations, used for a kind that has no entry in
    // perKind.
    std::string call;
    // Replaces call as a whole for the kinds listed. The text may span several lines, but a
    // refused call has to be on its last line, because the expected error line is counted from the
    // newlines.
    std::map<AwgDeviceType, std::string> perKind = {};
    // What a call refuses by design (an error the built-in always gives).
    std::string refusal = {};
};

// The keys must match the registered names exactly: a missing key stops the test at that name, and
// a surplus one upsets the final count.
const std::map<std::string, ValidCall>& validCalls() {
    using K = AwgDeviceType;
    // The lock-in kinds predefine no data type: a program there names one
    // with a constant of its own.
    const std::string lockInRaw = "const TELAR_DATA_RAW = 4096;\n";
    // Puts the constant's declaration in front of the call for the three lock-in kinds, which
    // moves the call itself one line down.
    const auto lockIn = [&](const std::string& call) {
        return std::map<K, std::string>{{K::vardel_li, lockInRaw + call},
                                        {K::palmevo, lockInRaw + call},
                                        {K::duvrik, lockInRaw + call}};
    };
    // The two kinds listed take the phase alone, while the others take an index before it:
    // setSinePhase(90) against setSinePhase(0, 90).
    const auto sgPhase = [](const std::string& name) {
        return ValidCall{name + "(0, 90);",
                         {{K::vardel_sg, name + "(90);"}, {K::vardel_qc_sg, name + "(90);"}}};
    };
    // Built once, on the first call, so the returned reference stays valid for the rest of the
    // run. The helper lambdas above are used just during that first construction.
    static const std::map<std::string, ValidCall> calls = {
        {"setDIO", {"setDIO(5);"}},
        {"getDIO", {"var x = getDIO();"}},
        {"getDIOTriggered", {"var x = getDIOTriggered();"}},
        {"getTelarData",
         {"var x = getTelarData(TELAR_DATA_RAW);",
          lockIn("var x = getTelarData(TELAR_DATA_RAW);")}},
        {"getFeedback",
         {"var x = getFeedback(TELAR_DATA_RAW);", lockIn("var x = getFeedback(TELAR_DATA_RAW);")}},
        {"setID", {"setID(3);"}},
        {"setReadoutRegisterAddress", {"setReadoutRegisterAddress(3);"}},
        {"setSeqIndex", {"setSeqIndex(3);"}},
        {"setWaveDIO",
         {"setWaveDIO();", {}, "setWaveDIO is unsupported. Please use the command table instead."}},
        {"assignWaveIndex", {"assignWaveIndex(a, 3);"}},
        {"prefetch", {"prefetch(a);"}},
        {"prefetchIndexed", {"prefetchIndexed(a, 0, 48);"}},
        {"playWave", {"playWave(a);"}},
        {"playWaveNow", {"playWaveNow(a);"}},
        {"playWaveIndexed", {"playWaveIndexed(a, 0, 48);"}},
        {"playWaveIndexedNow", {"playWaveIndexedNow(a, 0, 48);"}},
        {"playAuxWave", {"playAuxWave(a, b);"}},
        {"playAuxWaveIndexed", {"playAuxWaveIndexed(a, 0, 96, 8);"}},
        {"playDIOWave", {"playDIOWave(a, 2);"}},
        {"playWaveDIO", {"playWaveDIO();"}},
        {"playWaveTelar",
         {"playWaveTelar(TELAR_DATA_RAW);", lockIn("playWaveTelar(TELAR_DATA_RAW);")}},
        {"executeTableEntry", {"executeTableEntry(5);"}},
        {"playWaveDigTrigger", {"playWaveDigTrigger(1, a);"}},
        {"playZero", {"playZero(96);"}},
        {"playHold", {"playHold(96);"}},
        {"wait", {"wait(10);"}},
        {"waitWave", {"waitWave();"}},
        {"waitTrigger", {"waitTrigger(1, 1);"}},
        {"waitAnaTrigger", {"waitAnaTrigger(1, 1);"}},
        {"waitDigTrigger",
         {"waitDigTrigger(1);",
          {{K::baltor, "waitDigTrigger(1, 1);"}, {K::fendral, "waitDigTrigger(1, 1);"}}}},
        {"waitOnGrid", {"waitOnGrid();"}},
        {"waitOnSync", {"waitOnSync();"}},
        {"waitDIOTrigger", {"waitDIOTrigger();"}},
        {"waitTelarTrigger", {"waitTelarTrigger();"}},
        {"waitCntTrigger", {"waitCntTrigger(0);"}},
        {"waitOscPhaseOfDemod", {"waitOscPhaseOfDemod(1);"}},
        {"waitDemodOscPhase", {"waitDemodOscPhase(1);"}},
        {"waitSineOscPhase", {"waitSineOscPhase();", {{K::quensa, "waitSineOscPhase(1);"}}}},
        {"waitTimestamp", {"waitTimestamp();"}},
        {"resetOscPhase", {"resetOscPhase();"}},
        {"setSinePhase", sgPhase("setSinePhase")},
        {"incrementSinePhase", sgPhase("incrementSinePhase")},
        {"setWaveGain", {"setWaveGain(0.5);"}},
        {"incrementWaveGain", {"incrementWaveGain(0.25);"}},
        {"waitDemodSample", {"waitDemodSample(1);"}},
        {"waitPlayQueueEmpty", {"waitPlayQueueEmpty();"}},
        {"setTrigger", {"setTrigger(1);"}},
        {"getTrigger", {"var x = getTrigger(1);"}},
        {"setInternalTrigger", {"setInternalTrigger(1);"}},
        {"getAnaTrigger", {"var x = getAnaTrigger(1);"}},
        {"getDigTrigger", {"var x = getDigTrigger(1);"}},
        {"setInt",
         {"setInt(\"sigouts/0/on\", 1);", {{K::quensa, "setInt(\"sines/0/harmonic\", 2);"}}}},
        {"setDouble", {"setDouble(\"oscs/0/freq\", 10e6);"}},
        {"randomSeed", {"randomSeed();"}},
        {"generate", {"wave w = generate(\"ones\", 32);"}},
        {"setUser", {"setUser(1, 5);"}},
        {"getUser", {"var x = getUser(1);"}},
        {"setUserReg", {"setUserReg(1, 5);"}},
        {"getUserReg", {"var x = getUserReg(1);"}},
        {"getSweeperLength", {"var x = getSweeperLength(1);"}},
        {"setRate", {"setRate(2);"}},
        {"setPrecompClear", {"setPrecompClear(1);"}},
        {"now", {"now();"}},
        {"at", {"at(100);"}},
        {"error", {"error(\"stop\");", {}, "stop"}},
        {"info", {"info(\"note\");"}},
        {"lock", {"lock(a);"}},
        {"unlock", {"unlock(a);"}},
        {"sync", {"sync();"}},
        {"getCnt", {"var x = getCnt(0);"}},
        {"waitQAResultTrigger", {"waitQAResultTrigger();"}},
        {"getQAResult", {"var x = getQAResult();"}},
        {"startQAResult", {"startQAResult();"}},
        {"startQAMonitor", {"startQAMonitor();"}},
        {"startQA", {"startQA(1);"}},
        {"setPRNGSeed", {"setPRNGSeed(5);"}},
        {"getPRNGValue", {"var x = getPRNGValue();"}},
        {"setPRNGRange", {"setPRNGRange(1, 10);"}},
        {"resetRTLoggerTimestamp", {"resetRTLoggerTimestamp();"}},
        {"configFreqSweep", {"configFreqSweep(0, 10e6, 1e3);"}},
        {"setSweepStep", {"setSweepStep(0, 1);"}},
        {"setOscFreq", {"setOscFreq(0, 10e6);"}},
        {"configureFeedbackProcessing",
         {"configureFeedbackProcessing(4097, 0, 1, 0);",
          {{K::quensa, "configureFeedbackProcessing(1025, 0, 1, 0);"}}}},
    };
    return calls;
}

TEST(BuiltinPrograms, EveryNameRunsOnEveryKindItsMaskAllows) {
    const char* const waves = "wave a = ones(192);\nwave b = zeros(192);\n";
    std::size_t names = 0;
    for (const auto group : builtinGroups()) {
        for (const BuiltinRow& row : group()) {
            ++names;
            const auto found = validCalls().find(row.name);
            // An assertion rather than an expectation: the iterator is dereferenced next, so the
            // test has to stop here when a newly registered name has no entry in the table.
            ASSERT_NE(found, validCalls().end()) << "no valid call of " << row.name;
            const ValidCall& valid = found->second;
            for (const AwgDeviceType kind : kAllKinds) {
                // A row without a mask is run on all kinds; a row with one skips the kinds outside
                // it, and nothing is checked about how those kinds reject the name.
                if (row.mask && !isIn(kind, *row.mask)) {
                    continue;
                }
                const auto special = valid.perKind.find(kind);
                const std::string call =
                    special != valid.perKind.end() ? special->second : valid.call;
                SCOPED_TRACE(call + " on " + kindName(kind));
                // A fresh Program for each name and kind, so that messages and compiler state from
                // one call cannot reach the next.
                Program p(kind);
                p.compile(waves + call);
                const int line = 3 + static_cast<int>(std::count(call.begin(), call.end(), '\n'));
                const auto refusal = [line](const std::string& text) {
                    return "Compiler Error (line: " + std::to_string(line) + "): " + text + "\n";
                };
                // Tested before the built-in's own refusal, so in FIFO play mode a name marked
                // fifoRefused must give exactly the deprecation error, even if the table holds
                // another refusal text for it.
                if (row.fifoRefused && p.config.fifoPlayMode) {
                    EXPECT_EQ(p.errors(), refusal("function '" + std::string(row.name) +
                                                  "' is deprecated as not compatible with AWG "
                                                  "FIFO architecture"));
                } else if (!valid.refusal.empty()) {
                    EXPECT_EQ(p.errors(), refusal(valid.refusal));
                } else {
                    // Warnings are tolerated here, since errors() leaves them out; setDIO on a
                    // lock-in kind, for example, compiles with one.
                    EXPECT_EQ(p.errors(), "");
                }
            }
        }
    }
    // Each registered row was found above, so with unique names a difference means that the table
    // still holds a call for a name no longer registered.
    EXPECT_EQ(names, validCalls().size());
}

TEST(BuiltinPrograms, DioFeedbackTableAndReadout) {
    using K = AwgDeviceType;
    // One program on one kind. The lowered list is compared as a whole and in order, and just for
    // programs expected to compile; errors is compared as a prefix of the reported text.
    struct Case {
        K kind;
        const char* program;
        std::vector<std::string> lowered;
        std::string errors;
        // Compared for failing programs too. getFeedback(4096) is refused, yet 2 is expected, so
        // the source is set even though the data type is invalid. When playWaveDIO is followed by
        // playWaveTelar, the value stays at the 1 of the first call.
        std::int32_t triggering;
    };
    const Case cases[] = {
        {K::quensa, "setDIO(5);", {"addi R1, R0, 5", "addiu R1, R1, 0", "st R1, 32"}, "", 1},
        {K::vardel_li,
         "var x = getDIO();\nsetDIO(x);",
         {"ld R2, 510", "addi R1, R2, 0", "st R1, 510"},
         "",
         1},
        {K::quensa,
         "var x = getFeedback(TELAR_DATA_PROCESSED_A, 100);",
         {"addi R2, R0, 100", "st R2, 111", "ld R3, 107", "addi R1, R3, 0"},
         "",
         2},
        {K::vardel_qc_sg,
         "var n = 3;\nexecuteTableEntry(QA_DATA_PROCESSED, n);",
         {"addi R1, R0, 3", "st R1, 111", "wvfet R0, 65536"},
         "",
         0},
        // No data-type constant on the lock-in kinds: a const is a table index.
        {K::palmevo, "executeTableEntry(7);", {"wvfet R0, 7"}, "", 0},
        {K::duvrik, "const i = 4095;\nexecuteTableEntry(i);", {"wvfet R0, 4095"}, "", 0},
        {K::vardel_li,
         "executeTableEntry(TELAR_DATA_RAW);",
         {},
         "Compiler Error (line: 1): tried to access unknown variable 'TELAR_DATA_RAW'\n",
         0},
        {K::vardel_li,
         "getFeedback(4096);",
         {},
         "Compiler Error (line: 1): Invalid Feedback data_type provided\n",
         2},
        {K::quensa,
         "playWaveDIO();\nsetID(1);\nplayWaveTelar(TELAR_DATA_RAW);",
         {},
         "Compiler Error (line: 3): DIO and Telar external triggering can't be mixed in the same "
         "program\n",
         1},
        {K::fendral,
         "startQA(3, 1, 5, 7);\nvar r = getQAResult();",
         {"addi R1, R0, 5", "st R1, 33", "addi R1, R0, 55", "addiu R1, R1, 48", "st R1, 34",
          "addi R1, R0, 7", "st R1, 34", "ld R3, 97", "addi R2, R3, 0"},
         "",
         0},
        {K::vardel_qa,
         "startQA(1, 1, 0, -1);",
         {},
         "Compiler Error (line: 1): invalid value for argument 4 of function startQA\n",
         0},
        {K::vardel_sg,
         "configureFeedbackProcessing(TELAR_DATA_PROCESSED_B, 3, 16, 100);",
         {"fb 2355300"},
         "",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " on " + kindName(c.kind));
        Program p(c.kind);
        p.compile(c.program);
        // Only the first error: what follows is the evaluation's.
        EXPECT_EQ(p.errors().substr(0, c.errors.size()), c.errors);
        // With an empty expected text, the prefix comparison above cuts the report to zero
        // characters and passes whatever was reported. The full text therefore has to be compared
        // here.
        if (c.errors.empty()) {
            EXPECT_EQ(p.errors(), "");
            EXPECT_EQ(p.lowered(), c.lowered);
        }
        EXPECT_EQ(p.compiler.externalTriggering(), c.triggering);
    }
}

TEST(BuiltinPrograms, SetDioRecordsTheOutputNodeForTheImage) {
    Program tavik(AwgDeviceType::quensa);
    // Two calls on the same output must leave a single node record, so a repeated setDIO does not
    // add a second one.
    tavik.compile("setDIO(1);\nsetDIO(2);\n");
    EXPECT_EQ(tavik.report(), "");
    ASSERT_EQ(tavik.compiler.getNodeAccessList().size(), 1u);
    Program keloka(AwgDeviceType::vardel_li);
    keloka.compile("setDIO(1);\n");
    // The complete report is compared, so the warning must appear once and nothing else beside it.
    // The missing node record below is the other half of this kind's behaviour.
    EXPECT_EQ(keloka.report(),
              "Warning (line: 1): Executing setDIO on a LI device, which is not implemented and "
              "only present for debugging purposes\n");
    EXPECT_TRUE(keloka.compiler.getNodeAccessList().empty());
}

TEST(BuiltinPrograms, DataTypesOfAFunctionsParametersAreCheckedAtTheCall) {
    Program p(AwgDeviceType::vardel_sg);
    // The same body is evaluated once per call with its own d. A data-type constant is valid for
    // both built-ins, while 3 is refused by getFeedback but accepted by executeTableEntry as an
    // index.
    p.compile(
        "void f(const d) { getFeedback(d); executeTableEntry(d); }\n"
        "f(TELAR_DATA_PROCESSED_B);\n"
        "f(3);\n");
    EXPECT_EQ(p.errors(), "Compiler Error (line: 1): Invalid Feedback data_type provided\n");
    // The first call reads and plays; the second only plays the index.
    EXPECT_EQ(p.lowered(), (std::vector<std::string>{"ld R2, 108", "wvfet R0, 53248",
                                                     "ret0:", "wvfet R0, 3", "ret1:"}));
}

TEST(BuiltinPrograms, ManyCallsInAnUnrolledLoopStayFast) {
    const struct {
        AwgDeviceType kind;
        // Pasted into a loop over i from 0 to 9999. The remainders keep the arguments bounded: i %
        // 4096 stays within 0 to 4095, and the last pass gives 9999 % 4096 = 1807.
        const char* body;
    } cases[] = {
        {AwgDeviceType::vardel_sg,
         "executeTableEntry(i % 4096, 3);\n  getFeedback(TELAR_DATA_PROCESSED_A);\n  setID(i);"},
        {AwgDeviceType::fendral,
         "playDIOWave(a, 2);\n  setDIO(i);\n  startQA(1, 0, i % 32, i % 256);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kindName(c.kind));
        Program p(c.kind);
        // Taken after Program is built, so the set-up of the constants and the front does not
        // count towards the limit.
        const auto start = threadCpuTime();
        p.compile(std::string("wave a = ones(64);\ncvar i;\nfor (i = 0; i < 10000; i++) {\n  ") +
                  c.body + "\n}\n");
        const auto used = threadCpuTime() - start;
        EXPECT_EQ(p.errors(), "");
        // More than three instructions per pass over 10000 passes. This shows that the loop was
        // really unrolled; a short result would make the time limit below meaningless.
        EXPECT_GT(p.lowered().size(), 30000u);
        // Ten seconds for 10000 passes allows about one millisecond per pass. Work that grows with
        // the length of the program already lowered would add up over the passes and count against
        // this limit.
        EXPECT_LT(used, std::chrono::seconds(10));
    }
}

}  // namespace
}  // namespace tarvek
