// Digital I/O, feedback data and the sequencer id: the instructions of each
// built-in per kind, the trigger-source rule, the node record of setDIO and
// the refusals.

#include <gtest/gtest.h>
#include <boost/json/serialize.hpp>

#include "builtins/builtins_test_support.hpp"
#include "nodes/node_map_item.hpp"

namespace tarvek {
namespace {

using namespace testing::builtin_tests;

// Data-driven checks: each case builds a compilation for one device kind, calls a built-in by its
// name and compares the instruction texts, warnings, results or exception text with literals. A
// refused call still leaves its warnings and its trigger source claim in the compilation, so the
// tests read those after the throw as well. The sequence test keeps one compilation across its
// steps because the claim carries over from call to call. These warning texts repeat the wording
// built by lockInWarning and must change together with it.
const std::string kLiSetDio =
    "Executing setDIO on a LI device, which is not implemented and only present for debugging "
    "purposes";
const std::string kLiGetDio =
    "Executing getDIO on a LI device, which is not implemented and only present for debugging "
    "purposes";
// The other names of this built-in also warn as setID, since the function reports under that fixed
// name.
const std::string kLiSetId =
    "Executing setID on a LI device, which is not implemented and only present for debugging "
    "purposes";

// The value of a predefined constant of the compilation's kind.
EvalResultValue predefined(BuiltinsCompilation& c, const std::string& name) {
    // The value is read from the global scope of the same compilation the call will run in, so a
    // case can name a data type without knowing the number its kind gives it.
    return c.global->readConst(name, EDirection::eOUT);
}

// Shows how a constant reaches its register. setDIO loads it with two instructions whatever its
// size, so 5 becomes 5 plus an upper part of 0, and -1 becomes 4095 + 1048575 * 4096, which is
// 2^32 - 1. setID adds the second instruction only when the value needs it: 3 and -1 take one,
// while 1048576 splits into 0 and 256 * 4096. A var argument is stored straight from its own
// register, with no load.
TEST(DioBuiltins, Instructions) {
    struct Case {
        AwgDeviceType kind;
        const char* builtin;
        std::vector<EvalResultValue> args;
        Lines instructions;
        // Warnings expected from the whole call, the lock-in notice as well as the deprecation
        // notice of an old name. An empty list asserts that nothing was warned.
        Lines warnings;
        VarType result;  // NoType: no value
    };
    // Fresh registers count from 1; a var argument sits in R7.
    const Case cases[] = {
        {quensa,
         "setDIO",
         {constant(5)},
         {"addi R1, R0, 5", "addiu R1, R1, 0", "st R1, 32"},
         {},
         VarType::Void},
        {baltor,
         "setDIO",
         {cvar(-1)},
         {"addi R1, R0, 4095", "addiu R1, R1, 1048575", "st R1, 32"},
         {},
         VarType::Void},
        {keloka, "setDIO", {var(7)}, {"st R7, 510"}, {kLiSetDio}, VarType::Void},
        {kelore, "setDIO", {var(7)}, {"st R7, 32"}, {}, VarType::Void},
        {fendral, "getDIO", {}, {"ld R1, 32"}, {}, VarType::Var},
        {jarnka, "getDIO", {}, {"ld R1, 510"}, {kLiGetDio}, VarType::Var},
        {baltor, "getDIOTriggered", {}, {"ld R1, 96"}, {}, VarType::Var},
        {quensa, "getDIOTriggered", {}, {"ld R1, 104"}, {}, VarType::Var},
        {keloka, "getDIOTriggered", {}, {"ld R1, 104"}, {}, VarType::Var},
        {jarnka,
         "setID",
         {constant(3)},
         {"addi R1, R0, 3", "st R1, 511"},
         {kLiSetId},
         VarType::NoType},
        {quensa,
         "setSeqIndex",
         {constant(3)},
         {"addi R1, R0, 3", "st R1, 33"},
         {},
         VarType::NoType},
        {baltor,
         "setID",
         {constant(1048576)},
         {"addi R1, R0, 0", "addiu R1, R1, 256", "st R1, 33"},
         {},
         VarType::NoType},
        {fendral, "setID", {var(7)}, {"st R7, 33"}, {}, VarType::NoType},
        {kelovi,
         "setReadoutRegisterAddress",
         {constant(2)},
         {"addi R1, R0, 2", "st R1, 33"},
         {"function 'setReadoutRegisterAddress' is deprecated, please use 'startQA'"},
         VarType::NoType},
        // Words up to 2^32 - 1 are their bit pattern.
        {kelovi,
         "setID",
         {constant(4294967295.0)},
         {"addi R1, R0, -1", "st R1, 33"},
         {},
         VarType::NoType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " on kind " +
                     std::to_string(static_cast<int>(c.kind)));
        // A new compilation per case keeps register numbers starting at R1 and stops warnings of
        // one case from showing up in the next.
        BuiltinsCompilation compilation({c.kind});
        const auto results = compilation.call(c.builtin, c.args);
        EXPECT_EQ(instructionTexts(*results), c.instructions);
        EXPECT_EQ(compilation.warnings, c.warnings);
        // setID returns instructions but no value entry, whereas setDIO returns one entry of type
        // Void. The two outcomes are told apart here.
        if (c.result == VarType::NoType) {
            EXPECT_TRUE(results->values.empty());
        } else {
            // Stops the test before values[0] is read from an empty list.
            ASSERT_EQ(results->values.size(), 1u);
            EXPECT_EQ(results->values[0].type, c.result);
            if (c.result == VarType::Var) {
                // The DIO reads allocate a single register, so the value must name the same R1
                // that the load instruction fills.
                EXPECT_EQ(results->values[0].reg, AsmRegister(1));
            }
        }
    }
}

// There are two ways to record nothing. On kelore and fendral the node lookup throws and setDIO
// swallows the exception; on keloka, a lock-in kind, the lookup is skipped altogether. The call
// itself must succeed in both.
TEST(DioBuiltins, SetDioRecordsTheOutputNodeWhereTheMapHasIt) {
    const struct {
        AwgDeviceType kind;
        std::vector<EvalResultValue> arg;
        const char* node;  // empty: nothing recorded
    } cases[] = {
        {quensa, {constant(5)}, R"({"name":"DIOOUTPUT","index":[0],"size":1})"},
        {baltor, {var(3)}, R"({"directAddress":7180,"size":1})"},
        {kelore, {constant(5)}, ""},
        {fendral, {constant(5)}, ""},
        {keloka, {var(3)}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        BuiltinsCompilation compilation({c.kind});
        compilation.call("setDIO", c.arg);
        // The repeated call checks that the same node is not listed twice: the record must still
        // hold one entry below.
        compilation.call("setDIO", c.arg);
        const auto& record = compilation.functions->state.nodeAccessList;
        if (std::string(c.node).empty()) {
            EXPECT_TRUE(record.empty());
            continue;
        }
        ASSERT_EQ(record.size(), 1u);
        // The serialized form depends on the kind: quensa gives a node name with an index, baltor
        // a direct address.
        EXPECT_EQ(boost::json::serialize(record[0].toJson()), c.node);
        EXPECT_EQ(compilation.functions->getAccessModes(record[0]),
                  std::set<AccessMode>{AccessMode::Custom});
    }
}

// Covers the choice of the address read and the order of the instructions. With constant(100) as
// wait cycles, R1 is loaded with 100 and stored to 111 before R2 receives the data, so the wait is
// set ahead of the read it applies to. On kelore the raw read goes to address 106, not through the
// latched trigger input the other kinds use.
TEST(DioBuiltins, FeedbackReads) {
    struct Case {
        AwgDeviceType kind;
        const char* builtin;
        // The data type by its constant's name, or a number when empty.
        const char* dataType;
        // Arguments after the data type, here at most the wait cycles.
        std::vector<EvalResultValue> more;
        Lines instructions;
    };
    const Case cases[] = {
        {fendral, "getFeedback", "TELAR_DATA_RAW", {}, {"ld R1, 96"}},
        {quensa, "getFeedback", "TELAR_DATA_RAW", {}, {"ld R1, 104"}},
        {quensa,
         "getFeedback",
         "TELAR_DATA_PROCESSED_A",
         {constant(100)},
         {"addi R1, R0, 100", "st R1, 111", "ld R2, 107"}},
        {kelovi, "getFeedback", "TELAR_DATA_PROCESSED_B", {var(7)}, {"st R7, 111", "ld R1, 108"}},
        {kelovi, "getTelarData", "TELAR_DATA_ROBAN_DECODER", {}, {"ld R1, 108"}},
        {kelono, "getFeedback", "QA_DATA_RAW", {}, {"ld R1, 192"}},
        {kelono, "getFeedback", "QA_DATA_PROCESSED", {}, {"ld R1, 193"}},
        {kelore,
         "getFeedback",
         "TELAR_DATA_RAW",
         {cvar(3)},
         {"addi R1, R0, 3", "st R1, 111", "ld R2, 106"}},
        {kelore, "getTelarData", "TELAR_DATA_RAW", {}, {"ld R1, 106"}},
        // A text of digits is a number of cycles.
        {quensa,
         "getFeedback",
         "TELAR_DATA_RAW",
         {text("12")},
         {"addi R1, R0, 12", "st R1, 111", "ld R2, 104"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + "(" + c.dataType + ") on kind " +
                     std::to_string(static_cast<int>(c.kind)));
        BuiltinsCompilation compilation({c.kind});
        std::vector<EvalResultValue> args{predefined(compilation, c.dataType)};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const auto results = compilation.call(c.builtin, args);
        EXPECT_EQ(instructionTexts(*results), c.instructions);
        ASSERT_EQ(results->values.size(), 1u);
        EXPECT_EQ(results->values[0].type, VarType::Var);
        // Constant or text wait cycles take a register first, which gives three instructions and
        // moves the data to R2. Without wait cycles (one instruction) or with a var (two), the
        // data lands in R1.
        EXPECT_EQ(results->values[0].reg,
                  AsmRegister(static_cast<int>(c.instructions.size() == 3 ? 2 : 1)));
        // 2 is the stored number of the Telar source; 1 stands for DIO and 0 for no claim yet.
        EXPECT_EQ(compilation.functions->state.triggerSource, 2);
    }
}

// Several cases pin the order of the checks. setID warns on a lock-in kind before it counts its
// arguments, while setDIO counts first, so only the setID case expects a warning. Bad wait cycles
// are reported only once the data type was accepted, which is why those cases pass a valid first
// argument. A value of 1e10 is refused with its range by setDIO, but with the general argument
// text as wait cycles.
TEST(DioBuiltins, Refusals) {
    struct Case {
        AwgDeviceType kind;
        const char* builtin;
        std::vector<EvalResultValue> args;
        std::string text;
        // Warnings issued before the exception; they stay although the call is refused. Most cases
        // leave this at its empty default.
        Lines warnings = {};
    };
    // 1024 is accepted as a data type on quensa but refused on kelore, and kelono takes raw * 4
    // instead, so a number cannot be moved from one kind's case to another's.
    const double raw = 1024, qaRaw = 4096 + 3;
    const Case cases[] = {
        {quensa, "setDIO", {}, "function 'setDIO' expects a single const, cvar or var argument"},
        {keloka,
         "setDIO",
         {constant(1), constant(2)},
         "function 'setDIO' expects a single const, cvar or var argument"},
        {quensa,
         "setDIO",
         {text("x")},
         "function 'setDIO' expects a single const, cvar or var argument"},
        {quensa,
         "setDIO",
         {constant(1e10)},
         "setDIO expects a value from -2147483648 to 4294967295, 10000000000 given"},
        {quensa, "getDIO", {constant(1)}, "function 'getDIO' expects no arguments"},
        {quensa,
         "getDIOTriggered",
         {constant(1)},
         "function 'getDIOTriggered' expects no arguments"},
        {jarnka,
         "setID",
         {},
         "function 'setID' expects a single const, cvar or var argument",
         {kLiSetId}},
        {kelore, "setSeqIndex", {constant(1)}, "function 'setID' not supported on KELORE devices"},
        {baltor,
         "getFeedback",
         {constant(0)},
         "function 'getFeedback' not supported on DORVKA devices"},
        {fendral,
         "getFeedback",
         {constant(0), constant(10)},
         "function 'getFeedback' expects 1 argument(s), 2 argument(s) given"},
        {quensa,
         "getFeedback",
         {constant(raw), constant(1), constant(2)},
         "function 'getFeedback' expects 1 or 2 arguments, 3 argument(s) given"},
        {quensa, "getFeedback", {cvar(raw)}, "function 'getFeedback' expects (const) as argument"},
        {quensa, "getFeedback", {constant(raw + 3)}, "Invalid Feedback data_type provided"},
        {quensa, "getFeedback", {constant(1e300)}, "Invalid Feedback data_type provided"},
        {kelore, "getFeedback", {constant(raw)}, "Invalid Feedback data_type provided"},
        {kelono,
         "getTelarData",
         {constant(qaRaw)},
         "Invalid Telar data_type provided",
         {"function 'getTelarData' is deprecated, please use 'getFeedback'"}},
        // The lock-in kinds predefine no data type: every value is refused,
        // never a failure to read a constant the kind lacks.
        {keloka, "getFeedback", {constant(4096)}, "Invalid Feedback data_type provided"},
        {jarnka,
         "getTelarData",
         {constant(4097)},
         "Invalid Telar data_type provided",
         {"function 'getTelarData' is deprecated, please use 'getFeedback'"}},
        // Wait cycles that are no number.
        {quensa,
         "getFeedback",
         {constant(raw), text("many")},
         "invalid value for argument 2 of function getFeedback"},
        {kelono,
         "getFeedback",
         {constant(raw * 4), wave("w")},
         "invalid value for argument 2 of function getFeedback"},
        {quensa,
         "getFeedback",
         {constant(raw),
          EvalResultValue{VarType::Void, VarSubType::None, Value(), AsmRegister(-1)}},
         "invalid value for argument 2 of function getFeedback"},
        {quensa,
         "getFeedback",
         {constant(raw), constant(1e10)},
         "invalid value for argument 2 of function getFeedback"},
        {quensa,
         "setWaveDIO",
         {},
         "setWaveDIO is unsupported. Please use the command table instead."},
        {kelore,
         "setWaveDIO",
         {constant(1), constant(2), constant(3)},
         "setWaveDIO is unsupported. Please use the command table instead."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " on kind " +
                     std::to_string(static_cast<int>(c.kind)));
        BuiltinsCompilation compilation({c.kind});
        const Thrown thrown = thrownBy([&] { compilation.call(c.builtin, c.args); });
        // An empty kind means nothing was thrown. The expected text is printed to show which
        // refusal was missed.
        EXPECT_NE(thrown.kind, "") << c.text;
        EXPECT_NE(thrown.kind, "other") << thrown;
        EXPECT_EQ(thrown.text, c.text);
        EXPECT_EQ(compilation.warnings, c.warnings);
    }
}

// The first claim wins: later calls of the same source pass, calls of the other are refused, and a
// refused call leaves the stored source as it was. In the third sequence two Telar reads are
// followed by two refused DIO calls, and the source is still 2.
TEST(DioBuiltins, TriggerSourceRule) {
    const std::string mixed =
        "DIO and Telar external triggering can't be mixed in the same program";
    struct Step {
        const char* builtin;
        std::vector<EvalResultValue> args;
        std::string refusal;  // empty: accepted
    };
    const double raw = 1024;
    const struct {
        std::vector<Step> steps;
        // Source number left after the last step, refused steps included.
        int source;
    } cases[] = {
        // A call that fails on its arguments still claims the source.
        {{{"getDIO", {constant(1)}, "function 'getDIO' expects no arguments"},
          {"getFeedback", {constant(raw)}, mixed}},
         1},
        {{{"getDIO", {}, ""}, {"getFeedback", {constant(raw)}, mixed}}, 1},
        {{{"getFeedback", {constant(raw)}, ""},
          {"getFeedback", {constant(raw)}, ""},
          {"setDIO", {constant(1)}, mixed},
          {"getDIOTriggered", {}, mixed}},
         2},
        {{{"playWaveTelar", {constant(raw)}, ""}, {"playWaveDIO", {}, mixed}}, 2},
        {{{"playWaveDIO", {}, ""}, {"playWaveTelar", {constant(raw)}, mixed}}, 1},
        // The table and the sequencer id leave the source alone.
        {{{"executeTableEntry", {constant(raw)}, ""}, {"setID", {constant(1)}, ""}}, 0},
    };
    for (const auto& c : cases) {
        // Created outside the step loop on purpose, since the claim of one step must be seen by
        // the next.
        BuiltinsCompilation compilation({quensa});
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.builtin);
            const Thrown thrown = thrownBy([&] { compilation.call(step.builtin, step.args); });
            // An accepted step yields an empty text, so one comparison covers both outcomes.
            EXPECT_EQ(thrown.text, step.refusal);
        }
        EXPECT_EQ(compilation.functions->state.triggerSource, c.source);
    }
    // A device refusal comes before the claim.
    BuiltinsCompilation dorvka({baltor});
    EXPECT_NE(thrownBy([&] { dorvka.call("getFeedback", {constant(0)}); }).kind, "");
    // The claim is made inside the built-in, which a kind outside the row's device mask does not
    // reach, so the source stays unclaimed.
    EXPECT_EQ(dorvka.functions->state.triggerSource, 0);
}

// A formal data type is read as the raw type and formal wait cycles as 0, so a function body can
// be checked before any call supplies values. The selector still has to be of type Const, as that
// test comes before the one for formal parameters.
TEST(DioBuiltins, FormalParametersAreNotChecked) {
    BuiltinsCompilation compilation({quensa});
    // A const parameter stands in with 0, which is no data type.
    const auto results =
        compilation.call("getFeedback", {parameter(VarType::Const), parameter(VarType::Const)});
    ASSERT_EQ(results->values.size(), 1u);
    EXPECT_EQ(results->values[0].type, VarType::Var);
}

}  // namespace
}  // namespace tarvek
