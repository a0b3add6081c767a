// Programs through parsing and the language's lowering into the waveform
// planner: the play trees real programs give, prepared and placed on every
// kind that plays them. The test takes the tree from lowering (the back end
// then sees none) and runs the planner's steps on it itself.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asm/node.hpp"
#include "compilation/compiler_exception.hpp"
#include "compiler/compiler.hpp"
#include "compiler/compiler_test_support.hpp"
#include "device/device_constants.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "prefetch/prefetch.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "waveform/table/wavetable_ir.hpp"

namespace tarvek {
namespace {

using namespace tarvek::testing;

// One program lowered for a kind, then planned the way the back end plans.
struct PlannedProgram {
    explicit PlannedProgram(AwgDeviceType kind, std::uint32_t memory = 0)
        : config(configFor(kind)),
          constants(getDeviceConstants(kind)),
          front(std::make_shared<WavetableFront>(constants, Address32(config.memoryOffset), 0, "")),
          compiler(config, constants, front, [this](const LoweringRequest& request) {
              LoweredProgram lowered = lowerProgram(request);
              if (lowered.result) {
                  tree = lowered.result->node;
                  lowered.result->node = nullptr;
              }
              lowered.mainBody = nullptr;
              return lowered;
          }) {
        if (memory != 0) {
            constants.waveformMemoryBytes = memory;
        }
    }

    // The tree after placement, by node kinds; throws what the planner
    // throws.
    std::string place(const std::string& text) {
        try {
            compiler.compile(text);
        } catch (const CompilerException&) {
            // The tree is what matters.
        }
        root = std::make_shared<Node>(Node::NodeType::load, 0, config.deviceCount);
        root->next = tree;
        ir = std::make_shared<WavetableIR>(*front, constants, Address32(config.memoryOffset), 0, "",
                                           std::weak_ptr<CancelCallback>{});
        planner = std::make_unique<Prefetch>(
            config, constants, nullptr, root, ir,
            [this](const std::string& text) { warnings.push_back(text); },
            std::weak_ptr<CancelCallback>{}, [this] { return AsmRegister(nextRegister++); },
            [](const std::string& prefix) { return prefix; });
        planner->backwardTree(root);
        planner->preparePlays();
        ir->setUsedWaveforms(planner->getUsedWavesForDevice(0));
        ir->assignWaveIndexImplicit();
        ir->alignWaveformSizes();
        ir->assignWaveformAllocationSizes();
        if (config.fifoPlayMode) {
            planner->determineFixedWaves();
        }
        ir->updateWaveforms(config.fifoPlayMode && config.fifoAllocation,
                            constants.mappedWaveformPlacement);
        planner->placeLoads();
        return shapeOf(root->next);
    }

    static std::string shapeOf(const Node::Ptr& first) {
        std::string text;
        for (Node* node = first.get(); node != nullptr; node = node->next.get()) {
            text += (text.empty() ? "" : " ") + Node::type2str(node->type);
            if (node->type == Node::NodeType::loop) {
                text += '{' + shapeOf(node->loop) + '}';
            } else if (node->type == Node::NodeType::branch) {
                text += '{';
                for (std::size_t i = 0; i < node->branches.size(); ++i) {
                    text += (i == 0 ? "" : "|") + shapeOf(node->branches[i]);
                }
                text += '}';
            }
        }
        return text;
    }

    // Every play that plays a waveform has a load with a memory range.
    bool everyPlayHasARange() const {
        bool ok = true;
        Node::walk(root, [&](Node& node) {
            if (node.type == Node::NodeType::play && !node.config.dummy) {
                const auto load = node.loadNode.lock();
                ok = ok && load && planner->stateAt(*load).cachePointer;
            }
        });
        return ok;
    }

    AWGCompilerConfig config;
    DeviceConstants constants;
    std::shared_ptr<WavetableFront> front;
    Compiler compiler;
    std::shared_ptr<Node> tree;
    std::shared_ptr<Node> root;
    std::shared_ptr<WavetableIR> ir;
    std::unique_ptr<Prefetch> planner;
    std::vector<std::string> warnings;
    std::int32_t nextRegister = 1000;
};

std::string startOf(AwgDeviceType kind) {
    switch (kind) {
        case AwgDeviceType::quensa:
        case AwgDeviceType::vardel_qa:
        case AwgDeviceType::vardel_sg:
        case AwgDeviceType::vardel_qc_sg:
            return "awg_ready ";
        default:
            return "";
    }
}

const char* const kWaves = "wave a = ones(64);\nwave b = zeros(64);\n";

TEST(PlannerPrograms, LoopsAndBranchesOfEveryKind) {
    struct Case {
        const char* program;
        std::string loads;  // at the start
        std::string after;  // behind the loads and the start node (a var
                            // declaration leaves a setvar)
    };
    const std::vector<Case> cases = {
        {"var n = 3;\nrepeat (n) {\n  playWave(a);\n  playWave(b);\n}\nplayWave(a);", "load load ",
         "setvar loop{play play} play"},
        {"var c = 1;\nif (c) {\n  playWave(a);\n} else {\n  playWave(b);\n}\nplayWave(a);",
         "load load ", "setvar branch{play|play} play"},
        {"var i = 0;\nwhile (i < 2) {\n  playWave(b);\n  i += 1;\n}\nplayZero(64);", "load ",
         // The setvar of i += 1 is repeated at the head of the body.
         "setvar loop{setvar play setvar} play"},
    };
    for (const auto& c : cases) {
        for (const AwgDeviceType kind : kAllKinds) {
            if (kind == AwgDeviceType::vardel_qa) {
                continue;  // plays no waveforms
            }
            SCOPED_TRACE(std::string(c.program) + "\non kind " +
                         std::to_string(static_cast<int>(kind)));
            PlannedProgram p(kind);
            std::string shape;
            ASSERT_NO_THROW(shape = p.place(std::string(kWaves) + c.program));
            EXPECT_EQ(shape, c.loads + startOf(kind) + c.after);
            EXPECT_TRUE(p.warnings.empty());
            EXPECT_TRUE(p.planner->loadsAtFront());
            EXPECT_TRUE(p.everyPlayHasARange());
        }
    }
}

TEST(PlannerPrograms, WaveformsThatDoNotFit) {
    // Three waveforms of 40000 samples take 80000 bytes each, of 131072.
    PlannedProgram p(AwgDeviceType::baltor);
    std::string shape;
    ASSERT_NO_THROW(
        shape = p.place("wave a = ones(40000);\nwave b = zeros(40000);\nwave c = ones(40000) * "
                        "0.5;\nvar n = 2;\nrepeat (n) {\n  playWave(a);\n  playWave(b);\n}\n"
                        "playWave(c);\nplayWave(a);"));
    EXPECT_EQ(shape, "setvar loop{load play load play} load play load play");
    EXPECT_EQ(p.warnings, std::vector<std::string>{errMsg[ErrorMessageT::MSG_50]});
    EXPECT_FALSE(p.planner->loadsAtFront());
    EXPECT_TRUE(p.everyPlayHasARange());
}

TEST(PlannerPrograms, PlaysTakeTheRateOfSetRate) {
    PlannedProgram p(AwgDeviceType::baltor);
    p.place(std::string(kWaves) + "setRate(3);\nplayWave(a);\nplayWave(b, 2);");
    std::vector<std::int32_t> rates;
    Node::walk(p.root, [&](Node& node) {
        if (node.type == Node::NodeType::play) {
            rates.push_back(node.config.rate);
        }
    });
    EXPECT_EQ(rates, (std::vector<std::int32_t>{3, 2}));
}

TEST(PlannerPrograms, TheRateOfALoopBodyOutlastsItsLastBranchOrLoop) {
    // A body ending in a branch, or in a loop of its own that sets the rate:
    // the play after the loop takes the rate in force, not the default one.
    const char* const cases[] = {
        "var u = getUserReg(0);\nsetRate(3);\nrepeat (2) {\n  playWave(a);\n"
        "  if (u == 1) { playWave(b); }\n}\nplayWave(a);",
        "repeat (2) {\n  playWave(a);\n  repeat (2) { setRate(3); playWave(b); }\n}\n"
        "playWave(a);",
    };
    for (const char* body : cases) {
        SCOPED_TRACE(body);
        PlannedProgram p(AwgDeviceType::baltor);
        p.place(std::string(kWaves) + body);
        std::vector<std::int32_t> rates;
        Node::walk(p.root, [&](Node& node) {
            if (node.type == Node::NodeType::play) {
                rates.push_back(node.config.rate);
            }
        });
        ASSERT_EQ(rates.size(), 3u);
        EXPECT_EQ(rates.back(), 3);
    }
}

}  // namespace
}  // namespace tarvek
