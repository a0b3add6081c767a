// The waveform cache's index (a Boost.Serialization text archive of the
// cache entries) through its reader. What was read is written and read
// again and gives the same entries.
//
// A text is refused with the archive library's exception; nothing else.

#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/archive/archive_exception.hpp>

#include "fuzz_support.hpp"
#include "waveform/files/cache_index.hpp"
#include "waveform/files/cached_parser.hpp"

namespace {

bool sameEntries(const tarvek::CachedParser::Entries& a, const tarvek::CachedParser::Entries& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        const auto& x = i->second;
        const auto& y = j->second;
        if (i->first != j->first || x.sourceFile != y.sourceFile || x.cacheFile != y.cacheFile ||
            x.size != y.size || x.lastUse != y.lastUse || x.hash != y.hash) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tarvek::fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tarvek::CachedParser::Entries entries;
    try {
        tarvek::cache_index::read(text, entries);
    } catch (const boost::archive::archive_exception&) {
        return 0;
    }
    tarvek::CachedParser::Entries again;
    tarvek::cache_index::read(tarvek::cache_index::write(entries), again);
    if (!sameEntries(entries, again)) {
        std::abort();
    }
    return 0;
}
