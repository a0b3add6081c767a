#pragma once

// Comments that quote the source: the first instruction of each run of
// instructions from one source line gets "N: <text of line N>".

#include <string>
#include <vector>

#include "asm/asm_list.hpp"

namespace tarvek {

// One forward pass. An entry of line 0 ends the current run; an entry of a
// positive line other than the run's, whose source text is not empty and
// which is an instruction (not a placeholder, empty entry, no-op or label),
// gets the comment (replacing any it had) and starts a run. Lines beyond
// `sourceLines` have no text and get no comment.
void addSourceLineComments(AsmList& program, const std::vector<std::string>& sourceLines);

}  // namespace tarvek
