/*
 * Forwards each call to the AWGAssemblerImpl it owns, so users of the class need not see the
 * implementation's header. Results and errors stay in that object between calls: assemble first,
 * then read the words, the report or the listing, or write the file.
 */
#include "asm/awg_assembler.hpp"

#include <iostream>

#include "asm/awg_assembler_impl.hpp"

namespace tarvek {

AWGAssembler::AWGAssembler(const DeviceConstants& constants)
    : impl_(std::make_unique<AWGAssemblerImpl>(constants)) {}
// Defaulted here rather than in the header because unique_ptr can delete AWGAssemblerImpl only
// where that type is complete.
AWGAssembler::~AWGAssembler() = default;
// Moving hands over the pointer alone; the source is left with a null impl_ and may then only be
// assigned to or destroyed.
AWGAssembler::AWGAssembler(AWGAssembler&&) noexcept = default;
AWGAssembler& AWGAssembler::operator=(AWGAssembler&&) noexcept = default;

void AWGAssembler::assembleAsmList(const std::vector<Assembler>& records) {
    impl_->assembleAsmList(records);
}

void AWGAssembler::assembleProgram(const AsmList& program, bool keepListing) {
    impl_->assembleProgram(program, keepListing);
}

void AWGAssembler::assembleFile(const std::string& path) {
    impl_->assembleFile(path);
}

void AWGAssembler::assembleString(const std::string& text) {
    impl_->assembleString(text);
}

std::vector<AsmExpression::Ptr> AWGAssembler::assembleStringToExpressionsVec(
    const std::string& text) {
    return impl_->assembleStringToExpressionsVec(text);
}

const std::vector<std::uint32_t>& AWGAssembler::getOpcode() const {
    return impl_->getOpcode();
}

std::string AWGAssembler::getReport() const {
    return impl_->getReport();
}

void AWGAssembler::printOpcode(std::int32_t base) const {
    impl_->printOpcode(base, std::cout);
}

void AWGAssembler::printOpcode(std::int32_t base, std::ostream& out) const {
    impl_->printOpcode(base, out);
}

void AWGAssembler::setMemoryOffset(std::uint32_t offset) {
    impl_->setMemoryOffset(offset);
}

void AWGAssembler::writeToFile(const std::string& path) {
    impl_->writeToFile(path);
}

}  // namespace tarvek
