#pragma once

// The sequencer's assembler: turns a finished program (instruction records)
// or assembly text into 32-bit machine words, with label resolution, operand
// and range checks against the target's constants, a report of every
// problem with its line ("Assembler Error (line: N): ..."), a hexadecimal
// listing and a code-only program image.
//
// One assembler serves one program on one thread at a time.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "asm/asm_expression.hpp"
#include "asm/asm_list.hpp"
#include "asm/assembler.hpp"

namespace tarvek {

struct DeviceConstants;
class AWGAssemblerImpl;

class AWGAssembler {
  public:
    // `constants` must outlive the assembler.
    explicit AWGAssembler(const DeviceConstants& constants);
    ~AWGAssembler();
    AWGAssembler(AWGAssembler&&) noexcept;
    AWGAssembler& operator=(AWGAssembler&&) noexcept;

    // Each throws RIZUZCompilerException "Syntax error while assembling
    // machine code" when any problem was found; the details are in
    // getReport() (and were printed on standard output).
    void assembleAsmList(const std::vector<Assembler>& records);
    // The instructions of a program list, read in place (placeholders and
    // emptied entries are not records). Without `keepListing` the
    // instruction texts are not kept and printOpcode shows the words alone.
    void assembleProgram(const AsmList& program, bool keepListing = true);
    void assembleFile(const std::string& path);
    void assembleString(const std::string& text);
    // Reads the text without assembling it: one tree per line that holds a
    // statement or a comment alone.
    std::vector<AsmExpression::Ptr> assembleStringToExpressionsVec(const std::string& text);

    const std::vector<std::uint32_t>& getOpcode() const;
    std::string getReport() const;
    // The listing on standard output, or on `out`.
    void printOpcode(std::int32_t base) const;
    void printOpcode(std::int32_t base, std::ostream& out) const;
    void setMemoryOffset(std::uint32_t offset);
    void writeToFile(const std::string& path);

    AWGAssemblerImpl& impl() { return *impl_; }
    const AWGAssemblerImpl& impl() const { return *impl_; }

  private:
    std::unique_ptr<AWGAssemblerImpl> impl_;
};

}  // namespace tarvek
