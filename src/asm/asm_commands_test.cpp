/*
 * Checks the instruction builders mainly by the text of the entries they return, and looks at
 * operand slots, flags and nodes where the text does not show a difference. Builders sets up an
 * AsmCommands on a waveform table of its own and collects the warnings; refusal() turns a thrown
 * ResourcesException into its message, and run() executes constant-loading lists on simulated
 * registers. The encoder variants are also called directly, without AsmCommands in between. Entry
 * ids come from one shared counter, so the tests compare them with an id drawn just before and
 * never with fixed numbers.
 */
#include "asm/asm_commands.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/filesystem/path.hpp>

#include "compilation/awg_compiler_config.hpp"
#include "device/device_constants.hpp"
#include "value/resources_exception.hpp"
#include "value/value.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {
namespace {

using Asm = AsmList::Asm;
// none is an unset register and fails the validity checks, whereas r0 is a real register that
// reads as zero.
const AsmRegister r0(0), none;
AsmRegister R(int n) {
    return AsmRegister(n);
}

// The instruction text without its leading tab.
std::string text(const Asm& entry) {
    // An entry without an instruction gives an empty string, which is returned as it is; the
    // encoder table relies on this for wprf on Quensa.
    std::string s = entry.instruction.str(false);
    return s.empty() || s[0] != '\t' ? s : s.substr(1);
}

std::vector<std::string> texts(const AsmList& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) {
        out.push_back(text(entry));
    }
    return out;
}

using Lines = std::vector<std::string>;

// The text of the ResourcesException `f` throws; "" when it throws none.
std::string refusal(const std::function<void()>& f) {
    // Exceptions of other types are not caught and fail the test that called. An empty result
    // stands for "no refusal", so a test of a refusal has to compare with a text or demand a
    // result that is not empty.
    try {
        f();
    } catch (const ResourcesException& e) {
        return e.what();
    }
    return "";
}

// Holds all that one AsmCommands needs. The callbacks capture this, so a Builders has to stay
// where it was constructed; in a moved one they would still refer to the old object. A test that
// compares targets makes one Builders for each.
struct Builders {
    explicit Builders(AwgDeviceType kind = AwgDeviceType::quensa, std::int32_t devices = 1)
        : constants(getDeviceConstants(kind == AwgDeviceType::unsupported ? AwgDeviceType::baltor
                                                                          : kind)) {
        // The configuration keeps the kind as passed, even for unsupported, where the constants
        // are those of baltor.
        AWGCompilerConfig config;
        config.deviceType = kind;
        config.deviceCount = devices;
        table =
            std::make_shared<WavetableFront>(constants, Address32{0}, 0, boost::filesystem::path{});
        cmds = std::make_unique<AsmCommands>(
            config, table, [this](const std::string& w) { warnings.push_back(w); });
        // Scratch registers count up from 100, away from the low numbers the tests name
        // themselves, so R100 in an expected text is the first scratch register drawn.
        cmds->scratchRegister = [this] { return nextRegister++; };
        // A line other than the initial 0 shows that the builders stamp their entries with lineNr.
        cmds->lineNr = 42;
    }

    std::shared_ptr<WaveformFront> wave(const std::string& name, std::uint16_t channels,
                                        std::vector<std::uint8_t> markerBits = {}) {
        // Eight samples for each channel, all 0.5. The tests depend on the name, the channel count
        // and the markers, not on the sample values.
        Signal signal(std::vector<double>(8u * channels, 0.5), channels);
        // Without markers given, the signal keeps the ones its constructor set.
        if (!markerBits.empty()) {
            signal.markerBits = MarkerBitsPerChannel(std::move(markerBits));
        }
        return table->newWaveform(name, signal, "gen", {});
    }

    DeviceConstants constants;
    std::shared_ptr<WavetableFront> table;
    std::unique_ptr<AsmCommands> cmds;
    std::vector<std::string> warnings;
    std::int32_t nextRegister = 100;
};

// Runs the ALU subset the constant forms use on 32-bit registers.
std::map<int, std::uint32_t> run(const AsmList& list, std::map<int, std::uint32_t> regs) {
    // Looking up a register that has no value yet creates it as 0, and the returned reference
    // serves for both reading and writing.
    const auto reg = [&](AsmRegister r) -> std::uint32_t& { return regs[r.index]; };
    for (const auto& entry : list) {
        const auto& in = entry.instruction;
        // Register 0 must read as zero, so whatever an earlier instruction wrote to it is dropped
        // before the next one runs.
        regs[0] = 0;
        const std::uint32_t imm =
            in.trailingImmediates.empty() ? 0 : in.trailingImmediates[0].toUnsigned();
        switch (in.command) {
            case Assembler::ADDI:
                reg(in.destination) = reg(in.source) + imm;
                break;
            case Assembler::ADDIU:
                // addiu adds its immediate 12 bits higher, which is how a split constant is put
                // together: 4095 + (127 << 12) = 524287.
                reg(in.destination) = reg(in.source) + (imm << 12);
                break;
            case Assembler::ANDI:
                reg(in.destination) = reg(in.source) & imm;
                break;
            case Assembler::ORI:
                reg(in.destination) = reg(in.source) | imm;
                break;
            case Assembler::XNORI:
                reg(in.destination) = ~(reg(in.source) ^ imm);
                break;
            case Assembler::ANDR:
                // The register forms read their left operand from the third slot and write the
                // result back there; they do not use the destination slot as the immediate forms
                // do.
                reg(in.third) = reg(in.third) & reg(in.source);
                break;
            case Assembler::ORR:
                reg(in.third) = reg(in.third) | reg(in.source);
                break;
            case Assembler::XNORR:
                reg(in.third) = ~(reg(in.third) ^ reg(in.source));
                break;
            default:
                // An opcode the simulator does not know is reported as a failure and skipped, so a
                // changed builder cannot pass unnoticed on old register values.
                ADD_FAILURE() << "unexpected " << text(entry);
        }
    }
    return regs;
}

// One immediate reaches from -524287 to 524286. Beyond that the lower 12 bits go into an addi and
// the upper 20 into an addiu: -600000 is 0xFFF6D840, so the parts are 0x840 = 2112 and 0xFFF6D =
// 1048429.
TEST(AsmCommands, ConstantSplitting) {
    Builders b;
    auto& c = *b.cmds;
    // The lists are built while the table is initialised. When source and destination differ, a
    // large constant for andi, ori or xnori is put together in the destination. When they are the
    // same register that would destroy the operand, so a scratch register is drawn, seen as R100.
    struct Case {
        const char* what;
        AsmList list;
        Lines lines;
    };
    // 0xFFFFFFFF has the same bits as -1 and so fits one instruction. addi32 is the exception to
    // the range rule: it emits both halves even for 5, the second one adding 0.
    const Case cases[] = {
        {"largest single", c.addi(R(1), R(2), 524286), {"addi R1, R2, 524286"}},
        {"one above", c.addi(R(1), R(2), 524287), {"addi R1, R2, 4095", "addiu R1, R1, 127"}},
        {"smallest single", c.addi(R(1), R(2), -524287), {"addi R1, R2, -524287"}},
        {"one below", c.addi(R(1), R(2), -524288), {"addi R1, R2, 0", "addiu R1, R1, 1048448"}},
        {"negative", c.addi(R(1), R(2), -600000), {"addi R1, R2, 2112", "addiu R1, R1, 1048429"}},
        {"address operand", c.addi(R(1), R(2), 0xFFFFFFFFu), {"addi R1, R2, -1"}},
        {"andi",
         c.andi(R(1), R(2), 524288),
         {"addi R1, R0, 0", "addiu R1, R1, 128", "andr R1, R2"}},
        {"ori",
         c.ori(R(1), R(2), 0x12345678),
         {"addi R1, R0, 1656", "addiu R1, R1, 74565", "orr R1, R2"}},
        {"xnori",
         c.xnori(R(1), R(2), -600000),
         {"addi R1, R0, 2112", "addiu R1, R1, 1048429", "xnorr R1, R2"}},
        {"xnori small", c.xnori(R(1), R(2), -2), {"xnori R1, R2, -2"}},
        {"andi same register",
         c.andi(R(3), R(3), 0x12345678),
         {"addi R100, R0, 1656", "addiu R100, R100, 74565", "andr R3, R100"}},
        {"smap",
         c.smap(R(1), R(2), 600000),
         {"addi R1, R0, 1984", "addiu R1, R1, 146", "st R1, 98", "st R2, 99"}},
        {"addi32", c.addi32(R(1), R(2), 5), {"addi R1, R2, 5", "addiu R1, R1, 0"}},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(texts(k.list), k.lines) << k.what;
        for (const auto& entry : k.list) {
            EXPECT_EQ(entry.line, 42) << k.what;
            // Only the entries of addi32 carry the flag. The row is recognised by its label, so
            // renaming the label breaks this check.
            EXPECT_EQ(entry.noOptimize, std::string(k.what) == "addi32") << k.what;
        }
    }
    // A single instruction carries an integer, a split pair address operands.
    EXPECT_FALSE(c.addi(R(1), R(2), 5)[0].instruction.trailingImmediates[0].holdsUnsigned());
    // The operand kind does not show in the text, so it is looked at separately here.
    const auto pair = c.addi(R(1), R(2), 524287);
    EXPECT_TRUE(pair[0].instruction.trailingImmediates[0].holdsUnsigned());
    EXPECT_TRUE(pair[1].instruction.trailingImmediates[0].holdsUnsigned());
    // Only the four commands split; any command fits in range.
    EXPECT_EQ(refusal([&] { c.alui(Assembler::ADDIU, R(1), R(2), Immediate(600000)); }),
              "calling unknown function 'addiu'");
    EXPECT_EQ(texts(c.alui(Assembler::ADDIU, R(1), R(2), Immediate(5))), Lines{"addiu R1, R2, 5"});
}

// Runs the emitted lists and compares the results, so it checks what the instructions compute and
// not how the constant was split.
TEST(AsmCommands, LargeConstantsComputeTheRightValue) {
    Builders b;
    auto& c = *b.cmds;
    const std::uint32_t s = 0xA5A5F00F;
    // Six of these constants need the split form, with both signs and both ends of the 32-bit
    // range among them; 3 and -5 fit a single immediate.
    for (const std::int32_t k : {0x12345678, -600000, 524287, -524288, 0x7FFFFFFF,
                                 std::numeric_limits<std::int32_t>::min(), 3, -5}) {
        // The expected values are computed on unsigned numbers, which wrap at 32 bits just as the
        // simulated registers do, so negative constants and overflowing sums need no special care.
        const auto u = static_cast<std::uint32_t>(k);
        const std::pair<std::function<AsmList(AsmRegister, AsmRegister)>, std::uint32_t> ops[] = {
            {[&](AsmRegister d, AsmRegister src) { return c.addi(d, src, k); }, s + u},
            {[&](AsmRegister d, AsmRegister src) { return c.andi(d, src, k); }, s & u},
            {[&](AsmRegister d, AsmRegister src) { return c.ori(d, src, k); }, s | u},
            {[&](AsmRegister d, AsmRegister src) { return c.xnori(d, src, k); }, ~(s ^ u)},
        };
        for (std::size_t op = 0; op < std::size(ops); ++op) {
            SCOPED_TRACE(::testing::Message() << "constant " << k << ", operation " << op);
            // Distinct registers, then destination and source the same.
            EXPECT_EQ(run(ops[op].first(R(1), R(2)), {{2, s}})[1], ops[op].second);
            // In place, the logical operations still need the old value of R2 when the constant is
            // complete. Building the constant in R2 would lose it, and the result would be wrong.
            const auto inPlace = run(ops[op].first(R(2), R(2)), {{2, s}});
            EXPECT_EQ(inPlace.at(2), ops[op].second);
        }
    }
    // Without a source of scratch registers the in-place form is refused.
    b.cmds->scratchRegister = nullptr;
    // A large constant needs the scratch register and is refused without a source for it; 5 in the
    // next check fits one instruction, so none is asked for. The wording of the refusal is left
    // open.
    EXPECT_NE(refusal([&] { c.ori(R(2), R(2), 0x12345678); }), "");
    EXPECT_EQ(texts(c.ori(R(2), R(2), 5)), Lines{"ori R2, R2, 5"});
}

// 3000000000 is over the signed maximum but still fits 32 bits, so its bit pattern is split as
// usual: 732421 * 4096 + 3584 = 3000000000.
TEST(AsmCommands, ValueConversionWarnsAndClamps) {
    Builders b;
    auto& c = *b.cmds;
    // Up to 2^32 a double is the unsigned pattern: no warning.
    EXPECT_EQ(texts(c.addi(R(1), r0, Value(3000000000.0))),
              (Lines{"addi R1, R0, 3584", "addiu R1, R1, 732421"}));
    EXPECT_TRUE(b.warnings.empty());
    // 5000000000 does not fit 32 bits and is clamped to 2147483647, or 0x7FFFFFFF, whose halves
    // are 0xFFF = 4095 and 0x7FFFF = 524287.
    EXPECT_EQ(texts(c.addi(R(1), r0, Value(5000000000.0))),
              (Lines{"addi R1, R0, 4095", "addiu R1, R1, 524287"}));
    // Negative values clamp to the other end, the smallest 32-bit integer.
    EXPECT_EQ(c.toInt32(Value(-3000000000.0)), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(text(c.oriu(R(1), R(2), Value(1e12))), "oriu R1, R2, 2147483647");
    // Each clamped value has left one warning, in the order of the calls; the value that merely
    // exceeded the signed range has left none.
    EXPECT_EQ(b.warnings, (Lines{"value 5e+09 is out of range for 32 bits",
                                 "value -3e+09 is out of range for 32 bits",
                                 "value 1e+12 is out of range for 32 bits"}));
    EXPECT_EQ(c.toInt32(Value(7)), 7);
    // The fraction is dropped, so 2.9 becomes 2.
    EXPECT_EQ(texts(c.andi(R(1), R(2), Value(2.9))), Lines{"andi R1, R2, 2"});
    EXPECT_THROW(c.toInt32(Value("x")), std::invalid_argument);
    b.cmds->warningCallback = nullptr;
    // Calling an empty std::function throws bad_function_call. Without a callback, an out-of-range
    // value therefore ends in an exception and not in a silent clamp.
    EXPECT_THROW(c.toInt32(Value(1e10)), std::bad_function_call);
}

// Takes the builders that return a single entry, one call or a few for each, and checks the text
// together with the line, the flag and the absent node.
TEST(AsmCommands, SingleInstructions) {
    Builders b;
    auto& c = *b.cmds;
    struct Case {
        Asm entry;
        std::string text;
    };
    // wwvfq prints the same word as wprf. lcnt adds 100 to its argument as an unsigned number, so
    // the largest integer gives 2147483747, whereas asmWtrigLSPlaceholder adds 64 and shows a
    // negative address for the same input.
    const Case cases[] = {
        {c.prf(R(1), R(2), 5), "prf R1, R2, 5"},
        {c.wprf(), "wprf"},
        {c.wwvfq(), "wprf"},
        {c.wwvf(), "wwvf"},
        {c.cwvf(0x1530000B), "cwvf 355467275"},
        {c.cwvfr(R(4)), "cwvfr R4"},
        {c.wtrig(R(1), R(2)), "wtrig R1, R2"},
        {c.wtrigi(3), "wtrigi 3"},
        {c.trap(), "trap"},
        {c.irpt(), "irpt"},
        {c.end(), "end"},
        {c.nop(), "nop"},
        {c.fb(7), "fb 7"},
        {c.brgz(R(2), "l", false), "brgz R2, l"},
        {c.asmZero(R(5)), "addi R5, R0, 0"},
        {c.asmOne(R(5)), "addi R5, R0, 1"},
        {c.addr(R(1), R(2)), "addr R1, R2"},
        {c.subr(R(1), R(2)), "subr R1, R2"},
        {c.andr(R(1), R(2)), "andr R1, R2"},
        {c.orr(R(1), R(2)), "orr R1, R2"},
        {c.xnorr(R(1), R(2)), "xnorr R1, R2"},
        {c.addiu(R(1), R(2), 0xFFFFFu), "addiu R1, R2, 1048575"},
        {c.andiu(R(1), R(2), -1), "andiu R1, R2, -1"},
        {c.xnoriu(R(1), R(2), Immediate("x")), "xnoriu R1, R2, x"},
        {c.ld(R(1), 34), "ld R1, 34"},
        {c.st(R(1), 0xFFFFFFFF), "st R1, 4294967295"},
        {c.luser(R(1), 7), "ld R1, 7"},
        {c.suser(R(1), 7), "st R1, 7"},
        {c.ldio(R(1), false), "ld R1, 32"},
        {c.ldio(R(1), true), "ld R1, 510"},
        {c.sdio(R(1), false), "st R1, 32"},
        {c.sdio(R(1), true), "st R1, 510"},
        {c.ltrig(R(1)), "ld R1, 34"},
        {c.strig(R(1)), "st R1, 34"},
        {c.sinttrig(R(1)), "st R1, 35"},
        {c.sid(R(1), false), "st R1, 33"},
        {c.sid(R(1), true), "st R1, 511"},
        {c.lcnt(R(1), 5), "ld R1, 105"},
        {c.lcnt(R(1), std::numeric_limits<std::int32_t>::max()), "ld R1, 2147483747"},
        {c.asmSyncQuensa(), "st R0, 110"},
        {c.asmWtrigLSPlaceholder(3), "st R0, 67"},
        {c.asmWtrigLSPlaceholder(std::numeric_limits<std::int32_t>::max()), "st R0, -2147483585"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(text(k.entry), k.text);
        EXPECT_EQ(k.entry.line, 42) << k.text;
        EXPECT_FALSE(k.entry.noOptimize) << k.text;
        EXPECT_EQ(k.entry.node, nullptr) << k.text;
    }
    // Addresses print alike whether they are held as signed or unsigned, so the kind of operand is
    // checked apart from the text.
    EXPECT_TRUE(c.ld(R(1), 34).instruction.trailingImmediates[0].holdsUnsigned());
    EXPECT_TRUE(c.asmSyncQuensa().instruction.trailingImmediates[0].holdsUnsigned());
    EXPECT_FALSE(c.asmWtrigLSPlaceholder(3).instruction.trailingImmediates[0].holdsUnsigned());
    // wtrig puts its first register into the third slot and its second into the source slot.
    EXPECT_EQ(c.wtrig(R(1), R(2)).instruction.third, R(1));
    EXPECT_EQ(c.wtrig(R(1), R(2)).instruction.source, R(2));

    EXPECT_TRUE(c.brnz(R(2), "l", true).noOptimize);
    EXPECT_EQ(text(c.brnz(R(2), "l", true)), "brnz R2, l");
    const Asm label = c.asmLabel("lbl");
    EXPECT_EQ(text(label), "lbl:");
    EXPECT_EQ(label.line, 0);
    EXPECT_FALSE(label.noOptimize);
    const Asm error = c.asmMessage("oops", true);
    EXPECT_EQ(text(error), "err oops");
    EXPECT_EQ(error.line, 42);
    EXPECT_TRUE(error.noOptimize);
    EXPECT_EQ(c.asmMessage("hi", false).instruction.command, Assembler::MSG);

    // Drawing an id uses it up, so the next entry gets the one after it.
    const auto ids = Asm::createUniqueID(false);
    EXPECT_EQ(c.nop().id, ids + 1);
    EXPECT_EQ(c.nop().id, ids + 2);
}

// Each call passes one unset register, and the message has to name the builder that was called.
// The expected names keep the builders' own spelling: the arithmetic and logical forms are in
// lower case, the others in upper case, and sid reports itself as SDI.
TEST(AsmCommands, InvalidRegistersAreRefusedBeforeAnythingIsBuilt) {
    Builders b(AwgDeviceType::baltor);
    auto& c = *b.cmds;
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { c.prf(none, R(1), 0); }, "PRF"},
        {[&] { c.prf(R(1), none, 0); }, "PRF"},
        {[&] { c.wtrig(R(1), none); }, "WTRIG"},
        {[&] { c.brnz(none, "l", false); }, "BRNZ"},
        {[&] { c.brgz(none, "l", false); }, "BRGZ"},
        {[&] { c.brz(none, "l", false); }, "BRZ"},
        {[&] { c.wvf(none, r0, 0); }, "WVF"},
        {[&] { c.wvfi(none, r0, 0); }, "WVFI"},
        {[&] { c.ssl(none); }, "SSL"},
        {[&] { c.ssr(none); }, "SSR"},
        {[&] { c.ldiotrig(none); }, "LDIOTRIG"},
        {[&] { c.andr(none, R(1)); }, "andr"},
        {[&] { c.addr(R(1), none); }, "addr"},
        {[&] { c.xnorr(none, R(1)); }, "xnorr"},
        {[&] { c.addiu(none, R(1), 0); }, "addiu"},
        {[&] { c.oriu(R(1), none, 0); }, "oriu"},
        {[&] { c.addi(none, R(1), 0); }, "addi"},
        {[&] { c.xnori(R(1), none, 0x12345678); }, "xnori"},
        {[&] { c.addi32(none, R(1), 0); }, "addi32"},
        {[&] { c.ld(none, 0); }, "LD"},
        {[&] { c.st(none, 0); }, "ST"},
        {[&] { c.luser(none, 0); }, "LUSER"},
        {[&] { c.suser(none, 0); }, "SUSER"},
        {[&] { c.ldio(none, false); }, "LDIO"},
        {[&] { c.sdio(none, true); }, "SDIO"},
        {[&] { c.ltrig(none); }, "LTRIG"},
        {[&] { c.strig(none); }, "STRIG"},
        {[&] { c.sinttrig(none); }, "SINTTRIG"},
        {[&] { c.sid(none, false); }, "SDI"},
        {[&] { c.lcnt(none, 1); }, "LCNT"},
        {[&] { c.smap(R(1), none, 1); }, "SMAP"},
        {[&] { c.syncBaltor(none, R(2), true); }, "addi"},
        {[&] { c.syncBaltor(R(1), none, false); }, "addi"},
    };
    for (const auto& [call, name] : cases) {
        // This draw and the one after the call each use up one id. Their difference minus 1 is
        // therefore the number of entries made by the refused call.
        const auto before = Asm::createUniqueID(false);
        EXPECT_EQ(refusal(call), std::string(name) + " command without valid register");
        // Nothing was numbered, except the first constant load of a sync
        // sequence, which is built (and dropped) before the second register
        // is looked at.
        const auto numbered = Asm::createUniqueID(false) - before - 1;
        // Two is the addi and addiu pair that loads 0x400000 into R2 before the unset first
        // register of syncBaltor is reached. In the other sync case the unset register comes
        // first, and nothing is numbered.
        EXPECT_TRUE(numbered == 0 || (std::string(name) == "addi" && numbered == 2)) << name;
    }
}

// 0 has no bit set, and 3 and 6 have two, so they count as no single kind; 1, 4 and 512 are single
// bits outside the Quensa set. The second list holds the seven single kinds that are in the set.
TEST(AsmCommandsImpl, VariantChoice) {
    for (const auto kind : {0u, 1u, 3u, 4u, 6u, 512u}) {
        EXPECT_FALSE(
            AsmCommandsImpl::getInstance(static_cast<AwgDeviceType>(kind))->isCWVFRSupported())
            << kind;
    }
    for (const auto kind : {2u, 8u, 16u, 32u, 64u, 128u, 256u}) {
        EXPECT_TRUE(
            AsmCommandsImpl::getInstance(static_cast<AwgDeviceType>(kind))->isCWVFRSupported())
            << kind;
    }
}

// Builds each operation with both variants from the same arguments, so a row shows side by side
// how the two forms differ. The variants are used without AsmCommands, so any check it makes on
// its own does not come into play here.
TEST(AsmCommandsImpl, EncoderTables) {
    const AsmCommandsImplBaltor baltor;
    const AsmCommandsImplQuensa quensa;
    struct Case {
        const char* what;
        // The builder takes the base class, which lets one lambda serve both variants.
        std::function<Asm(const AsmCommandsImpl&)> build;
        std::string baltor;  // text, or "!" and the refusal text
        std::string quensa;
    };
    // The rows with r0 and with another register belong together: they show where r0 changes the
    // opcode, as with wvf and brz on Quensa, and where it decides between a result and a refusal,
    // as with wvfi on Baltor.
    const Case cases[] = {
        {"wwvfq", [](auto& e) { return e.wwvfq(9); }, "!WWVFQ is not a valid opcode", "wprf"},
        {"wprf", [](auto& e) { return e.wprf(9); }, "wprf", ""},
        {"wvf r0", [](auto& e) { return e.wvf(R(1), r0, 5, 9); }, "wvf R1, R0, 5", "wvfe R1, 5"},
        {"wvf reg", [](auto& e) { return e.wvf(R(1), R(2), 5, 9); }, "wvf R1, R2, 5",
         "wvf R1, R2, 5"},
        {"wvfi r0", [](auto& e) { return e.wvfi(R(1), r0, 5, 9); }, "wvfi R1, R0, 5",
         "!WVFI is not a valid opcode"},
        {"wvfi reg", [](auto& e) { return e.wvfi(R(1), R(2), 5, 9); },
         "!WVFI command without valid register", "!WVFI is not a valid opcode"},
        {"wvfi empty", [](auto& e) { return e.wvfi(R(1), none, 5, 9); },
         "!WVFI command without valid register", "!WVFI is not a valid opcode"},
        {"wvfs hold", [](auto& e) { return e.wvfs(Assembler::dummyHold, R(4), 7, 9); },
         "!WVFS is not a valid opcode", "wvfs 1, R4, 7"},
        {"wvfs zero", [](auto& e) { return e.wvfs(Assembler::dummyZero, R(4), 7, 9); },
         "!WVFS is not a valid opcode", "wvfs 0, R4, 7"},
        {"wvft", [](auto& e) { return e.wvft(R(4), 7, 9); }, "!WVFT is not a valid opcode",
         "wvfet R4, 7"},
        {"brz r0", [](auto& e) { return e.brz(r0, "l", false, 9); }, "brz R0, l", "jmp l"},
        {"brz reg", [](auto& e) { return e.brz(R(2), "l", false, 9); }, "brz R2, l", "brz R2, l"},
        {"ssl", [](auto& e) { return e.ssl(R(3), 9); }, "ssl R3, R3", "ssl R3, R0"},
        {"ssr", [](auto& e) { return e.ssr(R(3), 9); }, "ssr R3, R3", "ssr R3, R0"},
        {"ldiotrig", [](auto& e) { return e.ldiotrig(R(1), 9); }, "ld R1, 96", "ld R1, 104"},
    };
    for (const auto& k : cases) {
        for (const auto& variant :
             {std::pair<const AsmCommandsImpl*, std::string>{&baltor, k.baltor},
              std::pair<const AsmCommandsImpl*, std::string>{&quensa, k.quensa}}) {
            // Named copies: a lambda may not capture structured bindings on
            // every compiler.
            const AsmCommandsImpl* const encoder = variant.first;
            const std::string& expected = variant.second;
            SCOPED_TRACE(std::string(k.what) + (encoder == &baltor ? " baltor" : " quensa"));
            // An empty expected text is valid and stands for an entry that prints nothing, so it
            // is ruled out before the first character is read.
            if (!expected.empty() && expected[0] == '!') {
                EXPECT_EQ(refusal([&] { k.build(*encoder); }), expected.substr(1));
                // A refused build returns no entry, so the checks below do not apply.
                continue;
            }
            const Asm entry = k.build(*encoder);
            EXPECT_EQ(text(entry), expected);
            EXPECT_EQ(entry.line, 9);
            EXPECT_EQ(entry.node, nullptr);
            EXPECT_FALSE(entry.noOptimize);
        }
    }
    // Slots behind the text.
    EXPECT_EQ(quensa.wvf(R(1), r0, 5, 9).instruction.source, R(1));
    EXPECT_EQ(baltor.wvf(R(1), r0, 5, 9).instruction.third, R(1));
    EXPECT_EQ(baltor.wvf(R(1), r0, 5, 9).instruction.source, r0);
    EXPECT_EQ(quensa.wprf(9).instruction.command, Assembler::NONE);
    EXPECT_FALSE(quensa.ldiotrig(R(1), 9).instruction.trailingImmediates[0].holdsUnsigned());
    const Asm jump = quensa.brz(r0, "l", true, 9);
    EXPECT_EQ(jump.instruction.command, Assembler::JMP);
    // The jump does not keep r0 as an operand; its source slot is unset, not register 0.
    EXPECT_FALSE(jump.instruction.source.isValid());
    EXPECT_TRUE(jump.noOptimize);
    EXPECT_TRUE(baltor.brz(r0, "l", true, 9).noOptimize);
}

// vardel_sg gets the Quensa variant and fendral the Baltor one, so the two objects cover both
// encoders through AsmCommands.
TEST(AsmCommands, ForwardingToTheEncoder) {
    Builders q(AwgDeviceType::vardel_sg);
    Builders b(AwgDeviceType::fendral);
    // An unset register and a negative one such as R(-7) are both accepted here and come out as
    // R0, whereas most builders refuse an unset register.
    EXPECT_EQ(text(q.cmds->wvfs(Assembler::dummyHold, none, 9)), "wvfs 1, R0, 9");
    EXPECT_EQ(text(q.cmds->wvfs(Assembler::dummyZero, R(-7), 9)), "wvfs 0, R0, 9");
    EXPECT_EQ(text(q.cmds->wvfs(Assembler::dummyZero, R(3), 9)), "wvfs 0, R3, 9");
    // The cast makes a kind that is neither zero nor hold. The refusal has to happen before the
    // encoder is reached, since the encoder would write any kind other than dummyZero as 1.
    EXPECT_EQ(refusal([&] { q.cmds->wvfs(static_cast<Assembler::PlayDummyType>(2), R(3), 9); }),
              "value 2 is out of range for 1 bits");
    EXPECT_EQ(refusal([&] { b.cmds->wvfs(Assembler::dummyZero, R(3), 9); }),
              "WVFS is not a valid opcode");
    const Asm jump = q.cmds->br("l", true);
    EXPECT_EQ(text(jump), "jmp l");
    EXPECT_TRUE(jump.noOptimize);
    EXPECT_EQ(jump.line, 42);
    // br gives the same forms as brz on r0: a jump on the Quensa side and a branch on R0 on the
    // Baltor side.
    EXPECT_EQ(text(b.cmds->br("l", false)), "brz R0, l");
    EXPECT_EQ(text(b.cmds->ldiotrig(R(2))), "ld R2, 96");
    EXPECT_EQ(text(q.cmds->wvft(R(2), 4)), "wvfet R2, 4");
    EXPECT_EQ(refusal([&] { b.cmds->wvft(R(2), 4); }), "WVFT is not a valid opcode");
    // Both targets build the shared word themselves.
    EXPECT_EQ(text(b.cmds->wwvfq()), "wprf");
    // This differs from the encoder's own wprf, which gives an empty entry on Quensa, and from its
    // wwvfq, which is refused on Baltor.
    EXPECT_EQ(text(q.cmds->wprf()), "wprf");
    EXPECT_EQ(b.cmds->lineNr, 42);
    // Neither a waveform table nor a warning callback is needed to construct the builder, and
    // lineNr starts at 0.
    EXPECT_EQ(AsmCommands(AWGCompilerConfig{}, nullptr, nullptr).lineNr, 0);
}

// Both constants have 12 zero bits at the bottom, so each load is an addi of 0 followed by an
// addiu: 1024 << 12 is 0x400000 and 2048 << 12 is 0x800000. The two sequences differ in the
// address, 68 or 69, and in whether the 1 is stored before or after the first wtrig.
TEST(AsmCommands, Synchronisation) {
    Builders b(AwgDeviceType::baltor);
    const auto first = b.cmds->syncBaltor(R(1), R(2), true);
    EXPECT_EQ(texts(first), (Lines{"addi R2, R0, 0", "addiu R2, R2, 1024", "addi R1, R0, 1",
                                   "st R1, 68", "addi R1, R0, 0", "addiu R1, R1, 2048",
                                   "wtrig R1, R1", "st R0, 68", "wtrig R2, R2", "st R0, 68"}));
    const auto other = b.cmds->syncBaltor(R(1), R(2), false);
    EXPECT_EQ(texts(other),
              (Lines{"addi R2, R0, 0", "addiu R2, R2, 1024", "addi R1, R0, 0", "addiu R1, R1, 2048",
                     "wtrig R1, R1", "addi R1, R0, 1", "st R1, 69", "wtrig R2, R2", "st R0, 69"}));
    // These entries come from suser, which holds the address as unsigned; the stores of
    // unsyncBaltor below print the same but hold it as signed.
    EXPECT_TRUE(first[3].instruction.trailingImmediates[0].holdsUnsigned());
    EXPECT_TRUE(other[8].instruction.trailingImmediates[0].holdsUnsigned());

    const auto unsync = b.cmds->unsyncBaltor();
    EXPECT_EQ(texts(unsync), (Lines{"st R0, 68", "st R0, 69"}));
    EXPECT_FALSE(unsync[0].instruction.trailingImmediates[0].holdsUnsigned());
    for (const auto& entry : unsync) {
        EXPECT_EQ(entry.line, 42);
    }
}

// Two devices are configured, so the list of waveform names in each node must have two slots,
// whether or not a waveform was passed.
TEST(AsmCommandsPlay, Placeholders) {
    Builders b(AwgDeviceType::quensa, 2);
    auto& c = *b.cmds;
    const auto w = b.wave("w", 1);
    struct Case {
        Asm entry;
        Node::NodeType type;
    };
    // The checks after the loop pick rows by position, so a new row belongs at the end, or the
    // indices have to be adjusted.
    const Case cases[] = {
        {c.asmLoadPlaceholder(), Node::NodeType::load},
        {c.asmBranchNode(), Node::NodeType::branch},
        {c.asmLoopNode(), Node::NodeType::loop},
        {c.asmSetVarPlaceholder(R(4)), Node::NodeType::setvar},
        {c.asmRate(-1), Node::NodeType::rate},
        {c.asmSetPrecompFlags(3), Node::NodeType::setprecomp},
        {c.asmLockPlaceholder(w, 1), Node::NodeType::lock},
        {c.asmUnlockPlaceholder(w, 0), Node::NodeType::unlock},
        {c.asmSyncPlaceholderBaltor(), Node::NodeType::sync_baltor},
        {c.asmPrefetch(nullptr, 5, 7, 32), Node::NodeType::plainload},
        {c.asmPlay({}, 0, false, false, false, 0, 0, false, none, 0, none, 0),
         Node::NodeType::play},
        {c.asmTable(3, nullptr, 0, false, false, 0, 0, false, none, 0), Node::NodeType::table},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(Node::type2str(k.type));
        EXPECT_EQ(k.entry.instruction.command, Assembler::NONE);
        // Comparing with a default Assembler shows that no operand slot was filled either, not
        // just that the opcode is NONE.
        EXPECT_TRUE(k.entry.instruction == Assembler());
        EXPECT_EQ(k.entry.line, 42);
        EXPECT_FALSE(k.entry.noOptimize);
        ASSERT_NE(k.entry.node, nullptr);
        EXPECT_EQ(k.entry.node->type, k.type);
        // The node must carry the id of the very entry that holds it, since the id ties the two
        // together.
        EXPECT_EQ(k.entry.node->asmId, k.entry.id);
        EXPECT_EQ(k.entry.node->wavesPerDev.size(), 2u);
    }
    EXPECT_EQ(cases[3].entry.node->indexOffsetReg, R(4));
    EXPECT_EQ(cases[4].entry.node->globalRate, -1);
    EXPECT_EQ(cases[5].entry.node->defaultPrecompFlags, 3u);
    const Node& lock = *cases[6].entry.node;
    EXPECT_EQ(lock.deviceIndex, 1);
    EXPECT_EQ(lock.wavesPerDev[1], "w");
    EXPECT_FALSE(lock.wavesPerDev[0].has_value());
    const Node& prefetch = *cases[9].entry.node;
    // This row passed device 5, which does not exist here, but without a waveform the device is
    // neither checked nor stored.
    EXPECT_EQ(prefetch.deviceIndex, -1);
    EXPECT_EQ(prefetch.indexOffsetReg, R(7));
    EXPECT_EQ(prefetch.length, 32);
    EXPECT_EQ(cases[11].entry.node->tableIndex, 3);

    // The lock and unlock rows above have already used w without setting its flag; the prefetch
    // below is what sets it.
    EXPECT_FALSE(w->load);
    const auto load = c.asmPrefetch(w, 1, -1, 16);
    EXPECT_TRUE(w->load);
    EXPECT_EQ(load.node->wavesPerDev[1], "w");
    EXPECT_EQ(load.node->deviceIndex, 1);
    // A register number of -1 means no index register.
    EXPECT_FALSE(load.node->indexOffsetReg.isValid());
}

// Covers a missing waveform, devices out of range at both ends, and a waveform the table does not
// know.
TEST(AsmCommandsPlay, DevicesAndWaveformsAreChecked) {
    Builders b(AwgDeviceType::quensa, 2);
    auto& c = *b.cmds;
    const auto w = b.wave("w", 1);
    // A copy of w under another name that is never entered in the table, so asmPlay's lookup by
    // name finds nothing.
    const auto stranger = std::make_shared<WaveformFront>(*w);
    stranger->name = "not in the table";
    // The device limit has two sources. The other builders report the 2 configured devices, while
    // asmPlay counts the waveforms it was given, so {w} with device 1 is refused with a limit of
    // 1.
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { c.asmLockPlaceholder(nullptr, 0); },
         "it's just possible to lock variables of type wave"},
        {[&] { c.asmUnlockPlaceholder(nullptr, 0); },
         "it's just possible to unlock variables of type wave"},
        {[&] { c.asmLockPlaceholder(w, 2); }, "invalid device nr 2, just 2 devices activated"},
        {[&] { c.asmUnlockPlaceholder(w, -1); }, "invalid device nr -1, just 2 devices activated"},
        {[&] { c.asmPrefetch(w, 7, 1, 1); }, "invalid device nr 7, just 2 devices activated"},
        {[&] { c.asmTable(0, w, 2, false, false, 0, 0, false, none, 0); },
         "invalid device nr 2, just 2 devices activated"},
        {[&] {
             c.asmPlay({w, nullptr}, 2, false, false, false, 0, 0, false, none, 0, none, 0);
         },
         "invalid device nr 2, just 2 devices activated"},
        {[&] { c.asmPlay({w}, 1, false, false, false, 0, 0, false, none, 0, none, 0); },
         "invalid device nr 1, just 1 devices activated"},
        {[&] { c.asmPlay({stranger}, 0, false, false, false, 0, 0, false, none, 0, none, 0); },
         "no waveform with the name 'not in the table' found"},
    };
    for (const auto& [call, message] : cases) {
        const auto before = Asm::createUniqueID(false);
        EXPECT_EQ(refusal(call), message);
        EXPECT_EQ(Asm::createUniqueID(false), before + 1) << message;  // nothing numbered
    }
    EXPECT_FALSE(w->load);  // no refused builder touched the waveform
}

// Uses one target with marker support and one without, to show that the channel mask is the same
// on both while the marker bits appear on Quensa alone.
TEST(AsmCommandsPlay, PlayConfiguration) {
    Builders q(AwgDeviceType::quensa, 2);
    Builders b(AwgDeviceType::baltor, 2);
    const auto play = [](Builders& k, std::vector<std::shared_ptr<WaveformFront>> waves,
                         std::int32_t device, bool onSecond) {
        // The settings that are numbers all differ from one another, so two arguments that were
        // swapped on their way into the node would show.
        return k.cmds->asmPlay(waves, device, onSecond, true, false, 3, 5, true, R(8), 64, R(9), 2);
    };
    {  // no waveform: a dummy play without channels
        const auto entry = play(q, {}, 1, false);
        const Node& node = *entry.node;
        // With an empty list the device argument of 1 is not stored, and the node keeps the slots
        // it was made with, one for each of the two devices.
        EXPECT_EQ(node.deviceIndex, -1);
        EXPECT_EQ(node.wavesPerDev, (std::vector<std::optional<std::string>>(2)));
        EXPECT_EQ(node.config.channelMask, 0u);
        EXPECT_EQ(node.config.markerBits, 0u);
        EXPECT_TRUE(node.config.dummy);
        EXPECT_EQ(node.indexOffsetReg, R(8));
        EXPECT_EQ(node.length, 64);
        EXPECT_EQ(node.lengthReg, R(9));
        EXPECT_EQ(node.config.rate, 3);
        EXPECT_EQ(node.config.suppress, 5u);
        EXPECT_TRUE(node.config.is4Channel);
        EXPECT_TRUE(node.config.now);
        EXPECT_EQ(node.config.trigger, 2u);
    }
    struct Case {
        const char* what;
        std::uint16_t channels;
        std::vector<std::uint8_t> markers;
        bool onSecond;
        std::uint32_t mask, quensaMarkers;
    };
    // Marker 2 gives 3, because its upper bit also sets the lower one, and marker 3 on the second
    // output moves from 3 to 12. {1, 2} gives 1 + (3 << 2) = 13 and {0, 1} gives 4; both are at
    // least 4 and so are not moved. With 31 channels only the first 16 fit, which gives sixteen
    // pairs of 01, or 0x55555555.
    const Case cases[] = {
        {"one channel on second", 1, {1}, true, 2, 4},
        {"one channel", 1, {1}, false, 1, 1},
        {"marker bit 2", 1, {2}, false, 1, 3},
        {"marker bits 3 on second", 1, {3}, true, 2, 12},
        {"two channels", 2, {1, 2}, false, 3, 13},
        {"two channels on second", 2, {1, 2}, true, 3, 13},
        {"two channels, first unmarked, on second", 2, {0, 1}, true, 3, 4},
        {"31 channels", 31, std::vector<std::uint8_t>(31, 1), false, 0x7FFFFFFF, 0x55555555},
    };
    int n = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The two tables live through the whole loop, so each row enters its waveform under a name
        // of its own.
        const std::string name = "w" + std::to_string(n++);
        for (Builders* builders : {&q, &b}) {
            const auto w = builders->wave(name, k.channels, k.markers);
            // The waveform is in slot 1 behind a null one, so using the wrong slot would give a
            // dummy play.
            const auto entry = play(*builders, {nullptr, w}, 1, k.onSecond);
            const Node& node = *entry.node;
            EXPECT_EQ(node.deviceIndex, 1);
            EXPECT_EQ(node.wavesPerDev[1], name);
            EXPECT_FALSE(node.wavesPerDev[0].has_value());
            EXPECT_EQ(node.config.channelMask, k.mask);
            EXPECT_EQ(node.config.markerBits, builders == &q ? k.quensaMarkers : 0u);
            EXPECT_FALSE(node.config.dummy);
            EXPECT_TRUE(w->load);
            // The waveform has no index yet, so the play has also written the word into it.
            EXPECT_EQ(static_cast<std::uint32_t>(w->playConfig), node.config.encodeCwvf(-1));
        }
    }
    // More channels than the mask holds are refused.
    const auto wide = q.wave("wide", 32);
    EXPECT_EQ(refusal([&] { play(q, {wide}, 0, false); }),
              "play expects at most 31 channels, 32 given");
    const auto wider = q.wave("wider", 40, std::vector<std::uint8_t>(40, 3));
    EXPECT_NE(
        refusal([&] { q.cmds->genPlayConfig(wider, false, false, false, false, 0, 0, false, 0); }),
        "");

    // The play word is written only while the waveform has no index.
    const auto w = q.wave("indexed", 1);
    play(q, {w}, 0, false);
    const auto word = w->playConfig;
    w->waveIndex = 4;
    // This play differs from the first in the output and in hold, so its word would differ too.
    // That the old word is still there shows it was not written.
    q.cmds->asmPlay({w}, 0, true, false, true, 0, 0, false, none, 0, none, 0);
    EXPECT_EQ(w->playConfig, word);
    w->waveIndex = -1;
    // The same play again, now without an index, replaces the word.
    q.cmds->asmPlay({w}, 0, true, false, true, 0, 0, false, none, 0, none, 0);
    EXPECT_NE(w->playConfig, word);
    // A negative device plays nothing.
    const auto dummy = q.cmds->asmPlay({w}, -1, false, false, false, 0, 0, false, none, 0, none, 0);
    // The waveform's name is still recorded in the node, although the negative device makes the
    // play a dummy.
    EXPECT_TRUE(dummy.node->config.dummy);
    EXPECT_EQ(dummy.node->deviceIndex, -1);
    EXPECT_EQ(dummy.node->wavesPerDev[0], "indexed");
}

TEST(AsmCommandsPlay, GenPlayConfigAndTable) {
    Builders q(AwgDeviceType::quensa, 1);
    const auto w = q.wave("w", 2, {1, 2});
    // Without a waveform the dummy argument decides, so the same call with false further down
    // gives a configuration that is not a dummy.
    const auto noWave = q.cmds->genPlayConfig(nullptr, true, true, true, true, -1, 7, true, 3);
    EXPECT_TRUE(noWave.dummy);
    EXPECT_EQ(noWave.channelMask, 0u);
    EXPECT_TRUE(noWave.hold);
    EXPECT_EQ(noWave.rate, -1);
    EXPECT_EQ(noWave.precompFlags, 0u);
    EXPECT_FALSE(q.cmds->genPlayConfig(nullptr, true, false, true, true, -1, 7, true, 3).dummy);
    // Here dummy is passed as true, but the waveform overrides it.
    const auto withWave = q.cmds->genPlayConfig(w, false, true, false, false, 2, 0, false, 1);
    EXPECT_FALSE(withWave.dummy);
    EXPECT_EQ(withWave.channelMask, 3u);
    EXPECT_EQ(withWave.markerBits, 13u);
    EXPECT_EQ(withWave.trigger, 1u);
    // Building a configuration does not mark the waveform for loading; that is left to the
    // builders that make an entry, such as asmTable below.
    EXPECT_FALSE(w->load);

    const auto table = q.cmds->asmTable(5, w, 0, false, true, 2, 9, true, R(3), 128);
    const Node& node = *table.node;
    EXPECT_EQ(node.tableIndex, 5);
    EXPECT_EQ(node.deviceIndex, 0);
    EXPECT_EQ(node.wavesPerDev[0], "w");
    EXPECT_TRUE(w->load);
    EXPECT_EQ(node.config.channelMask, 3u);
    EXPECT_EQ(node.config.markerBits, 13u);
    EXPECT_EQ(node.config.rate, 2);
    EXPECT_EQ(node.config.suppress, 9u);
    EXPECT_TRUE(node.config.is4Channel);
    EXPECT_TRUE(node.config.now);
    // asmTable takes no trigger, hold or dummy argument, so these three must keep the values of a
    // new PlayConfig.
    EXPECT_EQ(node.config.trigger, 0u);
    EXPECT_FALSE(node.config.hold);
    EXPECT_FALSE(node.config.dummy);
    EXPECT_EQ(node.indexOffsetReg, R(3));
    EXPECT_EQ(node.length, 128);
}

}  // namespace
}  // namespace tarvek
