#include "asm/asm_list.hpp"

#include <iostream>
#include <iterator>
#include <ostream>
#include <string>

#include "asm/node.hpp"

namespace tarvek {
namespace {

// Per thread, so compilations on different threads number their entries
// apart; the compile pipeline resets it at the start of each compilation.
// Unsigned, so that it wraps instead of overflowing.
thread_local std::uint32_t nextID = 0;

// A long program's list holds an entry per instruction, placeholder and
// label: the record stays at three registers of one word each.
static_assert(sizeof(AsmRegister) == 4);
static_assert(sizeof(Assembler) == 48);
static_assert(sizeof(AsmList::Asm) == 80);

bool isMessageOrComment(Assembler::Command command) {
    return static_cast<std::uint32_t>(command) - 3u < 3u;
}

// A number right-aligned in three characters; wider numbers take the room
// they need. Independent of the stream's own width and fill settings.
std::string rightAligned3(std::int32_t value) {
    std::string text = std::to_string(value);
    if (text.size() < 3) {
        text.insert(0, 3 - text.size(), ' ');
    }
    return text;
}

}  // namespace

AsmList::Asm::Asm(Assembler instruction, std::int32_t line)
    : instruction(std::move(instruction)),
      id(createUniqueID(false)),
      line(line),
      noOptimize(isMessageOrComment(this->instruction.command)) {}

AsmList::Asm::Asm(std::int32_t id, Assembler instruction, std::int32_t line,
                  std::shared_ptr<Node> node, bool noOptimize)
    : instruction(std::move(instruction)),
      id(id),
      line(line),
      node(std::move(node)),
      noOptimize(noOptimize) {}

std::int32_t AsmList::Asm::createUniqueID(bool reset) {
    if (reset) {
        nextID = 0;
        return 0;
    }
    return static_cast<std::int32_t>(nextID++);
}

void AsmList::append(AsmList&& other) {
    Entries& run = other.entries_;
    if (entries_.capacity() - entries_.size() >= run.size()) {
        // Room enough here: the entries move in and this list keeps the
        // buffer it has (a program list reserved for the whole program).
        entries_.insert(entries_.end(), std::make_move_iterator(run.begin()),
                        std::make_move_iterator(run.end()));
    } else if (entries_.empty()) {
        entries_ = std::move(run);
    } else if (run.size() > entries_.size() && run.capacity() - run.size() >= entries_.size()) {
        // A longer run with room for this list keeps its buffer and takes
        // this list's entries in front: the long run moves within memory it
        // already has instead of into a fresh buffer, which costs as much
        // as the run is long (the program of a long unrolled loop is taken
        // into the short list of the statements before it this way). Only a
        // list that at least doubles moves its entries, so appending stays
        // linear in the entries appended.
        run.insert(run.begin(), std::make_move_iterator(entries_.begin()),
                   std::make_move_iterator(entries_.end()));
        entries_.swap(run);
    } else {
        entries_.insert(entries_.end(), std::make_move_iterator(run.begin()),
                        std::make_move_iterator(run.end()));
    }
    run.clear();
}

AsmList::iterator AsmList::insert(const_iterator pos, AsmList&& run) {
    auto it = entries_.insert(pos, std::make_move_iterator(run.entries_.begin()),
                              std::make_move_iterator(run.entries_.end()));
    run.entries_.clear();
    return it;
}

std::int32_t AsmList::maxRegister() const {
    std::int32_t highest = 0;
    for (const auto& entry : entries_) {
        const auto reg = entry.instruction.highestRegisterNumber();
        if (reg && *reg > highest) {
            highest = *reg;
        }
    }
    return highest;
}

void AsmList::print(bool showPlaceholders, std::ostream& out, bool showLineAndId) const {
    for (const auto& entry : entries_) {
        if (showLineAndId) {
            out << rightAligned3(entry.line) << " (" << rightAligned3(entry.id) << "): ";
        }
        if (entry.instruction.command != Assembler::NONE) {
            out << entry.instruction.str(true) << '\n';
        } else if (!showPlaceholders) {
            out << '\n';
        } else if (!entry.node) {
            out << "// <empty command>\n";
        } else {
            out << "// placeholder: " << entry.node->toString() << '\n';
        }
    }
}

void AsmList::print(bool showPlaceholders, bool showLineAndId) const {
    print(showPlaceholders, std::cout, showLineAndId);
}

}  // namespace tarvek
