#include "frontend/tesk_ast_program.hpp"

#include <algorithm>
#include <utility>

#include "frontend/tesk_ast_convert.hpp"
#include "frontend/tesk_ast_generic.hpp"
#include "frontend/tesk_ast_memory.hpp"

namespace tarvek {

TeskAstProgramBuilder::TeskAstProgramBuilder()
    : memory_(std::make_unique<detail::TeskAstMemory>()),
      converter_(std::make_unique<detail::ParseTreeConverter>(*memory_)) {}

TeskAstProgramBuilder::~TeskAstProgramBuilder() = default;

TeskAstProgramBuilder::Entry TeskAstProgramBuilder::convert(std::shared_ptr<Expression> node) {
    Entry entry;
    if (!node) {
        return entry;
    }
    entry.isStatementList = node->operation == EOperationType::eSTMTLIST;
    entry.depth = node->depth;
    entry.deepLine = deepLineOf(*node);
    // The parse subtree is the builder's alone: it is let go while it is
    // converted, and whatever is left of it goes with `node`.
    const bool alone = node.use_count() == 1;
    entry.node = converter_->convert(node.get(), alone);
    return entry;
}

void TeskAstProgramBuilder::join(TeskParserContext& context, Entry& list, Entry&& entry,
                                 bool first) {
    if (first) {
        list = std::move(entry);
        return;
    }
    if (list.node && list.isStatementList) {
        // An existing list takes the entry in and keeps its line.
        if (entry.node && entry.depth + 1 > list.depth) {
            list.deepLine = std::min(list.node->line, entry.deepLine);
        }
        list.depth = std::max(list.depth, entry.depth + 1);
        static_cast<TeskStmtList&>(*list.node).appendEntry(std::move(entry.node));
    } else {
        // A new list of the two, with the line at which the parser made it.
        TeskAstSlots entries;
        entries.reserve(2);
        entries.push_back(std::move(list.node));
        entries.push_back(std::move(entry.node));
        list.node = TeskAstNodePtr(new (*memory_) TeskStmtList(
            EValueCategory::eNOVALUECATEGORY, context.currentLineNumber(), EDirection::eINOUT,
            VarType::NoType, std::move(entries)));
        list.isStatementList = true;
        // As for any node: the first of its deepest children.
        const std::int32_t line = context.currentLineNumber();
        list.deepLine = std::min(line, list.depth >= entry.depth ? list.deepLine : entry.deepLine);
        list.depth = std::max(list.depth, entry.depth) + 1;
        context.noteBuiltNode();
    }
    checkNestingDepth(&context, list.depth, list.deepLine);
}

void TeskAstProgramBuilder::statement(TeskParserContext& context,
                                      std::shared_ptr<Expression> node, bool first) {
    join(context, statements_, convert(std::move(node)), first);
}

void TeskAstProgramBuilder::endStatements(TeskParserContext& /*context*/) {
    statementsDone_ = true;
}

void TeskAstProgramBuilder::item(TeskParserContext& context, std::shared_ptr<Expression> node,
                                 bool first) {
    Entry entry;
    if (statementsDone_) {
        // The run of statements just completed is this item.
        entry = std::move(statements_);
        statements_ = Entry{};
        statementsDone_ = false;
    } else {
        entry = convert(std::move(node));
    }
    join(context, program_, std::move(entry), first);
}

TeskAstNodePtr TeskAstProgramBuilder::take() {
    statements_ = Entry{};
    statementsDone_ = false;
    TeskAstNodePtr root = std::move(program_.node);
    program_ = Entry{};
    converter_.reset();
    if (root) {
        // The root releases the memory when it goes, after the nodes below.
        memory_->setOwner(root.get());
        (void)memory_.release();
    }
    return root;
}

}  // namespace tarvek
