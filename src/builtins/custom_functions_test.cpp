/*
 * Checks the registry and dispatcher of CustomFunctions from the outside, by what calls throw,
 * warn and return. A separately written copy of the registry drives the device checks; further
 * tests cover deprecation warnings, FIFO refusals, the fall-through from registered rows to math
 * and waveform functions, and construction. Tests that make calls build their own compilations,
 * because warnings and built-in state gather in them. `thrownBy` turns the outcome of a call into
 * fields that can be compared.
 */
#include "builtins/custom_functions.hpp"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <gtest/gtest.h>

#include "builtins/builtin_rows.hpp"
#include "builtins/builtins_test_support.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

// Every registered name, the handler that names itself in device refusals,
// and the kinds it runs on (none: every kind).
struct Registered {
    const char* name;
    // Differs from `name` for aliases: `setSeqIndex` is refused as `setID`, `getUser` as
    // `getUserReg`.
    const char* handler;
    // Without a value the built-in has no device check; 0x0 is different, a mask that no kind
    // satisfies.
    std::optional<AwgDeviceMask> mask;
};

// Written out separately from the rows, so that a changed mask or handler name in a row shows up
// as a failure here. A new built-in needs an entry and a new count in the test below.
const Registered kRegistry[] = {
    {"setDIO", "setDIO", {}},
    {"getDIO", "getDIO", {}},
    {"getDIOTriggered", "getDIOTriggered", {}},
    {"getTelarData", "getTelarData", 0x1fe},
    {"getFeedback", "getFeedback", 0x1fe},
    {"setID", "setID", 0x1f7},
    {"setReadoutRegisterAddress", "setID", 0x1f7},
    {"setSeqIndex", "setID", 0x1f7},
    {"assignWaveIndex", "assignWaveIndex", 0x1f7},
    {"prefetch", "prefetch", 0x2},
    {"prefetchIndexed", "prefetchIndexed", 0x0},
    {"playWave", "playWave", 0x1f7},
    {"playWaveNow", "playWaveNow", 0x5},
    {"playWaveIndexed", "playWaveIndexed", 0x5},
    {"playWaveIndexedNow", "playWaveIndexedNow", 0x5},
    {"playAuxWave", "playAuxWave", 0x5},
    {"playAuxWaveIndexed", "playAuxWaveIndexed", 0x5},
    {"playDIOWave", "playDIOWave", 0x5},
    {"playWaveDIO", "playWaveDIO", 0x1f2},
    {"playWaveTelar", "playWaveTelar", 0x1f2},
    {"playWaveDigTrigger", "playWaveDigTrigger", 0x2},
    {"playZero", "playZero", 0x1ff},
    {"playHold", "playHold", 0x1f2},
    {"wait", "wait", {}},
    {"waitWave", "waitWave", 0x1f7},
    {"waitTrigger", "waitTrigger", 0x5},
    {"waitAnaTrigger", "waitAnaTrigger", 0x5},
    {"waitDigTrigger", "waitDigTrigger", {}},
    {"waitOnGrid", "waitOnGrid", 0x1c0},
    {"waitOnSync", "waitOnSync", 0x1c0},
    {"waitDIOTrigger", "waitDIOTrigger", {}},
    {"waitTelarTrigger", "waitTelarTrigger", 0x1fe},
    {"waitCntTrigger", "waitCntTrigger", 0x2},
    {"waitOscPhaseOfDemod", "waitDemodOscPhase", 0x1},
    {"waitDemodOscPhase", "waitDemodOscPhase", 0x1},
    {"waitSineOscPhase", "waitSineOscPhase", 0x1f2},
    {"waitTimestamp", "waitTimestamp", 0x2},
    {"resetOscPhase", "resetOscPhase", 0x1fe},
    {"setSinePhase", "setSinePhase", 0x1f2},
    {"incrementSinePhase", "incrementSinePhase", 0x1f2},
    {"setWaveGain", "setWaveGain", 0x1c0},
    {"incrementWaveGain", "incrementWaveGain", 0x1c0},
    {"waitDemodSample", "waitDemodSample", 0x1},
    {"waitPlayQueueEmpty", "waitPlayQueueEmpty", 0x2},
    {"setTrigger", "setTrigger", 0x3f},
    {"getTrigger", "getTrigger", {}},
    {"setInternalTrigger", "setInternalTrigger", 0x1c0},
    {"getAnaTrigger", "getAnaTrigger", 0x5},
    {"getDigTrigger", "getDigTrigger", {}},
    {"setInt", "setInt", 0x7},
    {"setDouble", "setDouble", 0x7},
    {"randomSeed", "randomSeed", 0x1f7},
    {"generate", "generate", {}},
    {"setUser", "setUserReg", 0x1ff},
    {"getUser", "getUserReg", 0x1ff},
    {"setUserReg", "setUserReg", 0x1ff},
    {"getUserReg", "getUserReg", 0x1ff},
    {"getSweeperLength", "getSweeperLength", 0x5},
    {"setRate", "setRate", 0x5},
    {"setPrecompClear", "setPrecompClear", 0x2},
    {"setWaveDIO", "setWaveDIO", {}},
    {"now", "now", 0x5},
    {"at", "at", 0x5},
    {"error", "error", {}},
    {"info", "info", {}},
    {"lock", "lock", 0x5},
    {"unlock", "unlock", 0x5},
    {"sync", "sync", 0x1f7},
    {"getCnt", "getCnt", 0x2},
    {"waitQAResultTrigger", "waitQAResultTrigger", 0x4},
    {"getQAResult", "getQAResult", 0x4},
    {"startQAResult", "startQAResult", 0x4},
    {"startQAMonitor", "startQAMonitor", 0x4},
    {"executeTableEntry", "executeTableEntry", 0x1f2},
    {"setPRNGSeed", "setPRNGSeed", 0x1f2},
    {"getPRNGValue", "getPRNGValue", 0x1f2},
    {"setPRNGRange", "setPRNGRange", 0x1f2},
    {"startQA", "startQA", 0xc},
    {"resetRTLoggerTimestamp", "resetRTLoggerTimestamp", 0x1f6},
    {"configFreqSweep", "configFreqSweep", 0x1f8},
    {"setSweepStep", "setSweepStep", 0x1f8},
    {"setOscFreq", "setOscFreq", 0x1f8},
    {"configureFeedbackProcessing", "configureFeedbackProcessing", 0x1f2},
};

// Parallel to `allAwgDeviceTypes`: the entry at k has to be the display name of the kind at k, as
// the expected refusal is built from it.
const char* const kDisplayNames[] = {"DORVKA",      "TAVIK",  "DORVRE", "KELORE", "KELOVI",
                                     "KELONO (SG)", "KELOKA", "JARNKA", "PIRELKA"};

// Calls each built-in without arguments on each kind. A refused kind must give the device refusal
// and not a complaint about missing arguments, which shows that the mask is checked before the
// handler runs.
TEST(CustomFunctionsRegistry, EveryBuiltinChecksItsDeviceMaskFirst) {
    ASSERT_EQ(std::size(kRegistry), 83u);
    for (std::size_t k = 0; k < std::size(allAwgDeviceTypes); ++k) {
        const AwgDeviceType kind = allAwgDeviceTypes[k];
        // One compilation serves the whole loop over built-ins, so state such as a claimed trigger
        // source can carry over to later calls. The assertions only separate device refusals from
        // other outcomes and do not depend on it.
        BuiltinsCompilation compilation({kind});
        for (const Registered& builtin : kRegistry) {
            SCOPED_TRACE(std::string(builtin.name) + " on " + kDisplayNames[k]);
            EXPECT_TRUE(compilation.functions->functionExists(builtin.name));
            const auto thrown = thrownBy([&] { compilation.call(builtin.name); });
            const std::string refusal = std::string("function '") + builtin.handler +
                                        "' not supported on " + kDisplayNames[k] + " devices";
            if (builtin.mask && !isIn(kind, *builtin.mask)) {
                EXPECT_EQ(thrown.kind, "plain");
                EXPECT_EQ(thrown.text, refusal);
            } else {
                // On a permitted kind the call may succeed or fail over its arguments; it just
                // must not be refused for the device or end in an exception of kind "other".
                EXPECT_NE(thrown.text, refusal);
                EXPECT_NE(thrown.kind, "other") << thrown;
            }
        }
    }
}

TEST(CustomFunctionsRegistry, EveryRowHasItsHandler) {
    std::size_t rows = 0;
    for (const auto group : builtinGroups()) {
        for (const BuiltinRow& row : group()) {
            ++rows;
            EXPECT_NE(row.member, nullptr) << row.name;
        }
    }
    // With the name lookups of the test above, equal counts show that no row is registered beyond
    // the expected table.
    EXPECT_EQ(rows, std::size(kRegistry));
}

// The calls pass no arguments, so the handler's own complaint proves that it was reached after the
// warning. An empty outcome stands for a call that throws nothing, as with `startQAMonitor`.
TEST(CustomFunctionsRegistry, DeprecatedNamesWarnThenRunTheirHandler) {
    struct Case {
        const char* name;
        AwgDeviceType kind;
        const char* warning;
        std::string outcome;  // what the handler makes of a call without arguments
    };
    const Case cases[] = {
        {"setUser", AwgDeviceType::baltor,
         "function 'setUser' is deprecated, please use 'setUserReg'",
         "setUserReg expects exactly two arguments"},
        {"getTrigger", AwgDeviceType::duvrik,
         "function 'getTrigger' is deprecated, please use 'getDigTrigger' or 'getAnaTrigger'",
         "function 'getTrigger' expects (const) as argument"},
        {"startQAMonitor", AwgDeviceType::fendral,
         "function 'startQAMonitor' is deprecated, please use 'startQA'", ""},
        {"setReadoutRegisterAddress", AwgDeviceType::quensa,
         "function 'setReadoutRegisterAddress' is deprecated, please use 'startQA'",
         "function 'setID' expects a single const, cvar or var argument"},
        {"playWaveTelar", AwgDeviceType::quensa,
         "function 'playWaveTelar' is deprecated, please use 'executeTableEntry'",
         "function 'playWaveTelar' expects 1 or 2 arguments, 0 argument(s) given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltinsCompilation compilation({c.kind});
        const auto thrown = thrownBy([&] { compilation.call(c.name); });
        // Compares the whole list, so a second warning or a missing one fails as well. A fresh
        // compilation per case keeps earlier warnings out of it.
        EXPECT_EQ(compilation.warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(thrown.text, c.outcome);
    }
    // A deprecated name outside its handler's mask warns, then is refused
    // naming the handler.
    BuiltinsCompilation kelore({AwgDeviceType::vardel_qa});
    // The mask 0x1f7 of `setID` leaves out the bit 0x8, and KELORE is the kind it shuts out.
    EXPECT_EQ(thrownBy([&] { kelore.call("setReadoutRegisterAddress"); }).text,
              "function 'setID' not supported on KELORE devices");
    EXPECT_EQ(kelore.warnings.size(), 1u);
    EXPECT_EQ(thrownBy([&] { kelore.call("setSeqIndex"); }).text,
              "function 'setID' not supported on KELORE devices");
}

// Pins the order of checks: on quensa `playWaveNow` lies outside its mask 0x5, yet the FIFO
// refusal wins. The same call without the FIFO gives the device refusal at the end of the test.
TEST(CustomFunctionsRegistry, FifoPlayModeRefusesTheFifoIncompatibleBuiltins) {
    const char* refused[] = {"prefetchIndexed", "playWaveNow", "playWaveIndexed",
                             "playWaveIndexedNow", "playDIOWave"};
    for (AwgDeviceType kind : {AwgDeviceType::baltor, AwgDeviceType::quensa}) {
        BuiltinsCompilation fifo({kind, true});
        for (const char* name : refused) {
            SCOPED_TRACE(name);
            const auto thrown = thrownBy([&] { fifo.call(name); });
            EXPECT_EQ(thrown.kind, "plain");
            EXPECT_EQ(thrown.text, std::string("function '") + name +
                                       "' is deprecated as not compatible with AWG FIFO "
                                       "architecture");
        }
        // Others are not refused for the FIFO; error and info work.
        EXPECT_EQ(thrownBy([&] { fifo.call("info", {text("ready")}); }).kind, "");
        // Reaching the argument complaint shows that the call passed both the FIFO and the device
        // check.
        EXPECT_EQ(thrownBy([&] { fifo.call("playWave"); }).text,
                  "function 'playWave' expects at least 1 argument(s), 0 arguments given");
    }
    // Without the FIFO the device check decides.
    BuiltinsCompilation tavik({AwgDeviceType::quensa});
    EXPECT_EQ(thrownBy([&] { tavik.call("playWaveNow"); }).text,
              "function 'playWaveNow' not supported on TAVIK devices");
    BuiltinsCompilation dorvka({AwgDeviceType::baltor});
    // Its mask is 0x0, so without the FIFO the device check refuses it.
    EXPECT_EQ(thrownBy([&] { dorvka.call("prefetchIndexed"); }).text,
              "function 'prefetchIndexed' not supported on DORVKA devices");
}

// The existence check decides which names user functions may not take, so it has to cover the
// three sources that `call` tries, and `pow` or `max` must be found without an argument count.
TEST(CustomFunctionsRegistry, FunctionExistsCoversEveryKindOfBuiltin) {
    BuiltinsCompilation compilation;
    const auto& functions = *compilation.functions;
    // Handlers, math functions of any arity, waveform functions and their
    // deprecated names.
    for (const char* name : {"playWave", "sqrt", "pow", "max", "gauss", "mask", "rand"}) {
        EXPECT_TRUE(functions.functionExists(name)) << name;
    }
    // Names match exactly, including case, so `Sqrt` and `playwave` are not built-ins.
    for (const char* name : {"", "myFunction", "Sqrt", "playwave", "main"}) {
        EXPECT_FALSE(functions.functionExists(name)) << name;
    }
}

// Inputs may mix integers, doubles, booleans and cvars. Each is converted to double first, so the
// result is a Double constant even for `pow` of the integers 2 and 10, which gives 1024.0.
TEST(CustomFunctionsDispatch, MathCallsFoldIntoConstants) {
    BuiltinsCompilation compilation;
    struct Case {
        const char* name;
        std::vector<EvalResultValue> args;
        double expected;
    };
    const Case cases[] = {
        {"sqrt", {constant(2)}, std::sqrt(2.0)},
        {"sqrt", {cvar(16.0)}, 4.0},
        {"floor", {constant(2.5)}, 2.0},
        {"max", {constant(1), constant(3.5), cvar(2.0)}, 3.5},
        {"pow", {constant(2), constant(10)}, 1024.0},
        // A boolean constant folds as 0 or 1.
        {"abs", {constant(Value(true))}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto results = compilation.call(c.name, c.args);
        ASSERT_EQ(results->values.size(), 1u);
        const EvalResultValue& value = results->values[0];
        EXPECT_EQ(value.type, VarType::Const);
        EXPECT_EQ(value.subType, VarSubType::None);
        // The value is known at compile time, so it occupies no register and needs neither
        // instructions nor a play node.
        EXPECT_FALSE(value.reg.isValid());
        EXPECT_EQ(value.value.type, Value::Type::Double);
        EXPECT_DOUBLE_EQ(value.value.toDouble(), c.expected);
        EXPECT_TRUE(results->asmList.empty());
        EXPECT_FALSE(results->node);
    }
    EXPECT_TRUE(compilation.wavetable->begin() == compilation.wavetable->end());
}

// Covers an argument that is not constant, an error of the math engine passed on with its own
// text, and an argument count that makes the name no math call. The last ends in the waveform
// functions, with kind "value" for `sqrt` of two arguments and "plain" for `max` of none.
TEST(CustomFunctionsDispatch, MathRefusals) {
    BuiltinsCompilation compilation;
    struct Case {
        const char* name;
        std::vector<EvalResultValue> args;
        const char* kind;
        const char* text;
    };
    const Case cases[] = {
        {"sqrt", {var(3)}, "plain", "function 'sqrt' expects only const arguments"},
        {"max", {constant(1), text("2")}, "plain", "function 'max' expects only const arguments"},
        {"acos", {constant(2)}, "plain", "acos: invalid argument"},
        {"log", {constant(-1)}, "plain", "log: invalid argument"},
        {"pow", {constant(2)}, "plain", "function 'pow' accepts exactly two arguments"},
        // The wrong number of arguments is no math call: the waveform
        // functions refuse the name.
        {"sqrt", {constant(1), constant(2)}, "value", "calling unknown function 'sqrt'"},
        {"max",
         {},
         "plain",
         "called function 'max' without arguments; string or const arguments expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto thrown = thrownBy([&] { compilation.call(c.name, c.args); });
        EXPECT_EQ(thrown.kind, c.kind);
        EXPECT_EQ(thrown.text, c.text);
    }
}

TEST(CustomFunctionsDispatch, UnknownNamesEndInTheWaveformFunctions) {
    BuiltinsCompilation compilation;
    EXPECT_EQ(thrownBy([&] { compilation.call("nosuch"); }).text,
              "called function 'nosuch' without arguments; string or const arguments expected");
    const auto unknown = thrownBy([&] { compilation.call("nosuch", {constant(1)}); });
    EXPECT_EQ(unknown.kind, "value");
    EXPECT_EQ(unknown.text, "calling unknown function 'nosuch'");
    // The fault is the name, which the caller's arguments do not hold; `withoutName` cannot go
    // below 0, so the first argument is reported.
    EXPECT_EQ(unknown.index, 0u);

    // A waveform function called by name gives a wave value.
    const auto gauss = compilation.call("gauss", {constant(64), constant(32), constant(8)});
    ASSERT_EQ(gauss->values.size(), 1u);
    EXPECT_EQ(gauss->values[0].type, VarType::Wave);
    ASSERT_TRUE(gauss->waveform);
    EXPECT_EQ(gauss->values[0].value.toString(), gauss->waveform->name);
}

TEST(CustomFunctionsDispatch, ValueErrorsOfWaveformFunctionsNameTheCallersArgument) {
    BuiltinsCompilation compilation;
    // A triangle of zero periods is refused for its third argument; the
    // index names it among the arguments of each call.
    const std::vector<EvalResultValue> args = {constant(64), constant(1.0), constant(0.0)};
    // `generate` counts the name as 0, so the bad argument is 3 there; `generateWaveform` shifts
    // it to 2, the place of constant(0.0) in `args`.
    const auto direct = thrownBy([&] { compilation.call("triangle", args); });
    ASSERT_EQ(direct.kind, "value") << direct;
    EXPECT_EQ(direct.index, 2u);

    // Calling `generate` itself takes the registered row, where no shift happens: the name is one
    // of the caller's own arguments and the index stays 3.
    std::vector<EvalResultValue> named = {text("triangle")};
    named.insert(named.end(), args.begin(), args.end());
    const auto generated = thrownBy([&] { compilation.call("generate", named); });
    EXPECT_EQ(generated.kind, "value");
    EXPECT_EQ(generated.text, direct.text);
    EXPECT_EQ(generated.index, 3u);
}

// The handler table binds to the object.
static_assert(!std::is_copy_constructible_v<CustomFunctions> &&
              !std::is_move_constructible_v<CustomFunctions> &&
              !std::is_copy_assignable_v<CustomFunctions> &&
              !std::is_move_assignable_v<CustomFunctions>);

TEST(CustomFunctionsConstruction, RefusesAnInconsistentSetup) {
    BuiltinsCompilation compilation;
    // CustomFunctions can be neither copied nor moved; returning it works because the returned
    // temporary is constructed in place.
    const auto make = [&](const AWGCompilerConfig& config) {
        return CustomFunctions(config, compilation.constants, compilation.wavetable,
                               compilation.generator, compilation.asmCommands, {});
    };
    AWGCompilerConfig outside = compilation.config;
    // Valid indices run from 0 to deviceCount - 1, so 1 is refused in a group of one device.
    outside.deviceIndex = 1;
    EXPECT_THROW(make(outside), std::invalid_argument);
    AWGCompilerConfig unsupported = compilation.config;
    // This value is not in `allAwgDeviceTypes`; the constructor searches that list before it
    // checks the index or builds the local table.
    unsupported.deviceType = AwgDeviceType::unsupported;
    EXPECT_THROW(make(unsupported), std::invalid_argument);
    EXPECT_THROW(CustomFunctions(compilation.config, compilation.constants, nullptr,
                                 compilation.generator, compilation.asmCommands, {}),
                 std::invalid_argument);
}

TEST(CustomFunctionsConstruction, KeepsItsOwnConstantsAndLocalTable) {
    BuiltinsCompilation compilation({AwgDeviceType::quensa});
    std::shared_ptr<WavetableFront> local;
    {
        // A heap copy of the constants can be destroyed while `functions` is still alive, so a
        // stored reference to the caller's object would dangle.
        auto constants = std::make_unique<DeviceConstants>(compilation.constants);
        auto functions = std::make_shared<CustomFunctions>(
            compilation.config, *constants, compilation.wavetable, compilation.generator,
            compilation.asmCommands, CustomFunctions::WarningCallback{});
        constants.reset();
        EXPECT_EQ(functions->deviceConstants().fillerWaveLength, 32);
        // Copied out of the block, whose end destroys `functions`; from then on `local` alone
        // keeps the table and its constants alive.
        local = functions->localWavetable;
    }
    // The local table outlives the registry and still reads its constants.
    ASSERT_TRUE(local);
    EXPECT_EQ(local->constants().fillerWaveLength, 32);
}

}  // namespace
}  // namespace tarvek
