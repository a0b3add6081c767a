// Building, listing and releasing program lists and play-node chains.

#include <memory>
#include <sstream>

#include <benchmark/benchmark.h>

#include "cold_warm.hpp"

#include "asm/asm_commands.hpp"
#include "asm/node.hpp"
#include "compilation/awg_compiler_config.hpp"

namespace {

using namespace tarvek;

// The result holds AsmCommands behind a pointer, so callers keep it alive for as long as they use
// the reference taken from it. The scratchRegister lambda is mutable and owns its counter, so
// successive calls give 1000, 1001 and so on, above the registers 0 to 15 that the benchmarks name
// themselves.
std::unique_ptr<AsmCommands> makeBuilders() {
    AWGCompilerConfig config;
    config.deviceType = AwgDeviceType::quensa;
    auto builders = std::make_unique<AsmCommands>(config, nullptr, [](const std::string&) {});
    builders->scratchRegister = [n = 1000]() mutable { return n++; };
    return builders;
}

// Constants of every size through the builders, placeholders in between.
void BM_BuildProgramList(benchmark::State& state) {
    const auto entries = static_cast<int>(state.range(0));
    const auto owned = makeBuilders();
    const AsmCommands& builders = *owned;
    bench::coldThenWarm(state, bench::key("BuildProgramList", entries), [&] {
        AsmList::Asm::createUniqueID(true);
        AsmList list;
        list.reserve(static_cast<std::size_t>(entries));
        // The loop tests the list's size, not i, and only between rounds of four appends, so the
        // list can end slightly past the target. Destinations cycle through registers 1 to 15: i =
        // 14 gives 15 and i = 15 gives 1 again.
        for (int i = 0; static_cast<int>(list.size()) < entries; ++i) {
            list.append(builders.addi(AsmRegister(1 + i % 15), AsmRegister(0), i * 7919));
            list.append(builders.ori(AsmRegister(2), AsmRegister(2), 0x10000000 + i));
            list.append(builders.asmSetVarPlaceholder(AsmRegister(3)));
            list.append(builders.brz(AsmRegister(4), "label", false));
        }
        benchmark::DoNotOptimize(list.maxRegister());
    });
    // Only the framework's own iterations count here; the cold and warm runs made beforehand are
    // not in state.iterations().
    state.SetItemsProcessed(state.iterations() * entries);
}
BENCHMARK(BM_BuildProgramList)->Arg(10000)->Arg(100000);

void BM_ListingText(benchmark::State& state) {
    const auto owned = makeBuilders();
    const AsmCommands& builders = *owned;
    AsmList list;
    for (int i = 0; i < state.range(0); ++i) {
        list.append(builders.addi(AsmRegister(1), AsmRegister(2), i));
    }
    bench::coldThenWarm(state, bench::key("ListingText", state.range(0)), [&] {
        std::ostringstream out;
        list.print(true, out, true);
        // str() copies the whole text, so that copy is part of the measured time.
        benchmark::DoNotOptimize(out.str().size());
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListingText)->Arg(100000);

// A chain of play nodes built and released (without recursion).
void BM_NodeChain(benchmark::State& state) {
    bench::coldThenWarm(state, bench::key("NodeChain", state.range(0)), [&] {
        auto head = std::make_shared<Node>(Node::NodeType::load, 0, 1);
        // A raw pointer suffices because head, or the previous node's next, owns the node it
        // points to. That ownership is also what shared_from_this needs.
        Node* tail = head.get();
        for (int i = 1; i < state.range(0); ++i) {
            tail->next = std::make_shared<Node>(Node::NodeType::play, i, 1);
            tail->next->parent = tail->shared_from_this();
            tail = tail->next.get();
        }
        // Releasing the chain belongs to the timed body. tail dangles from here on.
        head.reset();
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NodeChain)->Arg(1000000);

}  // namespace
