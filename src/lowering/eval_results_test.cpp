/*
 * Checks how an evaluation result stores its values and what a copy of it shares. One helper
 * compares an entry field by field; the construction test and a table of setter calls both go
 * through it. The remaining tests fill a result by hand, one to see which entry is read back, the
 * other to change a copy and look at the source afterwards.
 */
#include "lowering/eval_results.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asm/node.hpp"
#include "device/device_constants.hpp"
#include "waveform/waveform_front.hpp"

namespace tarvek {
namespace {

// Uses EXPECT throughout, so one wrong field does not hide the others; `what` names the case in
// the failure output.
void expectEntry(const EvalResultValue& entry, VarType type, VarSubType subType, const Value& value,
                 AsmRegister reg, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(entry.type, type);
    EXPECT_EQ(entry.subType, subType);
    EXPECT_EQ(entry.value.type, value.type);
    // An unspecified value is compared by its type tag alone, as it has no content to compare.
    if (value.type != Value::Type::Unspecified) {
        EXPECT_TRUE(entry.value == value);
    }
    EXPECT_EQ(entry.reg, reg);
}

// A default result has no entry, while one built from a type has an entry whose value is
// unspecified. Reading the value gives Unspecified for both, so only the size of `values` tells
// them apart.
TEST(EvalResultsTest, ConstructionGivesNoValueOrOneUntypedEntry) {
    const EvalResults empty;
    EXPECT_TRUE(empty.values.empty());
    EXPECT_TRUE(empty.asmList.empty());
    EXPECT_FALSE(empty.returned);
    EXPECT_EQ(empty.node, nullptr);
    EXPECT_EQ(empty.waveform, nullptr);
    EXPECT_EQ(empty.element, nullptr);
    EXPECT_TRUE(empty.text.empty());
    EXPECT_EQ(empty.getValue().type, Value::Type::Unspecified);

    const EvalResults var(VarType::Var);
    ASSERT_EQ(var.values.size(), 1u);
    expectEntry(var.values[0], VarType::Var, VarSubType::None, Value(), AsmRegister(-1), "var");
    // Pins down that -1 is the handle that counts as no register.
    EXPECT_FALSE(var.values[0].reg.isValid());
    EXPECT_EQ(var.getValue().type, Value::Type::Unspecified);
}

// One row of the setter table: the call to make and the fields its entry must then have.
struct SetValueCase {
    const char* name;
    std::function<void(EvalResults&)> set;
    VarType type;
    VarSubType subType;
    Value value;
    AsmRegister reg;
};

// The rows cover register 0, which must be stored as a register and not taken for none, and a
// plain int, which lands in the double overload: 5 is stored as 5.0.
TEST(EvalResultsTest, EverySetValueLeavesExactlyItsOneEntry) {
    const AsmRegister none(-1);
    const std::vector<SetValueCase> cases = {
        {"type", [](EvalResults& r) { r.setValue(VarType::Wave); }, VarType::Wave, VarSubType::None,
         Value(), none},
        {"type, register", [](EvalResults& r) { r.setValue(VarType::Var, 7); }, VarType::Var,
         VarSubType::None, Value(), AsmRegister(7)},
        {"type, text", [](EvalResults& r) { r.setValue(VarType::String, std::string("abc")); },
         VarType::String, VarSubType::None, Value("abc"), none},
        {"type, literal text", [](EvalResults& r) { r.setValue(VarType::Wave, "w1"); },
         VarType::Wave, VarSubType::None, Value("w1"), none},
        {"type, value", [](EvalResults& r) { r.setValue(VarType::CVar, Value(2.5)); },
         VarType::CVar, VarSubType::None, Value(2.5), none},
        {"type, value, register", [](EvalResults& r) { r.setValue(VarType::Var, Value(3), 4); },
         VarType::Var, VarSubType::None, Value(3), AsmRegister(4)},
        {"type, subtype, value",
         [](EvalResults& r) { r.setValue(VarType::Const, VarSubType::Bool, Value(true)); },
         VarType::Const, VarSubType::Bool, Value(true), none},
        {"type, subtype, value, register",
         [](EvalResults& r) { r.setValue(VarType::Var, VarSubType::Arg, Value(1), 0); },
         VarType::Var, VarSubType::Arg, Value(1), AsmRegister(0)},
        {"double", [](EvalResults& r) { r.setValue(1.25); }, VarType::Const, VarSubType::None,
         Value(1.25), none},
        {"int as double", [](EvalResults& r) { r.setValue(5); }, VarType::Const, VarSubType::None,
         Value(5.0), none},
        {"value", [](EvalResults& r) { r.setValue(Value("x")); }, VarType::Const, VarSubType::None,
         Value("x"), none},
    };
    for (const auto& c : cases) {
        EvalResults result;
        // Three stale entries come first, so a setter that appended would leave four and one that
        // overwrote in place would leave three; both fail the size check.
        result.values.resize(3);
        c.set(result);
        // ASSERT stops here on a wrong size, before values[0] is read from a list that may be
        // empty.
        ASSERT_EQ(result.values.size(), 1u) << c.name;
        expectEntry(result.values[0], c.type, c.subType, c.value, c.reg, c.name);
    }
}

// With entries 1 and 2 the value read is 2, the last one pushed.
TEST(EvalResultsTest, GetValueReadsTheLastEntry) {
    EvalResults result;
    result.values.push_back({VarType::Const, VarSubType::None, Value(1), AsmRegister(-1)});
    result.values.push_back({VarType::Const, VarSubType::None, Value(2), AsmRegister(-1)});
    EXPECT_TRUE(result.getValue() == Value(2));
}

// Separates what a copy owns from what it shares: changes to the copy's lists and text must stay
// in the copy, while writes through its pointers must show up in the source.
TEST(EvalResultsTest, CopyOwnsValuesAndRecordsButSharesNodeWaveformAndElement) {
    auto source = std::make_shared<EvalResults>(VarType::Var);
    source->node = std::make_shared<Node>(Node::NodeType::play, 1, 1);
    const DeviceConstants constants = getDeviceConstants(AwgDeviceType::baltor);
    source->waveform = std::make_shared<WaveformFront>(
        Waveform("w", Waveform::File::Type::csv, nullptr, constants));
    source->element = std::make_shared<EvalResults>(VarType::Wave);
    source->text = "x";
    source->returned = true;
    // The record refers to the same node as the result, so the copied record can be checked for
    // sharing too.
    source->addAssembler(AsmList::Asm(1, Assembler(), 3, source->node, false));

    EvalResults copy = *source;
    EXPECT_EQ(copy.text, "x");
    EXPECT_TRUE(copy.returned);
    ASSERT_EQ(copy.asmList.size(), 1u);
    // Compares pointers: the copied record must refer to the very same node, not to an equal one.
    EXPECT_EQ(copy.asmList[0].node, source->node);

    // Emptying the copy's lists and changing its text must leave the source with its one value,
    // its one record and "x".
    copy.values.clear();
    copy.asmList.clear();
    copy.text = "y";
    EXPECT_EQ(source->values.size(), 1u);
    EXPECT_EQ(source->asmList.size(), 1u);
    EXPECT_EQ(source->text, "x");

    // These writes go through the copy's pointers and are read back through the source's, which
    // works only if both point to the same objects.
    copy.node->length = 64;
    copy.waveform->useCount = 5;
    copy.element->text = "element";
    EXPECT_EQ(source->node->length, 64);
    EXPECT_EQ(source->waveform->useCount, 5);
    EXPECT_EQ(source->element->text, "element");
}

}  // namespace
}  // namespace tarvek
