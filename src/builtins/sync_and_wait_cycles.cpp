// Two routines that several built-ins share: the synchronisation of a
// device group after a write that all devices must see, and a wait of a
// fixed number of sequencer cycles.

#include "asm/asm_commands.hpp"
#include "builtins/custom_functions.hpp"
#include "lowering/resources.hpp"

namespace tarvek {

namespace {

const AsmRegister r0(0);
// The sequencer waits the cycles stored here.
constexpr std::uint32_t kWaitCyclesAddress = 105;

}  // namespace

CustomFunctions::Result CustomFunctions::addSyncCommand(Result results,
                                                        std::shared_ptr<Resources> /*scope*/) {
    switch (config.deviceType) {
        case AwgDeviceType::quensa:
            results->addAssembler(asmCommands->asmSyncQuensa());
            break;
        case AwgDeviceType::baltor: {
            // The prefetch stage replaces the placeholder by the
            // synchronisation sequence; the result's play node is its node.
            auto entry = asmCommands->asmSyncPlaceholderBaltor();
            results->node = entry.node;
            results->addAssembler(std::move(entry));
            break;
        }
        default:
            break;
    }
    return results;
}

CustomFunctions::Result CustomFunctions::addWaitCycles(int cycles, Result results,
                                                       std::shared_ptr<Resources> scope) {
    const AsmRegister reg(scope->getRegisterNumber());
    results->asmList.append(asmCommands->addi(reg, r0, cycles));
    results->addAssembler(asmCommands->suser(reg, kWaitCyclesAddress));
    return results;
}

}  // namespace tarvek
