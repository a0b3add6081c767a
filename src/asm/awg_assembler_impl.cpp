/*
 * Encodes instruction records or parsed expressions into 32-bit machine words. Both routes define
 * the labels first and encode afterwards, bring their operands into the same list form and meet in
 * encode(), which chooses the word layout by the command's class. Problems do not stop the work:
 * they are collected with their line and set the error mark in parserContext_, and finishWords()
 * throws once the whole program has been seen. The words, labels and listing lines stay in the
 * object for printOpcode() and writeToFile(), and the latter empties the words.
 */
#include "asm/awg_assembler_impl.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <ostream>

#include "elf/elf_writer.hpp"
#include "foundation/calver.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"

namespace tarvek {

namespace {

constexpr const char* kSyntaxError = "Syntax error while assembling machine code";

// The buffer holds eight digits and the terminator, which is the most a 32-bit value needs; 7
// gives "00000007".
std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Commands that opcode3() accepts with exactly two operands. Their low bits select the operation,
// so a value placed there would change it: "addr" with the value 1 would read as 0x60000001, which
// is "subr".
bool isRegisterAlu(Assembler::Command command) {
    switch (command) {
        case Assembler::ADDR:
        case Assembler::SUBR:
        case Assembler::ANDR:
        case Assembler::ORR:
        case Assembler::XNORR:
        case Assembler::XORR:
            return true;
        default:
            return false;
    }
}

// The operands of a record in text order: leading immediates, the valid
// registers among destination, third and source, trailing immediates and the
// label. A text immediate counts as the value -1.
void recordOperands(const Assembler& record, std::vector<AsmOperand>& operands) {
    // The caller passes the same vector for each record, so the operands of the previous one must
    // go first.
    operands.clear();
    for (const auto& immediate : record.leadingImmediates) {
        operands.push_back({AsmOperationType::value, immediate.toInt(), {}});
    }
    // This order decides the bit fields: opcode3() puts the first operand at bit 24 and the second
    // at bit 20. For "addi R3, R0, 5" the list is R3, R0, 5 and the word 0x43000005. Empty slots
    // are left out, so later operands move up.
    for (const AsmRegister* slot : {&record.destination, &record.third, &record.source}) {
        if (slot->isValid()) {
            operands.push_back({AsmOperationType::reg, slot->index, {}});
        }
    }
    for (const auto& immediate : record.trailingImmediates) {
        operands.push_back({AsmOperationType::value, immediate.toInt(), {}});
    }
    // The label comes last and so takes the place of the value, as in "brnz R2, loop", where it is
    // the second operand.
    if (!record.label.empty()) {
        operands.push_back({AsmOperationType::name, 0, record.label});
    }
}

// "26.07": year and month of the release, two digits each.
std::string releaseYearMonth() {
    const CalVer version = getPendraVersion();
    char text[32];
    // The casts make the arguments match the format whatever integer type the version parts have.
    std::snprintf(text, sizeof text, "%02llu.%02llu",
                  static_cast<unsigned long long>(version.year()),
                  static_cast<unsigned long long>(version.month()));
    return text;
}

}  // namespace

AWGAssemblerImpl::AWGAssemblerImpl(const DeviceConstants& constants) : constants_(constants) {}

void AWGAssemblerImpl::beginAssembly() {
    // The listing lines are those of this assembly alone.
    listingLines_.clear();
    // The default for each assembly; assembleRecords() replaces it with the caller's choice after
    // this call.
    listingKept_ = true;
    // A mark left from an earlier program would make finishWords() throw for this one.
    parserContext_.clearSyntaxError();
    // The callback captures this object's address. Moving an AWGAssembler keeps it valid, because
    // only the pointer to this object changes hands.
    parserContext_.setErrorCallback(
        [this](std::int32_t line, const std::string& text) { parserMessage(line, text); });
}

void AWGAssemblerImpl::assembleAsmList(const std::vector<Assembler>& records) {
    assembleRecords(records, records.size(), true);
}

void AWGAssemblerImpl::assembleProgram(const AsmList& program, bool keepListing) {
    // The entry count serves only as the size to reserve; labels and print statements make the
    // number of words smaller.
    const AsmList::InstructionView instructions = program.instructions();
    assembleRecords(instructions, instructions.entryCount(), keepListing);
}

// One body for a plain vector and for the view of a program list. The records are walked three
// times, so `records` must allow repeated iteration and give the same order each time.
template <typename Records>
void AWGAssemblerImpl::assembleRecords(const Records& records, std::size_t expected,
                                       bool keepListing) {
    beginAssembly();
    std::size_t labels = 0;
    for (const Assembler& record : records) {
        // Counted in advance so that the label table is told its size before the first name is
        // defined.
        labels += record.command == Assembler::LABEL ? 1 : 0;
    }
    resetWords(expected, labels);
    // Must come after beginAssembly(), which sets the flag to true.
    listingKept_ = keepListing;
    // First the labels (and the warnings and listing lines in record order),
    // then the words, so that a label may be used before it is defined.
    std::uint64_t line = 0;
    // The address of the next word, counted in words. For label, "addi", label the two labels get
    // the addresses 0 and 1.
    std::int32_t wordCounter = 0;
    for (const Assembler& record : records) {
        ++line;
        if (record.command == Assembler::MSG || record.command == Assembler::ERR) {
            // Only a warning: the error mark stays unset, and the statement takes no address.
            std::cout << "Warning (line: " << line
                      << "): contains asm print statement (msg or err)! \n";
        } else if (record.command == Assembler::LABEL) {
            defineLabel(record.label, wordCounter);
        } else {
            if (keepListing) {
                listingLines_.push_back(record.str(true));
            }
            // Added as unsigned because overflow of a signed integer would be undefined.
            wordCounter = static_cast<std::int32_t>(static_cast<std::uint32_t>(wordCounter) + 1u);
        }
    }
    // Lines count from 1 and include the records that give no word, so a reported number is the
    // record's position in the input.
    line = 0;
    for (const Assembler& record : records) {
        ++line;
        const auto command = record.command;
        // Must skip exactly the commands that did not advance wordCounter above; otherwise the
        // label addresses would no longer match the positions in words_.
        if (command == Assembler::MSG || command == Assembler::ERR || command == Assembler::LABEL) {
            continue;
        }
        // errorMessage() attaches this number, so it has to be set before the record is encoded.
        currentLine_ = line;
        if (command == Assembler::NONE) {
            // An empty record still fills its place with a zero word, since the first pass counted
            // an address for it.
            words_.push_back(0);
            continue;
        }
        recordOperands(record, operands_);
        words_.push_back(encode(command, operands_));
    }
    finishWords();
}

// Words and labels are dropped together because label addresses are positions in words_.
void AWGAssemblerImpl::resetWords(std::size_t expected, std::size_t labels) {
    words_.clear();
    words_.reserve(expected);
    labels_.clear(labels);
}

void AWGAssemblerImpl::defineLabel(const std::string& name, std::int32_t address) {
    labels_.define(name, address);
}

// The same two steps for parsed text. The addresses were already fixed in the trees, so the first
// loop only enters them in the table, which lets a branch name a label that stands further down.
void AWGAssemblerImpl::assembleExpressions(const std::vector<AsmExpression::Ptr>& expressions,
                                           const std::vector<std::uint64_t>& lineNumbers) {
    resetWords(expressions.size());
    for (const auto& expression : expressions) {
        if (expression && expression->label) {
            defineLabel(expression->label->name, expression->label->address);
        }
    }
    for (std::size_t i = 0; i < expressions.size(); ++i) {
        currentLine_ = i < lineNumbers.size() ? lineNumbers[i] : 0;
        const auto& expression = expressions[i];
        // Only a pure label line is left out. A null expression goes on to evaluate() and takes up
        // a zero word.
        if (expression && expression->type == AsmOperationType::cmd &&
            expression->command == Assembler::LABEL) {
            continue;
        }
        words_.push_back(evaluate(expression));
    }
    finishWords();
}

// Called after all words are encoded, so one run reports all the problems it found. The exception
// carries only the general text; the details are printed here and remain available through
// getReport().
void AWGAssemblerImpl::finishWords() {
    if (parserContext_.hadSyntaxError()) {
        std::cout << getReport() << '\n';
        BOOST_THROW_EXCEPTION(RIZUZCompilerException(kSyntaxError));
    }
    // Appends the zero word of "end" unless the program already ends with one: {0x43000005}
    // becomes {0x43000005, 0}. An empty program stays empty, which writeToFile() relies on to
    // write nothing.
    if (!words_.empty() && words_.back() != 0) {
        words_.push_back(0);  // the closing "end"
    }
}

std::uint32_t AWGAssemblerImpl::evaluate(const AsmExpression::Ptr& expression) {
    if (!expression || expression->type != AsmOperationType::cmd ||
        expression->command == Assembler::NONE) {
        return 0;
    }
    operands_.clear();
    for (const auto& arg : expression->args) {
        if (arg) {
            operands_.push_back({arg->type, arg->value, arg->name});
        } else {
            // A gap keeps its place in the list, so the operands after it are not shifted and the
            // message can name the right position.
            operands_.push_back({AsmOperationType::value, 0, {}, true});
        }
    }
    return encode(expression->command, operands_);
}

std::uint32_t AWGAssemblerImpl::encode(Assembler::Command command, Operands operands) {
    switch (Assembler::getOpcodeType(command)) {
        case 1:
            return opcode1(command, operands);
        case 2:
            return opcode2(command, operands);
        case 3:
            return opcode3(command, operands);
        case 4:
            return opcode4(command, operands);
        case 5:
            return opcode5(command, operands);
        default:
            return opcode0(command, operands);
    }
}

// The caller must have checked that `index` is within the list. A problem is recorded and 0
// returned, which leaves the bit field empty and lets the remaining operands be checked too.
// Messages count operands from 1.
std::uint32_t AWGAssemblerImpl::registerOperand(Assembler::Command command, Operands operands,
                                                std::size_t index) {
    const auto& operand = operands[index];
    if (operand.missing) {
        errorMessage(ErrorMessages::format(ErrorMessageT::MSG_1,
                                           Assembler::commandToString(command), index + 1));
        return 0;
    }
    return getReg(operand);
}

// Works like registerOperand() for a number or label that has to fit into `bits` bits; the caller
// shifts the result into place.
std::uint32_t AWGAssemblerImpl::valueOperand(Assembler::Command command, Operands operands,
                                             std::size_t index, unsigned bits) {
    const auto& operand = operands[index];
    if (operand.missing) {
        errorMessage(ErrorMessages::format(ErrorMessageT::MSG_2,
                                           Assembler::commandToString(command), index + 1));
        return 0;
    }
    return getVal(operand, bits);
}

// The play word of "cwvf" is unsigned: a negative number would lose its
// upper bits (marker, trigger and precompensation) without notice.
std::uint32_t AWGAssemblerImpl::playWordOperand(Assembler::Command command, Operands operands) {
    const auto& operand = operands[0];
    // This test has to come before getVal(), which would cut -1 down to 0xFFFFFF and accept it.
    // Gaps and labels are left to valueOperand().
    if (!operand.missing && operand.type == AsmOperationType::value && operand.value < 0) {
        errorMessage(ErrorMessages::format(ErrorMessageT::MSG_5, operand.value, 24));
        return 0;
    }
    return valueOperand(command, operands, 0, 24);
}

// Without operands the command value is itself the word, so "end" gives 0.
std::uint32_t AWGAssemblerImpl::opcode0(Assembler::Command command, Operands operands) {
    if (operands.empty()) {
        return static_cast<std::uint32_t>(command);
    }
    errorMessage(
        ErrorMessages::format(ErrorMessageT::MSG_7, Assembler::commandToString(command), 0, 0));
    return 0;
}

std::uint32_t AWGAssemblerImpl::opcode1(Assembler::Command command, Operands operands) {
    if (operands.size() < 2) {
        errorMessage(
            ErrorMessages::format(ErrorMessageT::MSG_7, Assembler::commandToString(command), 1, 2));
        return 0;
    }
    // The register goes in from bit 24 and the value into the low 20 bits: "ld R1, 34" becomes
    // 0xD1000022.
    std::uint32_t word = static_cast<std::uint32_t>(command);
    word |= registerOperand(command, operands, 0) << 24;
    word |= valueOperand(command, operands, 1, 20);
    return word;
}

std::uint32_t AWGAssemblerImpl::opcode2(Assembler::Command command, Operands operands) {
    if (operands.size() != 4) {
        errorMessage(
            ErrorMessages::format(ErrorMessageT::MSG_7, Assembler::commandToString(command), 2, 4));
        return 0;
    }
    // A register from bit 24 and three 8-bit values below it; R1, 2, 3, 4 adds 0x01020304 to the
    // command.
    std::uint32_t word = static_cast<std::uint32_t>(command);
    word |= registerOperand(command, operands, 0) << 24;
    word |= valueOperand(command, operands, 1, 8) << 16;
    word |= valueOperand(command, operands, 2, 8) << 8;
    word |= valueOperand(command, operands, 3, 8);
    return word;
}

std::uint32_t AWGAssemblerImpl::opcode3(Assembler::Command command, Operands operands) {
    // The enumerator's value 1 is no machine word. The word used instead is that of "addi" with
    // all fields zero.
    if (command == Assembler::NOP) {
        return 0x40000000;
    }
    const std::size_t n = operands.size();
    if (n <= 1) {
        errorMessage(ErrorMessages::format(ErrorMessageT::MSG_4,
                                           Assembler::commandToString(command), 3, 2, n));
        return 0;
    }
    if (isRegisterAlu(command) && n != 2) {
        // Encoding goes on after this message; the resulting word does not matter, because
        // finishWords() will throw.
        errorMessage(errMsg[ErrorMessageT::MSG_6]);
    }
    std::uint32_t word;
    if (n == 3 && command == Assembler::WVFS) {
        // In this form the first operand is a single bit, placed at bit 24, instead of a register:
        // "wvfs 1, R4, 7" becomes 0x31400007. The command value is not used here, since its own
        // low bit would fall into the value field.
        word = (valueOperand(command, operands, 0, 1) | 0x30u) << 24;
    } else {
        word = static_cast<std::uint32_t>(command);
        word |= registerOperand(command, operands, 0) << 24;
    }
    // Shared by both forms above: the second operand is a register at bit 20.
    word |= registerOperand(command, operands, 1) << 20;
    if (n == 3) {
        word |= valueOperand(command, operands, 2, 20);
    }
    return word;
}

// These commands take up the whole top byte, so a register starts at bit 20 and not at bit 24.
// Which operands are allowed depends on their number first and on the command second.
std::uint32_t AWGAssemblerImpl::opcode4(Assembler::Command command, Operands operands) {
    const auto word = static_cast<std::uint32_t>(command);
    const std::size_t n = operands.size();
    // Named only in a diagnostic.
    const auto mnemonic = [command] { return Assembler::commandToString(command); };
    switch (n) {
        case 0:
            switch (command) {
                case Assembler::WPRF:  // also "wwvfq"
                case Assembler::WWVF:
                case Assembler::TRAP:
                case Assembler::IRPT:
                case Assembler::FB:
                    return word;
                default:
                    errorMessage(ErrorMessages::format(ErrorMessageT::MSG_4, mnemonic(), 4, 1, 0));
                    return 0;
            }
        case 1:
            switch (command) {
                case Assembler::CWVF:
                    return word | playWordOperand(command, operands);
                case Assembler::FB:
                    // "fb" is valid with a value and without one, so it appears in both switches.
                    return word | valueOperand(command, operands, 0, 24);
                case Assembler::ST:
                case Assembler::CWVFR:
                    // The shift binds tighter than the OR: "cwvfr R2" gives 0xF9200000.
                    return word | registerOperand(command, operands, 0) << 20;
                case Assembler::WTRIGI:
                    // Five bits allow values up to 31.
                    return 0xFD000000u | valueOperand(command, operands, 0, 5);
                case Assembler::JMP:
                    return 0xFE000000u | valueOperand(command, operands, 0, 20);
                default:
                    errorMessage(ErrorMessages::format(ErrorMessageT::MSG_7, mnemonic(), 4, 2));
                    return 0;
            }
        case 2: {
            if (command == Assembler::ST) {
                std::uint32_t result = 0xF6000000u | registerOperand(command, operands, 0) << 20;
                const std::uint32_t address = valueOperand(command, operands, 1, 20);
                // The address has to lie below the target's userRegisterCount, a tighter limit
                // than the 20 bits of the field. "st R1, 5" gives 0xF6100005 if the target has
                // more than five user registers.
                if (address < constants_.userRegisterCount) {
                    result |= address;
                } else {
                    errorMessage(
                        ErrorMessages::format(ErrorMessageT::MSG_10, constants_.userRegisterCount));
                }
                return result;
            }
            // The conditional branches and every other command: a register
            // and a 20-bit value or label.
            std::uint32_t result = word | registerOperand(command, operands, 0) << 20;
            // For "brnz R2, loop" with the label at address 5 the result is 0xF4200005.
            result |= valueOperand(command, operands, 1, 20);
            return result;
        }
        default:
            errorMessage(ErrorMessages::format(ErrorMessageT::MSG_7, mnemonic(), 4, 2));
            return word;
    }
}

std::uint32_t AWGAssemblerImpl::opcode5(Assembler::Command command, Operands operands) {
    if (operands.size() != 2) {
        errorMessage(
            ErrorMessages::format(ErrorMessageT::MSG_7, Assembler::commandToString(command), 5, 2));
        return 0;
    }
    // Two 14-bit values side by side, the first from bit 14 and the second from bit 0; 1 and 2 add
    // 0x4002 to the command.
    std::uint32_t word = static_cast<std::uint32_t>(command);
    word |= valueOperand(command, operands, 0, 14) << 14;
    word |= valueOperand(command, operands, 1, 14);
    return word;
}

std::uint32_t AWGAssemblerImpl::getReg(const AsmOperand& operand) {
    if (operand.type != AsmOperationType::reg) {
        errorMessage(errMsg[ErrorMessageT::MSG_8]);
        return 0;
    }
    // The count is the first invalid number: with a registerCount of 16, R15 passes and R16 is
    // reported. Widening to 64 bits keeps the comparison free of sign trouble.
    if (operand.value < 0 ||
        static_cast<std::uint64_t>(operand.value) >= constants_.registerCount) {
        errorMessage(errMsg[ErrorMessageT::MSG_3]);
        return 0;
    }
    return static_cast<std::uint32_t>(operand.value);
}

std::uint32_t AWGAssemblerImpl::getVal(const AsmOperand& operand, unsigned bits) {
    // Shifting a 32-bit value by 32 is undefined, hence the separate case. For 20 bits the mask is
    // 0xFFFFF.
    const std::uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    switch (operand.type) {
        case AsmOperationType::value:
            // Compared in 64 bits because a full mask does not fit into a signed 32-bit number.
            // With 20 bits, 1048575 passes and 1048576 is reported. Negative numbers pass and are
            // cut to two's complement below, so -1 becomes 0xFFFFF.
            if (static_cast<std::int64_t>(operand.value) > static_cast<std::int64_t>(mask)) {
                errorMessage(ErrorMessages::format(ErrorMessageT::MSG_5, operand.value, bits));
                return 0;
            }
            return static_cast<std::uint32_t>(operand.value) & mask;
        case AsmOperationType::name: {
            // Works for labels defined later in the program too, because the table is filled
            // before any word is encoded.
            const LabelDefinition* const definition = labels_.find(operand.name);
            if (definition == nullptr) {
                errorMessage(
                    ErrorMessages::format(ErrorMessageT::MSG_120, std::string(operand.name)));
                return 0;
            }
            return static_cast<std::uint32_t>(definition->address) & mask;
        }
        default:
            // Reached, for example, when a register stands where a number or label belongs.
            errorMessage(errMsg[ErrorMessageT::MSG_9]);
            return 0;
    }
}

// Records the problem under currentLine_ and lets the caller go on; the mark set here is what
// makes finishWords() throw.
void AWGAssemblerImpl::errorMessage(const std::string& text) {
    messages_.push_back({currentLine_, text});
    parserContext_.setSyntaxError();
}

// Takes the line from the parser, since currentLine_ belongs to the encoding step.
void AWGAssemblerImpl::parserMessage(std::int32_t line, const std::string& text) {
    // A line number is never negative; one that wrapped is shown as counted.
    messages_.push_back({static_cast<std::uint32_t>(line), text});
    parserContext_.setSyntaxError();
}

std::string AWGAssemblerImpl::getReport() const {
    std::string report;
    for (const auto& message : messages_) {
        report += "Assembler Error (line: ";
        report += std::to_string(message.line);
        report += "): ";
        report += message.text;
        report += '\n';
    }
    return report;
}

std::int32_t AWGAssemblerImpl::labelAddress(const std::string& name) const {
    const LabelDefinition* const definition = labels_.find(name);
    // 0 is a valid address, so an unknown name is answered with -1.
    return definition == nullptr ? -1 : definition->address;
}

// `base` shifts only the printed addresses. Labels are matched against the plain index into
// words_, as that is how they were defined.
void AWGAssemblerImpl::printOpcode(std::int32_t base, std::ostream& out) const {
    // The first name defined for each address, by address.
    std::vector<std::pair<LabelDefinition, const std::string*>> byAddress;
    byAddress.reserve(labels_.size());
    for (std::size_t id = 0; id < labels_.size(); ++id) {
        byAddress.emplace_back(labels_.definition(id), &labels_.name(id));
    }
    std::sort(byAddress.begin(), byAddress.end(), [](const auto& a, const auto& b) {
        // Names that share an address are sorted by definition order, so the first one defined
        // comes first and is the one printed.
        return a.first.address != b.first.address ? a.first.address < b.first.address
                                                  : a.first.order < b.first.order;
    });
    auto label = byAddress.begin();
    for (std::size_t i = 0; i < words_.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        // Passes over further names of an earlier address. With two labels at 3, the first is
        // printed at index 3 and the second is skipped here at index 4.
        while (label != byAddress.end() && label->first.address < index) {
            ++label;
        }
        if (label != byAddress.end() && label->first.address == index) {
            out << *label->second << '\n';
            ++label;
        }
        const std::string address =
            hex8(static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(i));
        if (!listingKept_) {
            out << address << ": " << hex8(words_[i]) << '\n';
        } else if (i < listingLines_.size()) {
            // A word and its text share an index because both passes of assembleRecords() skip the
            // same records.
            out << address << ": " << hex8(words_[i]) << ' ' << listingLines_[i] << '\n';
        } else if (words_[i] == 0) {
            out << address << ": " << hex8(words_[i]) << " \tend\n";
        }
    }
}

void AWGAssemblerImpl::writeToFile(const std::string& path) {
    // After an error or without words no file is created and no exception is thrown.
    if (parserContext_.hadSyntaxError() || words_.empty()) {
        return;
    }
    ElfWriter writer(2);  // an executable image
    // The offset is read at this point, so it must have been set before the file is written.
    writer.setMemoryOffset(memoryOffset_ + 128u);
    writer.addCode(words_);
    const std::string comment = "KQ AWG Assembler Version " + releaseYearMonth();
    writer.addData(comment.data(), comment.size(), ".comment");
    // Only the last part of the path is stored; the directories stay out of the image. Without a
    // source file the section content is empty.
    const std::string fileName = sourceFileName_.empty()
                                     ? std::string()
                                     : std::filesystem::path(sourceFileName_).filename().string();
    writer.addData(fileName.data(), fileName.size(), ".filename");
    writer.addData(sourceText_.data(), sourceText_.size(), ".asm");
    // From here on the words are gone, even if the write below fails. A second call returns at the
    // first test and printOpcode() lists nothing until a program is assembled again.
    words_.clear();
    if (!writer.writeFile(path)) {
        BOOST_THROW_EXCEPTION(
            RIZUZCompilerException(ErrorMessages::format(ErrorMessageT::MSG_148, path)));
    }
}

}  // namespace tarvek
