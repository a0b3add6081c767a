// The assembler on programs of realistic size: records to words, assembly
// text to words, and the program list's text form written and read back.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "cold_warm.hpp"

#include "asm/asm_list.hpp"
#include "asm/awg_assembler.hpp"
#include "asm/node.hpp"
#include "device/device_constants.hpp"

namespace tarvek {
namespace {

// A loop body repeated: label, ALU, load, store, branch.
std::vector<Assembler> program(int blocks) {
    // Each block adds five records, so 20000 blocks give 100000 records. Label names carry the
    // block number and are therefore unique within a program.
    std::vector<Assembler> records;
    for (int i = 0; i < blocks; ++i) {
        Assembler label(Assembler::LABEL);
        label.label = "l" + std::to_string(i);
        records.push_back(label);
        Assembler addi(Assembler::ADDI);
        // Registers cycle through 1 to 14: block 13 uses 14 and block 14 uses 1 again. The branch
        // below computes the same number, so it names the register that this block's addi wrote.
        addi.destination = AsmRegister(1 + i % 14);
        addi.source = AsmRegister(0);
        addi.trailingImmediates = {i % 1000};
        addi.comment = "block " + std::to_string(i);
        records.push_back(addi);
        Assembler ld(Assembler::LD);
        ld.destination = AsmRegister(2);
        ld.trailingImmediates = {Address32(static_cast<unsigned>(i))};
        records.push_back(ld);
        Assembler st(Assembler::ST);
        st.source = AsmRegister(3);
        st.trailingImmediates = {i % 1024};
        records.push_back(st);
        Assembler branch(Assembler::BRNZ);
        branch.source = AsmRegister(1 + i % 14);
        // The branch goes back to the label at the head of its own block, so each label is defined
        // before its single use.
        branch.label = "l" + std::to_string(i);
        records.push_back(branch);
    }
    return records;
}

void AssembleRecords(benchmark::State& state) {
    const DeviceConstants constants = getDeviceConstants(AwgDeviceType::quensa);
    const auto records = program(static_cast<int>(state.range(0)));
    bench::coldThenWarm(state, bench::key("AssembleRecords", state.range(0)), [&] {
        // A new assembler for every run keeps results of one run out of the next, and its
        // construction and destruction are timed too. The records are built once, outside the
        // timing.
        AWGAssembler assembler(constants);
        assembler.assembleAsmList(records);
        benchmark::DoNotOptimize(assembler.getOpcode().data());
    });
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.size()));
}
BENCHMARK(AssembleRecords)->Arg(20000)->Unit(benchmark::kMillisecond);

void AssembleText(benchmark::State& state) {
    const DeviceConstants constants = getDeviceConstants(AwgDeviceType::quensa);
    std::string text;
    // This is the same program as in AssembleRecords, one record per line, so at 20000 blocks the
    // two benchmarks can be compared to see what going through text costs.
    for (const auto& record : program(static_cast<int>(state.range(0)))) {
        text += record.str(true) + "\n";
    }
    bench::coldThenWarm(state, bench::key("AssembleText", state.range(0)), [&] {
        AWGAssembler assembler(constants);
        assembler.assembleString(text);
        benchmark::DoNotOptimize(assembler.getOpcode().data());
    });
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(AssembleText)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void ProgramListRoundTrip(benchmark::State& state) {
    AsmList list;
    Node::Ptr previous;
    // Entries are numbered in list order. Block 0 takes 0 for the label, 1 for addi, 2 for ld, 3
    // for the play node's entry, 4 for st and 5 for the branch, so a block makes six entries and
    // 1000 blocks make 6000.
    std::int32_t id = 0;
    for (const auto& record : program(static_cast<int>(state.range(0)))) {
        list.append(AsmList::Asm(id++, record, 1, nullptr, false));
        if (record.command == Assembler::LD) {
            // id was already advanced past the load, and the entry appended below takes the same
            // value, so node and entry share one number: the first node gets 3 and the name
            // "wave3".
            auto node = std::make_shared<Node>(Node::NodeType::play, id, 1);
            node->wavesPerDev = {"wave" + std::to_string(id)};
            // Only the first node has no predecessor. The others are linked both ways, which makes
            // one chain in list order.
            if (previous) {
                previous->next = node;
                node->parent = previous;
            }
            previous = node;
            list.append(AsmList::Asm(id++, Assembler(), 1, node, false));
        }
    }
    bench::coldThenWarm(state, bench::key("ProgramListRoundTrip", state.range(0)), [&] {
        // The list is built once and only read here, so every run writes the same entries and then
        // reads them back into a new list.
        const std::string text = list.serialize();
        AsmList::Asm::createUniqueID(true);
        const AsmList read = AsmList::deserialize(text);
        benchmark::DoNotOptimize(read.size());
    });
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
}
BENCHMARK(ProgramListRoundTrip)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvek
