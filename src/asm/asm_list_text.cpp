// The text form of a program list: assembly text in which each placeholder
// line carries its play node as JSON, and the way back from that text to a
// list with equal entries and a rebuilt play tree.

#include <unordered_set>

#include <boost/json.hpp>

#include "asm/asm_list.hpp"
#include "asm/awg_assembler.hpp"
#include "asm/node.hpp"
#include "device/device_constants.hpp"
#include "foundation/exception.hpp"

namespace tarvek {

namespace {

constexpr std::string_view kDisableOptMarker = " #disableOpt";

bool isMessageOrComment(Assembler::Command command) {
    return static_cast<std::uint32_t>(command) - 3u < 3u;
}

bool isMessage(Assembler::Command command) {
    return command == Assembler::MSG || command == Assembler::ERR;
}

// Whether the reader reads `text` back as the one name it is: a word that is
// neither a number nor a register.
bool readsAsName(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    const auto letter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!letter(text[0])) {
        return false;
    }
    bool allDigitsAfterFirst = text.size() > 1;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (!letter(text[i]) && !digit(text[i])) {
            return false;
        }
        allDigitsAfterFirst = allDigitsAfterFirst && digit(text[i]);
    }
    return !((text[0] == 'R' || text[0] == 'r') && allDigitsAfterFirst);
}

// A message text as one quoted operand, so that texts of several words,
// numbers and line breaks come back whole.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    out += '"';
    return out;
}

std::string unquoted(const std::string& text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        return text;
    }
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 2 < text.size()) {
            c = text[++i];
            c = c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        }
        out += c;
    }
    return out;
}

// An instruction comment on one line: backslashes and line breaks as the
// escapes of the message texts, which commentText reads back.
std::string escapedComment(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string commentText(const std::string& text) {
    if (text.find('\\') == std::string::npos) {
        return text;
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '\\' && (next == '\\' || next == 'n' || next == 'r')) {
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// The line of an instruction: its comment escaped when it needs it.
std::string instructionLine(const Assembler& instruction) {
    if (instruction.comment.find_first_of("\\\n\r") == std::string::npos) {
        return instruction.str(true);
    }
    Assembler escaped = instruction;
    escaped.comment = escapedComment(instruction.comment);
    return escaped.str(true);
}

// The line of a msg or err entry: its texts quoted unless they read back as
// they are, its comment escaped.
std::string messageLine(Assembler instruction) {
    instruction.comment = escapedComment(instruction.comment);
    for (auto* immediates : {&instruction.leadingImmediates, &instruction.trailingImmediates}) {
        for (auto& immediate : *immediates) {
            if (immediate.holdsText() && !readsAsName(immediate.text())) {
                immediate = Immediate(quoted(immediate.text()));
            }
        }
    }
    return instruction.str(true);
}

// Compact JSON whose text holds neither '#' (which ends the placeholder's
// marker) nor "//" (which starts a comment): both can only stand inside
// strings, where they are written as escapes.
std::string placeholderJson(const boost::json::object& json) {
    const std::string text = boost::json::serialize(json);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '#') {
            out += "\\u0023";
        } else if (c == '/') {
            out += "\\/";
        } else {
            out += c;
        }
    }
    return out;
}

bool isWritten(const AsmList::Asm& entry) {
    return entry.instruction.command != Assembler::NONE || entry.node != nullptr;
}

// Every written entry comes back as one entry with an id of its own, in
// order, so the numbers count the written entries.
Node::AsmIdNumbering numberWrittenEntries(const AsmList& list) {
    Node::AsmIdNumbering numbering;
    std::int32_t number = 0;
    for (const auto& entry : list) {
        if (isWritten(entry)) {
            numbering[entry.id] = number++;
        }
    }
    return numbering;
}

// Registers of a line back into the slots, as the command's order says.
void placeRegisters(Assembler& instruction, const std::vector<std::int32_t>& registers) {
    const auto reg = [&registers](std::size_t i) { return AsmRegister(registers[i]); };
    switch (Assembler::getRegisterOrder(instruction.command)) {
        case Assembler::sourceOnly:
            if (!registers.empty()) {
                instruction.source = reg(0);
            }
            break;
        case Assembler::destinationOnly:
            if (!registers.empty()) {
                instruction.destination = reg(0);
            }
            break;
        case Assembler::thirdThenSource:
            if (!registers.empty()) {
                instruction.third = reg(0);
            }
            if (registers.size() > 1) {
                instruction.source = reg(1);
            }
            break;
        case Assembler::destinationThenSource:
            if (!registers.empty()) {
                instruction.destination = reg(0);
            }
            if (registers.size() > 1) {
                instruction.source = reg(1);
            }
            break;
        case Assembler::noRegister:
            break;
    }
}

// The instruction of a line: leading values, registers, trailing values and
// at most one name, each run ending at an operand of another kind.
Assembler instructionOf(const AsmExpression& line) {
    Assembler instruction(line.command);
    const auto& args = line.args;
    std::size_t i = 0;
    const auto is = [&](AsmOperationType type) { return i < args.size() && args[i]->type == type; };
    for (; is(AsmOperationType::value); ++i) {
        instruction.leadingImmediates.emplace_back(static_cast<int>(args[i]->value));
    }
    std::vector<std::int32_t> registers;
    for (; is(AsmOperationType::reg); ++i) {
        registers.push_back(args[i]->value);
    }
    placeRegisters(instruction, registers);
    for (; is(AsmOperationType::value); ++i) {
        instruction.trailingImmediates.emplace_back(static_cast<int>(args[i]->value));
    }
    if (is(AsmOperationType::name)) {
        instruction.label = args[i]->name;
    }
    return instruction;
}

// Refuses play nodes whose owning links (next, loop, alternatives) lead back
// to themselves: such a tree would never be released and never be walked to
// its end. The links of every node read are cut before the refusal.
void refuseLinkCycles(const AsmList& list) {
    std::vector<Node*> nodes;
    for (const auto& entry : list) {
        if (entry.node) {
            nodes.push_back(entry.node.get());
        }
    }
    enum class Mark { open, done };
    std::unordered_map<const Node*, Mark> marks;
    const auto owned = [](Node* node) {
        std::vector<Node*> children;
        if (node->next) {
            children.push_back(node->next.get());
        }
        if (node->loop) {
            children.push_back(node->loop.get());
        }
        for (const auto& branch : node->branches) {
            if (branch) {
                children.push_back(branch.get());
            }
        }
        return children;
    };
    for (Node* root : nodes) {
        if (marks.count(root) != 0) {
            continue;
        }
        // Depth first with an explicit stack of (node, children left).
        std::vector<std::pair<Node*, std::vector<Node*>>> stack;
        marks[root] = Mark::open;
        stack.emplace_back(root, owned(root));
        while (!stack.empty()) {
            auto& [node, children] = stack.back();
            if (children.empty()) {
                marks[node] = Mark::done;
                stack.pop_back();
                continue;
            }
            Node* child = children.back();
            children.pop_back();
            const auto mark = marks.find(child);
            if (mark == marks.end()) {
                marks[child] = Mark::open;
                stack.emplace_back(child, owned(child));
            } else if (mark->second == Mark::open) {
                const auto id = child->nodeId;
                for (Node* read : nodes) {
                    read->next.reset();
                    read->loop.reset();
                    read->branches.clear();
                }
                BOOST_THROW_EXCEPTION(RIZUZCompilerException("play node " + std::to_string(id) +
                                                             " is linked as its own successor"));
            }
        }
    }
}

}  // namespace

std::string AsmList::Asm::serializeNodeToJsonString(
    const std::unordered_map<std::int32_t, std::int32_t>& numbering) const {
    return node ? placeholderJson(node->toJson(numbering)) : std::string();
}

std::string AsmList::serialize() const {
    const Node::AsmIdNumbering numbering = numberWrittenEntries(*this);
    std::string text;
    for (const auto& entry : entries_) {
        const auto command = entry.instruction.command;
        if (command != Assembler::NONE) {
            text += isMessage(command) ? messageLine(entry.instruction)
                                       : instructionLine(entry.instruction);
            if (entry.noOptimize && !isMessageOrComment(command)) {
                text += kDisableOptMarker;
            }
            text += '\n';
        } else if (entry.node) {
            text += "placeholder # ";
            text += entry.serializeNodeToJsonString(numbering);
            text += '\n';
        }
    }
    return text;
}

AsmList AsmList::deserialize(const std::string& text) {
    return parseStringToAsmList(text).first;
}

std::pair<AsmList, std::string> AsmList::parseStringToAsmList(const std::string& text) {
    // The reader needs constants only for assembling, which does not happen
    // here; any kind serves.
    const DeviceConstants constants = getDeviceConstants(AwgDeviceType::quensa);
    AWGAssembler reader(constants);
    const auto lines = reader.assembleStringToExpressionsVec(text);

    AsmList list;
    list.reserve(lines.size());
    std::int32_t lineCounter = 0;
    std::unordered_map<std::int32_t, boost::json::value> nodeJson;
    Node::NodesById nodes;
    for (const auto& line : lines) {
        const auto nextId = [] { return Asm::createUniqueID(false); };
        if (line->label) {
            Assembler label(Assembler::LABEL);
            label.label = line->label->name;
            list.append(Asm(nextId(), std::move(label), lineCounter++, nullptr, false));
            if (line->command == Assembler::LABEL) {
                continue;
            }
        }
        const auto command = line->command;
        if (isMessage(command)) {
            Assembler message(command);
            const bool named = !line->args.empty() && line->args[0]->type == AsmOperationType::name;
            message.trailingImmediates.emplace_back(named ? unquoted(line->args[0]->name)
                                                          : std::string());
            list.append(Asm(nextId(), std::move(message), lineCounter++, nullptr, true));
            continue;
        }
        if (command == Assembler::COMMENT) {
            Assembler comment(Assembler::COMMENT);
            comment.comment = commentText(line->comment);
            list.append(Asm(nextId(), std::move(comment), lineCounter++, nullptr, true));
            continue;
        }
        Assembler instruction = instructionOf(*line);
        std::string comment = commentText(line->comment);
        bool noOptimize = line->optDisabled || isMessageOrComment(command);
        // After a comment the marker is part of the comment's text.
        if (comment.size() >= kDisableOptMarker.size() &&
            comment.compare(comment.size() - kDisableOptMarker.size(), kDisableOptMarker.size(),
                            kDisableOptMarker) == 0) {
            comment.resize(comment.size() - kDisableOptMarker.size());
            noOptimize = true;
        }
        instruction.comment = std::move(comment);
        Asm entry(nextId(), std::move(instruction), lineCounter, nullptr, noOptimize);
        if (line->nodeText) {
            auto& json = nodeJson[entry.id] = boost::json::parse(*line->nodeText);
            entry.node = Node::fromJson(json);
            nodes[entry.node->nodeId] = entry.node;
        }
        list.append(std::move(entry));
        ++lineCounter;
    }
    for (auto& entry : list) {
        if (entry.node) {
            entry.node->installPointers(nodes, nodeJson.at(entry.id));
        }
    }
    refuseLinkCycles(list);
    return {std::move(list), reader.getReport()};
}

}  // namespace tarvek
