#pragma once

// Taking a child's result into its parent's. A child result that nobody else
// holds gives its records and values up (moved, not copied), so lowering a
// long program costs time in proportion to its length, not to its length
// times its nesting.

#include "lowering/eval_results.hpp"

#include <cstddef>
#include <memory>
#include <vector>

namespace tarvek {


// Appends the child's instruction records to `into`.
void appendRecords(EvalResults& into, const std::shared_ptr<EvalResults>& child);
// Appends the child's values to `into`.
void appendValues(EvalResults& into, const std::shared_ptr<EvalResults>& child);

}  // namespace tarvek

namespace tarvek {

// The child's values, moved out when nobody else holds the child.
std::vector<EvalResultValue> takeValues(const std::shared_ptr<EvalResults>& child);

}  // namespace tarvek

namespace tarvek {

// The records of a statement list, gathered while its statements are
// evaluated and joined once at the end. Appending every statement's records
// to one growing list would move the whole list to a larger buffer again and
// again, each time into fresh memory once the list is large; here a long list
// fills chunks of bounded size (which the heap recycles) and is written to
// its final buffer once.
class RecordChunks {
  public:
    // Entries of one chunk: small enough to come from the heap, large enough
    // that the chunks of a long list are few.
    static constexpr std::size_t kChunkEntries = 512;
    // Lists of at least this many entries are long.
    static constexpr std::size_t kLongList = 4096;
    // Room a long joined list keeps after its entries: a list around it with
    // a few statements more, the frame of the program and what the back end
    // puts in front of its placeholders then fit without moving the program
    // to a larger buffer.
    static constexpr std::size_t kTailRoom = 256;

    // From now on records taken go straight to the end of `target`, which
    // the list is written to in place (joinInto does nothing then). Set
    // before anything was taken.
    void writeInto(AsmList* target) { target_ = target; }

    // Moves (or, when someone else holds the child, copies) the child's
    // records to the end.
    void take(const std::shared_ptr<EvalResults>& child);
    // Appends everything gathered to the list `into`, in order, and leaves
    // this empty.
    void joinInto(AsmList& into);

  private:
    void seal();

    std::vector<AsmList> sealed_;
    AsmList current_;
    AsmList* target_ = nullptr;
};

}  // namespace tarvek
