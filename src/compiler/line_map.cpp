#include "compiler/line_map.hpp"

namespace tarvek {

std::vector<std::int32_t> lineMap(const AsmList& program, std::int32_t base) {
    std::vector<std::int32_t> map;
    forEachLineMapRow(program, base,
                      [&map](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
                          map.insert(map.end(), {a, b, c, d});
                      });
    return map;
}

}  // namespace tarvek
