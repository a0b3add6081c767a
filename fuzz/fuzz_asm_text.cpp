// Assembly text: the assembler's own reader (assembly into machine words,
// and reading into operand trees) and the program list's text form with its
// play nodes. The first byte chooses the sequencer kind whose constants the
// assembler checks against; the rest is the text.
//
// The assembler refuses a text with the compiler's exception and a report;
// the program-list reader refuses it with the compiler's exception or the
// JSON library's error for a node it cannot read, or std::out_of_range for
// a node that names an entry the list does not hold.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>

#include <boost/system/system_error.hpp>

#include "asm/asm_list.hpp"
#include "asm/awg_assembler.hpp"
#include "device/awg_device_type.hpp"
#include "device/device_constants.hpp"
#include "foundation/exception.hpp"
#include "fuzz_support.hpp"

namespace {

constexpr tarvek::AwgDeviceType kKinds[] = {
    tarvek::AwgDeviceType::baltor,    tarvek::AwgDeviceType::quensa,
    tarvek::AwgDeviceType::fendral,   tarvek::AwgDeviceType::vardel_qa,
    tarvek::AwgDeviceType::vardel_sg, tarvek::AwgDeviceType::vardel_qc_sg,
    tarvek::AwgDeviceType::vardel_li, tarvek::AwgDeviceType::palmevo,
    tarvek::AwgDeviceType::duvrik,
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tarvek::fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvek::fuzz::Input input(data, size);
    const tarvek::DeviceConstants constants =
        tarvek::getDeviceConstants(kKinds[input.byte() % std::size(kKinds)]);
    const std::string text = input.rest();

    {
        tarvek::AWGAssembler assembler(constants);
        try {
            assembler.assembleString(text);
            const auto& words = assembler.getOpcode();
            (void)words;
        } catch (const tarvek::RIZUZCompilerException&) {
            if (assembler.getReport().empty()) {
                std::abort();  // a refusal names its reason
            }
        }
    }
    {
        tarvek::AWGAssembler reader(constants);
        try {
            reader.assembleStringToExpressionsVec(text);
        } catch (const tarvek::RIZUZCompilerException&) {
            if (reader.getReport().empty()) {
                std::abort();
            }
        }
    }
    // The nodes of a text name their entries by the ids the entries get when
    // the text is read with the entry-id counter at 0.
    tarvek::AsmList::Asm::createUniqueID(true);
    tarvek::AsmList list;
    try {
        list = tarvek::AsmList::deserialize(text);
    } catch (const tarvek::Exception&) {
        return 0;
    } catch (const boost::system::system_error&) {
        return 0;  // a node's JSON
    } catch (const std::out_of_range&) {
        return 0;  // a node that names an entry the text does not hold
    }
    // What was read can be written again, unless a node names an entry
    // that the text does not hold.
    try {
        list.serialize();
    } catch (const std::out_of_range&) {
    }
    return 0;
}
