/*
 * Turns the pieces of one parsed line into a cmd node, either for a placeholder line or for an
 * instruction or label line. Errors go to the context, and a null result is kept for lines that
 * offer nothing to build from. Labels are also registered in the context as lines are handled, so
 * duplicate detection depends on the context being shared between lines.
 */
#include "asm/asm_line_builders.hpp"

#include <utility>

namespace tarvek {

namespace {

constexpr const char* kWhiteSpace = " \t\n\v\f\r";

// Text made up of white space alone gives an empty string; the early return also keeps npos out of
// the length arithmetic below.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

}  // namespace

AsmExpression::Ptr addNode(AsmParserContext& context, const std::string* text) {
    if (text == nullptr) {
        context.raiseError("line needs to contain node");
        return nullptr;
    }
    auto node = std::make_shared<AsmExpression>();
    node->type = AsmOperationType::cmd;
    node->command = Assembler::NONE;

    // Split at runs of '#': exactly one run gives the two parts wanted.
    const auto run = text->find('#');
    // For "placeholder ## a" the run starts at 12 and afterRun is 14, leaving " a", which is
    // trimmed to "a". When nothing follows the run, afterRun is npos.
    const auto afterRun = run == std::string::npos ? run : text->find_first_not_of('#', run);
    const bool oneRun =
        run != std::string::npos &&
        (afterRun == std::string::npos || text->find('#', afterRun) == std::string::npos);
    if (!oneRun) {
        context.raiseError("line needs to contain exactly one '#' character");
        return node;
    }
    // A line ending in '#' gets an empty text rather than no value, which sets it apart from the
    // rejected line above.
    node->nodeText =
        afterRun == std::string::npos ? std::string() : trimmed(text->substr(afterRun));
    return node;
}

AsmExpression::Ptr addCommand(AsmParserContext& context, AsmExpression::Ptr operands,
                              const AsmExpression::Ptr& commandName, std::int32_t pc,
                              const std::string* labelText) {
    if (!commandName && labelText == nullptr) {
        context.raiseError("line needs to contain label, command, or both");
        return nullptr;
    }
    // Reusing the list node keeps the operands already collected in args; only its type, address
    // and command are filled in here.
    AsmExpression::Ptr node = operands ? std::move(operands) : std::make_shared<AsmExpression>();
    node->type = AsmOperationType::cmd;
    node->value = pc;
    if (commandName) {
        const std::string& text = commandName->name;
        // Only the part before the first blank is looked up; without a blank, find gives npos and
        // substr takes the whole name.
        const std::string mnemonic = text.substr(0, text.find(' '));
        node->command = Assembler::commandFromString(mnemonic);
        if (node->command == Assembler::NONE) {
            context.raiseError("unknown command: " + mnemonic);
        }
    }
    if (labelText != nullptr) {
        // The lookup has to come before addLabel, or the name just added would count as its own
        // duplicate.
        if (context.hasLabel(*labelText)) {
            context.raiseError("label " + *labelText + " defined multiple times");
        }
        context.addLabel(*labelText);
        // With a command present, its code stays and the label is merely attached. The check at
        // the top ensures one of the two branches replaces the default END.
        if (!commandName) {
            node->command = Assembler::LABEL;
        }
        node->label = AsmParserContext::Label{pc, *labelText};
    }
    return node;
}

}  // namespace tarvek
