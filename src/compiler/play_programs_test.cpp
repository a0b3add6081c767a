// Programs that play waveforms, through parsing and the language's
// evaluation with the real built-ins: the play tree and the waveforms that
// lowering hands to the back end, and the messages at their lines.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asm/node.hpp"
#include "compilation/compiler_exception.hpp"
#include "compilation/compiler_message.hpp"
#include "compiler/compiler.hpp"
#include "compiler/compiler_test_support.hpp"
#include "device/device_constants.hpp"
#include "waveform/table/wavetable_front.hpp"

namespace tarvek {
namespace {

using namespace tarvek::testing;

// One compilation of a program with the language's lowering; what lowering
// handed on is kept for inspection.
struct PlayProgram {
    // The lowering lambda captures this and writes program and tree through it, so a PlayProgram
    // has to stay where it was built: a copy or a moved object would hold a compiler that still
    // fills the old one.
    explicit PlayProgram(AwgDeviceType kind)
        : config(configFor(kind)),
          constants(getDeviceConstants(kind)),
          front(std::make_shared<WavetableFront>(constants, Address32(config.memoryOffset), 0, "")),
          compiler(config, constants, front, [this](const LoweringRequest& request) {
              LoweredProgram lowered = lowerProgram(request);
              // Without a result both program and tree keep their earlier state, which for a first
              // compile is an empty list and a null tree.
              if (lowered.result) {
                  program = loweredRecords(request, lowered);
                  tree = lowered.result->node;
              }
              return lowered;
          }) {}

    // The exception text, or "" when the program compiled.
    std::string compile(const std::string& text) {
        // Only a CompilerException becomes text; anything else leaves compile and fails the test.
        // The tests below drop the returned text and judge by the collected messages instead.
        try {
            compiler.compile(text);
        } catch (const CompilerException& e) {
            return e.what();
        }
        return "";
    }
    std::string report() const { return compileReport(compiler.getCompileMessages()); }
    std::string loweringReport() const { return report(); }
    // The play nodes of the tree, in order.
    std::vector<const Node*> plays() const {
        // The pointers lead into the nodes that tree owns, so they are good only while this
        // PlayProgram lives and has not compiled again.
        std::vector<const Node*> found;
        Node::walk(tree, [&](const Node& node) {
            if (node.type == Node::NodeType::play) {
                found.push_back(&node);
            }
        });
        return found;
    }
    // The node holds only a waveform name, which is looked up in the front's table. A node that
    // names no waveform at the current device index gives null, so check the result before reading
    // samples.
    std::shared_ptr<WaveformFront> played(const Node& node) const {
        const auto name = node.waveAtCurrentDeviceIndex();
        return name ? front->getWaveformByName(*name) : nullptr;
    }

    // The declaration order matters, because members are initialized in it: the front is built
    // from constants and config, and the compiler from all three.
    AWGCompilerConfig config;
    DeviceConstants constants;
    std::shared_ptr<WavetableFront> front;
    Compiler compiler;
    AsmList program;
    std::shared_ptr<Node> tree;
};

// Each row is tried on every device kind: the kinds it lists must compile without a message and
// give one node, and the others must refuse the call and play nothing.
TEST(PlayPrograms, EveryPlayBuiltinRunsOnEveryKindItsMaskAllows) {
    struct Builtin {
        const char* call;
        std::vector<AwgDeviceType> kinds;
    };
    const auto all = kAllKinds;
    // vardel_qa is left out because it refuses these calls; the first case of MessagesAtTheirLines
    // checks the wording of that refusal.
    std::vector<AwgDeviceType> allButKelore;
    for (const auto kind : kAllKinds) {
        if (kind != AwgDeviceType::vardel_qa) {
            allButKelore.push_back(kind);
        }
    }
    const std::vector<AwgDeviceType> oldest = {AwgDeviceType::baltor, AwgDeviceType::fendral};
    const std::vector<AwgDeviceType> signalGenerators = {
        AwgDeviceType::quensa,   AwgDeviceType::vardel_sg, AwgDeviceType::vardel_qc_sg,
        AwgDeviceType::vardel_li, AwgDeviceType::palmevo,  AwgDeviceType::duvrik};
    // A row may hold statements before its call, as the playHold row does to pass a variable. The
    // empty list of prefetchIndexed means that no kind accepts it, so only the refusal loop runs
    // for that row.
    const Builtin builtins[] = {
        {"playWave(a);", allButKelore},
        {"playWave(1, a, 2, b, 3);", allButKelore},
        {"assignWaveIndex(a, b, 3, \"named\");", allButKelore},
        {"playWaveNow(a);", oldest},
        {"playWaveIndexed(a, 0, 48);", oldest},
        {"playWaveIndexedNow(a, b, 48, 48);", oldest},
        {"playAuxWave(a, b);", oldest},
        {"playAuxWaveIndexed(a, 0, 96, 8);", oldest},
        {"playWaveDigTrigger(1, a, b);", {AwgDeviceType::quensa}},
        {"prefetch(a);", {AwgDeviceType::quensa}},
        {"playZero(96);", all},
        {"var n = 96;\nplayHold(n);", signalGenerators},
        {"prefetchIndexed(a);", {}},
    };
    for (const Builtin& builtin : builtins) {
        // Outside its mask the built-in is refused by name, with nothing played.
        for (const AwgDeviceType kind : kAllKinds) {
            if (std::find(builtin.kinds.begin(), builtin.kinds.end(), kind) != builtin.kinds.end()) {
                continue;
            }
            SCOPED_TRACE(std::string(builtin.call) + " refused on kind " +
                         std::to_string(static_cast<int>(kind)));
            PlayProgram p(kind);
            p.compile(std::string("wave a = ones(192);\nwave b = zeros(192);\n") + builtin.call);
            // The text up to the first parenthesis can still hold earlier statements, so only what
            // follows its last line break is the name: "var n = 96;\nplayHold(n);" is cut to "var
            // n = 96;\nplayHold" and then to "playHold". Without a line break rfind gives npos,
            // and adding 1 wraps to 0, which keeps the whole text.
            const std::string called(builtin.call, std::strcspn(builtin.call, "("));
            const std::string name = called.substr(called.rfind('\n') + 1);
            // In FIFO play mode the FIFO refusal comes first.
            const std::string report = p.loweringReport();
            // Both quotes belong to the searched text, so a message about playWaveNow can't pass
            // for one about playWave.
            const std::string refused = "function '" + name + "' ";
            EXPECT_TRUE(report.find(refused + "not supported on ") != std::string::npos ||
                        report.find(refused + "is deprecated as not compatible with AWG FIFO") !=
                            std::string::npos)
                << report;
            EXPECT_TRUE(p.plays().empty());
        }
        for (const AwgDeviceType kind : builtin.kinds) {
            SCOPED_TRACE(std::string(builtin.call) + " on kind " +
                         std::to_string(static_cast<int>(kind)));
            PlayProgram p(kind);
            p.compile(std::string("wave a = ones(192);\nwave b = zeros(192);\n") + builtin.call);
            EXPECT_EQ(p.loweringReport(), "");
            // Counts the nodes of any type but setvar, since not every built-in here need give a
            // play node. The two wave definitions must add none, and a call on two channels, such
            // as playWave(1, a, 2, b, 3), must still make a single node.
            std::size_t placeholders = 0;
            Node::walk(p.tree, [&](const Node& node) {
                placeholders += node.type == Node::NodeType::setvar ? 0 : 1;
            });
            EXPECT_EQ(placeholders, 1u);
        }
    }
}

TEST(PlayPrograms, MessagesAtTheirLines) {
    struct Case {
        AwgDeviceType kind;
        const char* program;
        const char* report;  // without the back end's refusal of playback
    };
    const AwgDeviceType dorvka = AwgDeviceType::baltor;
    const AwgDeviceType tavik = AwgDeviceType::quensa;
    // The string "stereo" names a waveform that the loop below puts into the front before
    // compiling; it is no text for the program itself.
    const char* const waves = "wave a = ones(64);\nwave s = \"stereo\";\n";
    // Wave a has 64 samples: offset 60 with length 8 ends at 68 and is too long, while offset 72
    // already lies past the end. Lengths round up to a multiple of 16, so 40 becomes 48. The
    // limits of playZero are exclusive, so 131072 itself is refused; 2147483633 is one above
    // 2147483632, the largest multiple of 16 that a signed 32-bit integer holds. In playAuxWave(a,
    // s, a, a) the stereo wave takes two channels, which makes 1 + 2 + 1 + 1 = 5, one more than
    // the four there are.
    const Case cases[] = {
        {AwgDeviceType::vardel_qa, "playWave(a);",
         "Compiler Error (line: 3): function 'playWave' not supported on KELORE devices\n"},
        // Channels.
        {dorvka, "playWave(a, a, a);",
         "Compiler Error (line: 3): can't play channel 3, valid values for channel are from 1 to "
         "2\n"},
        {dorvka, "playWave(1, 1, a);",
         "Compiler Error (line: 3): Channel 1 has been defined multiple times\n"},
        {dorvka, "playWave(1);", "Compiler Error (line: 3): no waveform found in function playWave\n"},
        {dorvka, "playWave(a, 1, a);",
         "Compiler Error (line: 3): mixing of numbered and unnumbered channels [ playWave(1,w1,w2) ] "
         "is not allowed\n"},
        {dorvka, "playWave(2, s);",
         "Compiler Error (line: 3): wave 'stereo' expected to have 1 channel(s) but has 2\n"},
        {dorvka, "playWave(\"nope\");", "Compiler Error (line: 3): waveform 'nope' does not exist\n"},
        {dorvka, "var r = 1;\nplayWave(a, r);",
         "Compiler Error (line: 4): playWave sample rate can only be described with a const, not "
         "with a var\n"},
        // Alignment and lengths.
        {tavik, "playWave(ones(40));",
         "Warning (line: 3): waveform '__ones_3_3' size 40 is not aligned to 16 samples and will "
         "be zero-extended to 48 samples\n"},
        {tavik, "playWave(ones(20));",
         "Warning (line: 3): waveform '__ones_3_3' size 20 is below the minimal waveform length "
         "and will be zero-extended to 32 samples\n"},
        {tavik, "playZero(40);",
         "Warning (line: 3): play length 40 is not aligned to 16 samples and will be extended to "
         "48 samples\n"},
        {dorvka, "playZero(10);",
         "Warning (line: 3): play length 10 is below minimum of 16 samples, will be extended\n"},
        {dorvka, "playZero(131072);",
         "Compiler Error (line: 3): function 'playZero' expects argument 1 to be less than "
         "131072\n"},
        {AwgDeviceType::vardel_sg, "playZero(2147483647);",
         "Compiler Error (line: 3): function 'playZero' expects argument 1 to be less than "
         "2147483633\n"},
        {dorvka, "var n = 64;\nplayZero(n);",
         "Compiler Error (line: 4): playZero can't be called with var arguments\n"},
        // Indexed plays.
        {dorvka, "playWaveIndexed(a, 60, 8);",
         "Compiler Error (line: 3): playWaveIndexed length is too long for the given offset\n"},
        {dorvka, "playWaveIndexed(a, 72, 8);",
         "Compiler Error (line: 3): playWaveIndexed offset is higher than the waveform length "
         "itself\n"},
        {dorvka, "playWaveIndexed(a, -8, 16);",
         "Compiler Error (line: 3): playWaveIndexed expects an offset within the waveform, -8 "
         "given\n"},
        {dorvka, "playWaveIndexed(a, 0, -16);",
         "Compiler Error (line: 3): playWaveIndexed expects a positive number of samples to play, "
         "-16 given\n"},
        {dorvka, "playWaveIndexed(a, 0, 0);",
         "Warning (line: 3): playWaveIndexed length is 0, no wave will be played\n"},
        {dorvka, "playWaveIndexed(a, 8);",
         "Compiler Error (line: 3): function 'playWaveIndexed' expects at least 3 argument(s), 2 "
         "arguments given\n"},
        // Auxiliary outputs.
        {dorvka, "playAuxWave(a, 6);",
         "Compiler Error (line: 3): playAuxWave sample rate can not be greater than 14.0 MHz\n"},
        {AwgDeviceType::fendral, "playAuxWaveIndexed(a, a, 0, 16, 5);",
         "Compiler Error (line: 3): playAuxWaveIndexed sample rate can not be greater than 14.0 "
         "MHz\n"},
        {dorvka, "playAuxWave(a, a, a, a, a);",
         "Compiler Error (line: 3): can't play channel 5, valid values for channel are from 1 to "
         "4\n"},
        {dorvka, "playAuxWave(a, s, a, a);",
         "Compiler Error (line: 3): can't play channel 5, valid values for channel are from 1 to "
         "4\n"},
        // Digital trigger.
        {tavik, "playWaveDigTrigger(3, a);",
         "Compiler Error (line: 3): 'playWaveDigTrigger' index must be 1 or 2\n"},
        {tavik, "playWaveDigTrigger(1, a);",
         "Compiler Error (line: 3): minimal waveform length for playWaveDigTrigger() command is "
         "128 samples\n"},
        // A play has no value for a waveform function to read.
        {AwgDeviceType::vardel_sg, "wave w = sawtooth(64, playHold(64), 1.0);",
         "Compiler Error (line: 3): function 'sawtooth' expects only const arguments\n"
         "Compiler Error (line: 3): can't assign a notype to a wave variable\n"},
        // Wave indices.
        {dorvka, "assignWaveIndex(a, -1);",
         "Compiler Error (line: 3): waveform index exceeds wavetable size\n"},
        {dorvka, "assignWaveIndex(a, 1, \"x\");\nassignWaveIndex(s, 2, \"x\");",
         "Compiler Error (line: 4): waveform name x is already in use, please make sure to use "
         "unique waveform names.\n"},
        {dorvka, "assignWaveIndex(a, 1, \"fromFile\");",
         "Compiler Error (line: 3): waveform name fromFile is already in use, please make sure "
         "to use unique waveform names.\n"},
    };
    for (const Case& c : cases) {
        // A new compiler and front for each case keep waveform names and messages of one case out
        // of the next.
        PlayProgram p(c.kind);
        // The name "fromFile" must be in the table before compiling, so that assignWaveIndex finds
        // it taken in the last case.
        p.front->newWaveformFromFile("fromFile", Signal(32, 0.0, 0, 1), "/waves/fromFile.csv",
                                     Waveform::File::Type::csv);
        // The last Signal argument is the channel count; the 2 here is what playWave(2, s) reports
        // as "has 2".
        p.front->newWaveformFromFile("stereo", Signal(64, 0.0, 0, 2), "/waves/stereo.csv",
                                     Waveform::File::Type::csv);
        p.compile(std::string(waves) + c.program);
        EXPECT_EQ(p.loweringReport(), c.report) << c.program;
    }
}

// The same two plays stand before and after the edit of w[0]. The earlier ones must keep the old
// samples, although all four are looked up only after the whole program has been compiled.
TEST(PlayPrograms, AnEditAfterAPlayLeavesThatPlayAlone) {
    PlayProgram p(AwgDeviceType::baltor);
    p.compile(
        "wave w = ones(32);\nwave z = zeros(32);\n"
        "playWave(w);\nplayWave(w, z);\n"
        "w[0] = 0.5;\n"
        "playWave(w);\nplayWave(w, z);\n");
    EXPECT_EQ(p.loweringReport(), "");
    const auto plays = p.plays();
    // An assertion rather than an expectation, because the loop and the checks after it index up
    // to plays[3].
    ASSERT_EQ(plays.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const auto wave = p.played(*plays[k]);
        ASSERT_TRUE(wave);
        // Plays 0 and 1 come before the edit and start with 1.0, plays 2 and 3 after it and start
        // with 0.5.
        EXPECT_EQ(wave->signal.samples[0], k < 2 ? 1.0 : 0.5);
        // Even plays have w alone, so sample 1 is the second sample of w, which the edit doesn't
        // touch. Odd plays merge w and z with their samples interleaved, so sample 1 is the first
        // one of z, 0.0.
        EXPECT_EQ(wave->signal.samples[1], k % 2 == 0 ? 1.0 : 0.0);
    }
    // Different names show that the edited wave got a table entry of its own; under a shared name
    // the earlier play would read the edited samples.
    EXPECT_NE(plays[0]->waveAtCurrentDeviceIndex(), plays[2]->waveAtCurrentDeviceIndex());
    EXPECT_NE(plays[1]->waveAtCurrentDeviceIndex(), plays[3]->waveAtCurrentDeviceIndex());
}

TEST(PlayPrograms, AWaveformFunctionAfterAnEditOfItsInputSeesTheEdit) {
    // Each function once more after an edit of its input: the call with the
    // same arguments must not hand out the result made of the old samples.
    struct Case {
        const char* call;
        double before;
        double after;
    };
    // The first sample of a is 0.5 before the edit and 0.2 after it. Scaling by 0.5 therefore
    // gives 0.25 and then 0.1, adding a to itself 1.0 and then 0.4, while join and cut pass the
    // sample on unchanged.
    const Case cases[] = {
        {"scale(a, 0.5)", 0.25, 0.1},
        {"a * 0.5", 0.25, 0.1},
        {"add(a, a)", 1.0, 0.4},
        {"join(a, a)", 0.5, 0.2},
        {"cut(a, 0, 15)", 0.5, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        PlayProgram p(AwgDeviceType::baltor);
        // The text of the call is the same both times, so only the edit in between can tell the
        // two results apart. Both plays come last, which also checks that c keeps its old samples
        // after the edit.
        p.compile(std::string("wave a = ones(32) * 0.5;\n") + "wave c = " + c.call +
                  ";\na[0] = 0.2;\nwave d = " + c.call + ";\nplayWave(c);\nplayWave(d);\n");
        EXPECT_EQ(p.loweringReport(), "");
        const auto plays = p.plays();
        ASSERT_EQ(plays.size(), 2u);
        const auto before = p.played(*plays[0]);
        const auto after = p.played(*plays[1]);
        ASSERT_TRUE(before && after);
        // The comparison allows for rounding in the last places, since 0.2 and 0.1 have no exact
        // binary form.
        EXPECT_DOUBLE_EQ(before->signal.samples[0], c.before);
        EXPECT_DOUBLE_EQ(after->signal.samples[0], c.after);
    }
}

// The first play comes from inside a function called with a, and its node must stand in the tree
// where the call was made, ahead of playZero and the last playWave.
TEST(PlayPrograms, PlaysFollowEachOtherInTheTree) {
    PlayProgram p(AwgDeviceType::baltor);
    p.compile(
        "void f(wave x) { playWaveIndexed(x, 16, 32); }\n"
        "wave a = ones(64);\n"
        "f(a);\nplayZero(32);\nplayWave(a);\n");
    EXPECT_EQ(p.loweringReport(), "");
    std::vector<Node::NodeType> types;
    Node::walk(p.tree, [&](const Node& node) { types.push_back(node.type); });
    // A setvar node precedes the plays even in this program, which is why the test of the
    // built-ins leaves that type out of its count.
    EXPECT_EQ(types, (std::vector<Node::NodeType>{Node::NodeType::setvar, Node::NodeType::play,
                                                  Node::NodeType::play, Node::NodeType::play}));
    const auto plays = p.plays();
    ASSERT_EQ(plays.size(), 3u);
    // The length is the third argument of playWaveIndexed, 32, and not the 64 samples of the wave.
    EXPECT_EQ(plays[0]->length, 32);
    EXPECT_EQ(plays[1]->length, 32);
    // The dummy flag is what marks the playZero node.
    EXPECT_TRUE(plays[1]->config.dummy);
    // Playing a part of a refers to the same waveform as playing all of it; no shortened copy is
    // made under another name.
    EXPECT_EQ(p.played(*plays[2])->name, p.played(*plays[0])->name);
}

// The loop counter is a cvar, so the loop is unrolled at compile time: 20000 iterations of two
// plays give 40000 play nodes. Work that grows with the number of earlier plays would show up here
// as time.
TEST(PlayPrograms, ManyPlaysInAnUnrolledLoopStayFast) {
    PlayProgram p(AwgDeviceType::vardel_sg);
    const auto start = std::chrono::steady_clock::now();
    p.compile(
        "wave a = ones(64);\nwave b = zeros(64);\ncvar i;\n"
        "for (i = 0; i < 20000; i++) {\n  playWave(1, a, 2, b);\n  playZero(64);\n}\n");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(p.loweringReport(), "");
    EXPECT_EQ(p.plays().size(), 40000u);
    // One merged waveform serves every iteration.
    std::size_t merged = 0;
    // Merging a and b for the two channels makes a new waveform whose genFunc is "playWave". Were
    // the merge not reused, the table would hold one for each iteration, 20000 in all.
    for (const auto& wave : *p.front) {
        merged += wave->genFunc == "playWave" ? 1 : 0;
    }
    EXPECT_EQ(merged, 1u);
    // The bound is loose on purpose of the check: it catches a change in how the time grows, not
    // small differences between machines.
    EXPECT_LT(elapsed, std::chrono::seconds(20));
}

}  // namespace
}  // namespace tarvek
