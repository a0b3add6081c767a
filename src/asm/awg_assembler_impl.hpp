#pragma once

// The assembler behind AWGAssembler: turns instruction records, or assembly
// text, into the sequencer's 32-bit machine words. Labels are collected
// first and patched into the operands when the words are encoded; every
// problem is recorded as a diagnostic with its line, assembly goes on, and
// the whole assembly fails at its end when any diagnostic was recorded.

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "asm/asm_expression.hpp"
#include "asm/asm_list.hpp"
#include "asm/asm_parser_context.hpp"
#include "asm/assembler.hpp"
#include "device/device_constants.hpp"
#include "foundation/large_buffer_allocator.hpp"
#include "foundation/name_ids.hpp"

namespace tarvek {

// One operand as the encoders see it: a register number, a value or a label
// name. `missing` marks an empty operand entry.
struct AsmOperand {
    AsmOperationType type = AsmOperationType::value;
    std::int32_t value = 0;
    std::string_view name;
    bool missing = false;
};

class AWGAssemblerImpl {
  public:
    using Operands = std::span<const AsmOperand>;

    struct Message {
        std::uint64_t line;
        std::string text;
    };

    // `constants` must outlive the assembler.
    explicit AWGAssemblerImpl(const DeviceConstants& constants);
    AWGAssemblerImpl(const AWGAssemblerImpl&) = delete;
    AWGAssemblerImpl& operator=(const AWGAssemblerImpl&) = delete;

    // Assembles the records: a record's line is its 1-based position in the
    // list; "msg" and "err" records give a warning on standard output and no
    // word; labels give no word. Throws RIZUZCompilerException "Syntax error
    // while assembling machine code" after printing the report when any
    // diagnostic was recorded.
    void assembleAsmList(const std::vector<Assembler>& records);
    // The same for the instructions of a program list, read in place
    // (placeholders and emptied entries are not records). Without
    // `keepListing` the instruction texts are not kept, and printOpcode
    // shows the words alone.
    void assembleProgram(const AsmList& program, bool keepListing);

    // The text entries: one line of assembly text per line of the text.
    // assembleString and assembleFile assemble (and fail as assembleAsmList);
    // assembleStringToExpressionsVec only reads the lines and returns their
    // trees, a line with a comment alone as a COMMENT node, and fails with the
    // same exception when a line could not be read. assembleFile throws
    // RIZUZCompilerException "Input file '<path>' does not exist" when the
    // file is missing or cannot be read.
    void assembleString(const std::string& text);
    void assembleFile(const std::string& path);
    std::vector<AsmExpression::Ptr> assembleStringToExpressionsVec(const std::string& text);

    const std::vector<std::uint32_t>& getOpcode() const { return words_; }
    // "Assembler Error (line: N): text\n" per diagnostic; empty without any.
    std::string getReport() const;
    // The listing: the first label of each address on a line of its own, then
    // address and word in eight hexadecimal digits with the instruction text.
    void printOpcode(std::int32_t base, std::ostream& out) const;
    void setMemoryOffset(std::uint32_t offset) { memoryOffset_ = offset; }
    // A code-only program image of the words, which are used up. Nothing
    // happens after a failed assembly or without words. Throws
    // RIZUZCompilerException "Could not write to file '<path>': ..." when the
    // file cannot be written.
    void writeToFile(const std::string& path);

    // The steps, open for tests.
    void assembleExpressions(const std::vector<AsmExpression::Ptr>& expressions,
                             const std::vector<std::uint64_t>& lineNumbers);
    // The word of a line: 0 for anything but a command, and for NONE.
    std::uint32_t evaluate(const AsmExpression::Ptr& expression);
    // The word of a command with its operands, by the encoder of its opcode
    // type.
    std::uint32_t encode(Assembler::Command command, Operands operands);
    std::uint32_t opcode0(Assembler::Command command, Operands operands);
    std::uint32_t opcode1(Assembler::Command command, Operands operands);
    std::uint32_t opcode2(Assembler::Command command, Operands operands);
    std::uint32_t opcode3(Assembler::Command command, Operands operands);
    std::uint32_t opcode4(Assembler::Command command, Operands operands);
    std::uint32_t opcode5(Assembler::Command command, Operands operands);
    std::uint32_t getReg(const AsmOperand& operand);
    std::uint32_t getVal(const AsmOperand& operand, unsigned bits);
    // One line of assembly text; empty for an empty or comment-only line and
    // for a line the parser rejects.
    AsmExpression::Ptr getAST(std::string_view line);

    void errorMessage(const std::string& text);
    void parserMessage(std::int32_t line, const std::string& text);

    const std::vector<Message>& messages() const { return messages_; }
    const std::vector<std::string>& listingLines() const { return listingLines_; }
    // The address of a label; -1 when there is no such label.
    std::int32_t labelAddress(const std::string& name) const;
    AsmParserContext& parserContext() { return parserContext_; }

  private:
    template <typename Records>
    void assembleRecords(const Records& records, std::size_t expected, bool keepListing);
    // Clears the context's error state and routes its errors here.
    void beginAssembly();
    // Empties the words and the labels, with room for `expected` words and
    // `labels` labels.
    void resetWords(std::size_t expected, std::size_t labels = 0);
    // A name defined twice keeps its first address.
    void defineLabel(const std::string& name, std::int32_t address);
    std::uint32_t registerOperand(Assembler::Command command, Operands operands, std::size_t index);
    std::uint32_t valueOperand(Assembler::Command command, Operands operands, std::size_t index,
                               unsigned bits);
    std::uint32_t playWordOperand(Assembler::Command command, Operands operands);
    // Prints the report and throws after any diagnostic; else closes the
    // words with an "end" unless they end in one.
    void finishWords();

    const DeviceConstants& constants_;
    std::string sourceFileName_;
    std::string sourceText_;
    std::vector<std::uint32_t> words_;
    std::uint32_t memoryOffset_ = 0;
    std::uint64_t currentLine_ = 0;
    std::vector<std::string> listingLines_;
    // Whether the last assembly kept the instruction texts for the listing.
    bool listingKept_ = true;
    std::vector<Message> messages_;
    // A label's address and the order it was defined in (the listing shows
    // the first name defined for an address).
    struct LabelDefinition {
        std::int32_t address;
        std::uint32_t order;
    };
    // The labels of the last assembly: names kept once (a deque keeps them
    // in place, so the ids can view them), found through dense name ids.
    class LabelTable {
      public:
        // Defines `name` at `address` unless it is defined already (the
        // first definition holds).
        void define(std::string_view name, std::int32_t address) {
            names_.emplace_back(name);
            if (static_cast<std::size_t>(ids_.add(names_.back())) < definitions_.size()) {
                names_.pop_back();  // defined already; the ids view the first copy
                return;
            }
            definitions_.push_back({address, static_cast<std::uint32_t>(definitions_.size())});
        }
        const LabelDefinition* find(std::string_view name) const {
            const std::int32_t id = ids_.find(name);
            return id == NameIds::none ? nullptr : &definitions_[static_cast<std::size_t>(id)];
        }
        // Forgets every label and makes room for `labels` of them, so that
        // the tables are cut once in their final size instead of growing
        // through every smaller one.
        void clear(std::size_t labels = 0) {
            ids_ = NameIds(labels);
            names_.clear();
            definitions_.clear();
            definitions_.reserve(labels);
        }
        std::size_t size() const { return definitions_.size(); }
        const std::string& name(std::size_t id) const { return names_[id]; }
        const LabelDefinition& definition(std::size_t id) const { return definitions_[id]; }

      private:
        NameIds ids_;
        // The compilation's memory: a large program has a label per branch.
        std::deque<std::string, LargeBufferAllocator<std::string>> names_;
        LargeBufferVector<LabelDefinition> definitions_;
    };
    LabelTable labels_;
    AsmParserContext parserContext_;
    // The operands of the line being encoded, kept for their memory.
    std::vector<AsmOperand> operands_;
    // The scanner's copy of the current line, kept so that its memory is
    // reused from line to line.
    std::vector<char> scanBuffer_;
};

}  // namespace tarvek
