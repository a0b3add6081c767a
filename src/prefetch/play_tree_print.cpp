// The play tree with its planning state, one node per line: "[", the node's
// suppress bits as a decimal number in 8 columns, "]", the indentation, then
// the node. A sequence forms a column; loop bodies and branch alternatives
// are indented by two more blanks. Identifiers, split counts, registers and
// rates are written in hexadecimal, sizes and addresses in decimal.

#include <iomanip>
#include <ostream>

#include "foundation/logging.hpp"
#include "prefetch/prefetch.hpp"

namespace tarvek {

namespace {

// Keeps the stream's format across the print, also when it throws.
class FormatGuard {
  public:
    // Width needs no saving, since it falls back to zero after each formatted output. The stream
    // is held by reference and has to outlive the guard.
    explicit FormatGuard(std::ostream& out) : out_(out), flags_(out.flags()), fill_(out.fill()) {}
    ~FormatGuard() {
        out_.flags(flags_);
        out_.fill(fill_);
    }
    FormatGuard(const FormatGuard&) = delete;
    FormatGuard& operator=(const FormatGuard&) = delete;

  private:
    std::ostream& out_;
    std::ios_base::fmtflags flags_;
    char fill_;
};

// Text does not follow the stream's hexadecimal flag, so 255 stays 255 instead of becoming ff,
// while a width set before it still applies.
std::string decimal(std::uint64_t value) {
    return std::to_string(value);
}

// -1 for no register.
std::int32_t registerNumber(AsmRegister reg) {
    // The callers write this number to a hexadecimal stream, where register 10 appears as Ra and
    // the -1 of a missing register as Rffffffff.
    return reg.isValid() ? reg.index : -1;
}

}  // namespace

// Walks the tree with its own stack instead of recursion. Whatever comes later in the output is
// pushed first: the successor of a branch or loop goes below its bodies. A null start prints from
// the root, and without a root nothing is written.
void Prefetch::print(std::ostream& out, const Node::Ptr& start, std::int32_t depth) const {
    const Node* first = start ? start.get() : root_.get();
    if (first == nullptr) {
        return;
    }
    // Must come before the next statement, which changes the very flags and fill character it
    // saves.
    const FormatGuard guard(out);
    out << std::hex << std::right << std::setfill(' ');

    // A node to print (then what follows it at the same depth), or the
    // "branch" line that opens an alternative.
    struct Item {
        // A plain pointer is enough: the tree owns the nodes and printing does not change it.
        const Node* node;
        std::int32_t depth;
        bool opensAlternative;
        // The first alternative continues the line its branch node has begun with the suppress
        // bits; later ones start a line of their own.
        bool firstInList;
    };
    // A negative depth would turn into a huge size when the indentation string is built.
    std::vector<Item> stack{{first, std::max(depth, 0), false, false}};
    while (!stack.empty()) {
        // Copied, because the pop and the pushes below would invalidate a reference into the
        // stack.
        const Item item = stack.back();
        stack.pop_back();
        const Node& node = *item.node;
        const std::string indent(static_cast<std::size_t>(item.depth), ' ');
        if (item.opensAlternative) {
            if (!item.firstInList) {
                // Ten blanks match the width of the bracketed column, 1 + 8 + 1, so that later
                // alternatives line up with the first.
                out << std::string(10, ' ') << indent;
            }
            out << "branch\n";
            // The same node comes back as an ordinary item, two blanks deeper, and is then printed
            // with its successors.
            stack.push_back({&node, item.depth + 2, false, false});
            continue;
        }

        // With suppress bits 5 at depth 2 this gives a bracket, seven blanks, the 5, the closing
        // bracket and two blanks.
        out << '[' << std::setw(8) << decimal(node.config.suppress) << ']' << indent;
        switch (node.type) {
            case Node::NodeType::branch:
                if (node.next) {
                    stack.push_back({node.next.get(), item.depth, false, false});
                }
                // Pushed from last to first so that the first is popped first. The test before the
                // decrement ends the loop at 0 without wrapping the unsigned index.
                for (std::size_t i = node.branches.size(); i-- > 0;) {
                    if (node.branches[i]) {
                        stack.push_back({node.branches[i].get(), item.depth, true, i == 0});
                    }
                }
                continue;
            case Node::NodeType::loop:
                if (node.next) {
                    stack.push_back({node.next.get(), item.depth, false, false});
                }
                if (node.loop) {
                    // The body follows on lines of its own, each with its own suppress column.
                    out << "loop\n";
                    stack.push_back({node.loop.get(), item.depth + 2, false, false});
                }
                continue;
            case Node::NodeType::load:
            case Node::NodeType::play:
            case Node::NodeType::setvar:
            case Node::NodeType::rate:
            case Node::NodeType::lock:
            case Node::NodeType::unlock:
            case Node::NodeType::sync_baltor:
            case Node::NodeType::table:
            case Node::NodeType::setprecomp:
            case Node::NodeType::sync_quensa:
            case Node::NodeType::plainload:
            case Node::NodeType::awg_ready:
                printNode(out, node);
                if (node.next) {
                    stack.push_back({node.next.get(), item.depth, false, false});
                }
                continue;
        }
        // A kind the planner does not know: its part of the tree ends here.
        logging::detail::LogRecord(logging::Severity::debug)
            << "Unknown Node::NodeType with code " << static_cast<std::int32_t>(node.type) << ".";
    }
}

// Completes the line that print has begun, and relies on the hexadecimal format set there: an
// asmId of 26 is written as 1a. Waveform names are those of the node's current device index.
void Prefetch::printNode(std::ostream& out, const Node& node) const {
    const auto name = node.waveAtCurrentDeviceIndex();
    // Reads through cachePointer, so callers test the pointer first.
    const auto cacheStart = [](const PrefetcherNodeState& s) {
        return " @ " + decimal(s.cachePointer->start);
    };
    switch (node.type) {
        case Node::NodeType::load: {
            // Leaves before the planning state is looked up; only a load with a waveform goes on
            // to it.
            if (!name) {
                out << "load asmID " << node.asmId << '\n';
                return;
            }
            const PrefetcherNodeState& s = stateAt(node);
            out << "load " << *name << " (" << s.splitCount << ')';
            if (s.cachePointer) {
                out << cacheStart(s);
            }
            out << " with R" << registerNumber(loadRegister(node)) << " asmID " << node.asmId;
            if (!node.play.empty()) {
                out << " pointing to asmID ";
                for (const auto& entry : node.play) {
                    // The entries are weak, and a play that no longer exists is passed over.
                    if (const Node::Ptr served = entry.lock()) {
                        out << served->asmId << ' ';
                    }
                }
            }
            // The closing pair is the cache in use at this load, then the cache left free.
            out << '(' << decimal(usedCache(&node)) << ',' << decimal(s.freeCache) << ")\n";
            return;
        }
        case Node::NodeType::play:
        case Node::NodeType::table: {
            const bool isPlay = node.type == Node::NodeType::play;
            if (!name) {
                out << (isPlay ? "play" : "table") << '\n';
                return;
            }
            const PrefetcherNodeState& s = stateAt(node);
            out << (isPlay ? "play " : "table ") << *name << " (" << s.splitCount << ')';
            if (s.cachePointer) {
                out << cacheStart(s);
            }
            if (const Node::Ptr load = node.loadNode.lock()) {
                // Uses find instead of stateAt, so a load without a record just drops its address
                // from the line. A second " @ " is thus the start of the load's cache area, after
                // that of the play itself.
                if (const PrefetcherNodeState* const record = nodeStates_.find(load.get());
                    record != nullptr && record->cachePointer) {
                    out << cacheStart(*record);
                }
                out << " (load-asmID " << load->asmId << ')';
            }
            // A table entry shows its cache address register directly, whereas a play goes through
            // loadRegister like the loads do.
            const AsmRegister reg = isPlay ? loadRegister(node) : s.cacheAddressReg;
            out << " with R" << registerNumber(reg) << " asmID " << node.asmId << " rate "
                << node.config.rate << " globalRate " << node.globalRate << " precompFlags "
                << decimal(node.config.precompFlags) << '\n';
            return;
        }
        case Node::NodeType::setvar:
            out << "setvar  R" << registerNumber(node.indexOffsetReg) << " asmID " << node.asmId
                << '\n';
            return;
        case Node::NodeType::rate:
            out << "rate " << node.globalRate << '\n';
            return;
        case Node::NodeType::lock:
            // A lock may have no waveform; the name is then left blank.
            out << "lock " << name.value_or("") << '\n';
            return;
        case Node::NodeType::unlock:
            out << "unlock " << name.value_or("") << '\n';
            return;
        case Node::NodeType::sync_baltor:
            out << "sync_baltor\n";
            return;
        case Node::NodeType::setprecomp:
            out << "setPrecomp " << decimal(node.config.precompFlags) << '\n';
            return;
        case Node::NodeType::sync_quensa:
            out << "sync_quensa asmID " << node.asmId << '\n';
            return;
        case Node::NodeType::plainload:
            if (!name) {
                out << "plainload asmID " << node.asmId << '\n';
                return;
            }
            // Unlike a load, it shows neither cache addresses nor the plays it serves.
            out << "plainload " << *name << " (" << stateAt(node).splitCount << ") with R"
                << registerNumber(loadRegister(node)) << " asmID " << node.asmId << '\n';
            return;
        case Node::NodeType::awg_ready:
            out << "awg_ready asmID " << node.asmId << '\n';
            return;
        default:
            return;
    }
}

}  // namespace tarvek
