#pragma once

// The map from emitted instructions back to the program list and the source,
// as the image's ".linenr" section stores it.

#include <cstdint>
#include <vector>

#include "asm/asm_list.hpp"

namespace tarvek {

// Four values per emitted instruction, in program order: base + n, n (the
// 0-based number among emitted instructions), the 1-based position among the
// entries that are not placeholders or empty (labels counted), and the
// entry's source line. Placeholders and empty entries count nothing; labels
// only advance the position.
std::vector<std::int32_t> lineMap(const AsmList& program, std::int32_t base);

}  // namespace tarvek
