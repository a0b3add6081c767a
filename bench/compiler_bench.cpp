// The driver after parsing: framing, both optimiser passes, the back end,
// listing, assembly, limit checks and the ELF image, for programs of many
// instructions (the evaluation is replaced by a lowering that emits them);
// and the compression of large source sections.

#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "compiler/awg_compiler_impl.hpp"
#include "cold_warm.hpp"
#include "compiler/source_compression.hpp"

namespace {

using namespace tarvek;

// `count` instructions: register loads and stores to user registers, one
// source line per pair.
ProgramLowering storesLowering(int count) {
    return [count](const LoweringRequest& request) {
        LoweredProgram lowered{nullptr, std::make_shared<EvalResults>()};
        AsmCommands& cmds = *request.asmCommands;
        AsmList& list = lowered.result->asmList;
        list.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count / 2; ++i) {
            cmds.lineNr = i + 1;
            const AsmRegister reg(request.globalScope->getRegisterNumber());
            list.append(cmds.addi(reg, AsmRegister(0), i));
            list.append(cmds.suser(reg, static_cast<std::uint32_t>(i % 1000)));
        }
        return lowered;
    };
}

AWGCompilerConfig kelovi() {
    AWGCompilerConfig config;
    config.deviceType = AwgDeviceType::vardel_sg;
    config.sampleFormat = static_cast<SampleFormat>(1);
    config.fifoAllocation = true;
    return config;
}

void BM_CompileAndWriteImage(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const AWGCompilerConfig config = kelovi();
    std::string program;
    for (int i = 0; i < count / 2; ++i) {
        program += "setUserReg(" + std::to_string(i % 1000) + ", " + std::to_string(i) + ");\n";
    }
    bench::coldThenWarm(state, bench::key("CompileAndWriteImage", count), [&] {
        AWGCompilerImpl driver(config, storesLowering(count));
        driver.compileString(program);
        std::ostringstream image;
        driver.writeToStream(image, "output");
        benchmark::DoNotOptimize(image.tellp());
    });
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CompileAndWriteImage)->Arg(2000)->Arg(32000)->Unit(benchmark::kMillisecond);

void BM_CompressSource(benchmark::State& state) {
    std::string text;
    for (int i = 0; static_cast<std::int64_t>(text.size()) < state.range(0); ++i) {
        text += "var v" + std::to_string(i) + " = " + std::to_string(i * 7919 % 100003) + ";\n";
    }
    bench::coldThenWarm(state, bench::key("CompressSource", state.range(0)), [&] {
        benchmark::DoNotOptimize(compressSourceString(text, "output").size());
    });
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CompressSource)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
