/*
 * Checks how the cache loads, evicts and discards its index, without parsing a waveform. Most
 * tests put an index, and often cache files with dummy content, into a scratch directory and then
 * construct a CachedParser. The constructor alone reads the index, evicts and deletes, so the
 * tests go on to compare its entries and the directory with what should be left. The index text
 * comes from cache_index::write, damaged or edited where a test needs it, or is written out by
 * hand.
 */
#include "waveform/files/cached_parser.hpp"

#include <random>

#include <gtest/gtest.h>
#include <boost/filesystem/operations.hpp>

#include "waveform/files/cache_index.hpp"
#include "waveform/files/csv_parser.hpp"
#include "waveform/files/file_hash.hpp"
#include "waveform/files/file_text.hpp"
#include "waveform/files/scratch_directory.hpp"

namespace tarvek {
namespace {

namespace fs = boost::filesystem;
using Key = std::vector<std::uint32_t>;

// Five words, so the key passes the length check in readIndex. The first word decides the map
// order: key(1) sorts before key(2) whatever the order of insertion.
Key key(std::uint32_t n) {
    return {n, 0x11111111, 0x22222222, 0x33333333, n};
}

std::string cacheName(const Key& k) {
    return "csv" + util::wave::hash2str(k) + ".wave";
}

// Builds a record with a chosen age. The constructor stamps the current time, so lastUse is
// overwritten afterwards; eviction order and the exact archive text depend on it. Passing
// `cacheFile` stores a path that does not belong to the key.
CachedParser::CacheEntry entry(const Key& k, std::uint64_t size, std::time_t lastUse,
                               const std::string& cacheFile = "") {
    CachedParser::CacheEntry e("/waves/w" + std::to_string(k[0]) + ".csv",
                               cacheFile.empty() ? "/cache/" + cacheName(k) : cacheFile, size, k,
                               false);
    e.lastUse = lastUse;
    return e;
}

std::string readFile(const fs::path& path) {
    csv::FileText text;
    text.read(path.string());
    return std::string(text.view());
}

TEST(CachedParser, OffWhenSizeIsZero) {
    const testing::ScratchDirectory scratch;
    const fs::path dir = scratch.path() / "cache";
    const CachedParser parser(0, dir);
    EXPECT_FALSE(parser.isEnabled());
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(parser.getHash(scratch.write("a.csv", "1\n")).empty());
    // The explicit string_view picks the overload for content; a bare literal would be ambiguous.
    EXPECT_TRUE(parser.getHash(std::string_view("1\n")).empty());

    // The configuration's size is signed: a negative one is no huge limit.
    for (const std::int32_t size : {-1, INT32_MIN}) {
        // Converted directly to a 64-bit unsigned long, -1 would become 18446744073709551615;
        // waveCacheLimit turns it into 0.
        const CachedParser negative(size, dir);
        EXPECT_FALSE(negative.isEnabled()) << size;
        EXPECT_EQ(negative.maxSize(), 0U) << size;
        EXPECT_FALSE(fs::exists(dir)) << size;
    }
    EXPECT_FALSE(CsvParser(std::int64_t{-5}, dir).cache().isEnabled());
    EXPECT_FALSE(fs::exists(dir));
    // A positive signed size must come through unchanged.
    EXPECT_EQ(CachedParser(std::int32_t{1000}, dir).maxSize(), 1000U);
}

TEST(CachedParser, DirectoryThatCannotBeMadeTurnsTheCacheOff) {
    const testing::ScratchDirectory scratch;
    // "missing" does not exist and the constructor creates one level only, so making "cache"
    // fails.
    const CachedParser parser(1000, scratch.path() / "missing" / "cache");
    EXPECT_FALSE(parser.isEnabled());
    EXPECT_TRUE(parser.getHash(std::string_view("1\n")).empty());
}

// Pins the exact bytes, so a change to the serialized members or their order fails here. Key 2 is
// inserted first but key 1 is written first, as the map sorts. Strings carry their length: 22 for
// "serialization::archive", 13 for "/waves/w1.csv". After the two paths come size, last use and
// the hash as "5 0" and its words; inUse does not appear.
TEST(CachedParser, IndexTextIsTheSerializationArchive) {
    CachedParser::Entries entries;
    entries.emplace(key(2), entry(key(2), 4000, 200));
    entries.emplace(key(1), entry(key(1), 10, 100));
    // The middle words of key() in decimal: 0x11111111 is 286331153.
    const std::string k1 = "1 286331153 572662306 858993459 1";
    const std::string k2 = "2 286331153 572662306 858993459 2";
    const std::string c1 = "/cache/" + cacheName(key(1));
    const std::string c2 = "/cache/" + cacheName(key(2));
    // Pair and entry preambles ("0 0") come before the first entry only.
    EXPECT_EQ(cache_index::write(entries),
              "22 serialization::archive 19 0 0 2 0 0 0 5 0 " + k1 + " 0 0 13 /waves/w1.csv " +
                  std::to_string(c1.size()) + " " + c1 + " 10 100 5 0 " + k1 + " 5 0 " + k2 +
                  " 13 /waves/w2.csv " + std::to_string(c2.size()) + " " + c2 + " 4000 200 5 0 " +
                  k2 + "\n");

    CachedParser::Entries back;
    cache_index::read(cache_index::write(entries), back);
    ASSERT_EQ(back.size(), 2U);
    EXPECT_EQ(back.at(key(2)).sourceFile, "/waves/w2.csv");
    EXPECT_EQ(back.at(key(2)).size, 4000U);
    EXPECT_EQ(back.at(key(2)).lastUse, 200);
    EXPECT_EQ(back.at(key(2)).hash, key(2));
}

TEST(CachedParser, LoadsTheIndexAndKeepsTheFirstOfTwoRecordsWithOneKey) {
    const testing::ScratchDirectory scratch;
    CachedParser::Entries entries;
    entries.emplace(key(1), entry(key(1), 4000, 100));
    entries.emplace(key(2), entry(key(2), 6000, 200));
    std::string text = cache_index::write(entries);
    // Make the second record carry the first one's key.
    const std::string k1 = " 1 286331153 572662306 858993459 1 ";
    const std::string k2 = " 2 286331153 572662306 858993459 2 ";
    // Each key is in the text twice, as the map key and as the entry's hash. The search finds the
    // map key, which comes first, so the second record becomes a duplicate of key 1 while its hash
    // is still key 2. The spaces around the pattern make it match whole numbers only.
    text.replace(text.find(k2), k2.size(), k1);
    scratch.write("index", text);

    const CachedParser parser(100000, scratch.path());
    ASSERT_TRUE(parser.isEnabled());
    ASSERT_EQ(parser.entries().size(), 1U);
    EXPECT_EQ(parser.entries().at(key(1)).size, 4000U);
    EXPECT_FALSE(parser.entries().at(key(1)).inUse);
    // Not 10000: readIndex adds up the map after duplicates are gone, so the dropped record's 6000
    // never counts.
    EXPECT_EQ(parser.usedSize(), 4000U);
}

TEST(CachedParser, LoadEvictsOldestFilesBeyondTheLimit) {
    const testing::ScratchDirectory scratch;
    CachedParser::Entries entries;
    entries.emplace(key(1), entry(key(1), 4000, 200));
    // The oldest entry is the second by key, so evicting in map order would delete the wrong file.
    // The total of 12000 falls to 8000 after one eviction, and a total equal to the limit is
    // allowed.
    entries.emplace(key(2), entry(key(2), 4000, 100));
    entries.emplace(key(3), entry(key(3), 4000, 300));
    scratch.write("index", cache_index::write(entries));
    for (int k = 1; k <= 3; ++k) {
        scratch.write(cacheName(key(k)), "x");
    }

    const CachedParser parser(8000, scratch.path());
    EXPECT_EQ(parser.usedSize(), 8000U);
    EXPECT_FALSE(fs::exists(scratch.path() / cacheName(key(2))));
    EXPECT_TRUE(fs::exists(scratch.path() / cacheName(key(1))));
    EXPECT_TRUE(fs::exists(scratch.path() / cacheName(key(3))));
    // Reading the file again shows that the eviction was saved and not just applied in memory.
    CachedParser::Entries onDisk;
    cache_index::read(readFile(scratch.path() / "index"), onDisk);
    EXPECT_EQ(onDisk.size(), 2U);
    EXPECT_EQ(onDisk.count(key(2)), 0U);
}

// The index is outside input: the path it stores for an entry is never what
// gets deleted.
TEST(CachedParser, EvictionDeletesOnlyThePathDerivedFromTheKey) {
    const testing::ScratchDirectory scratch;
    const testing::ScratchDirectory elsewhere;
    const std::string victim = elsewhere.write("precious.csv", "1\n");
    const fs::path cacheDir = scratch.path() / "cache";
    fs::create_directory(cacheDir);
    CachedParser::Entries entries;
    entries.emplace(key(1), entry(key(1), 4000, 100, victim));
    // This record names a directory as its cache file, and no file for key 2 is on disk. Evicting
    // it also shows that a cache file already gone is no error.
    entries.emplace(key(2), entry(key(2), 4000, 200, elsewhere.path().string()));
    // The temporary stream closes at the end of the statement, so the index is fully written
    // before the parser opens it.
    std::ofstream((cacheDir / "index").string()) << cache_index::write(entries);
    std::ofstream((cacheDir / cacheName(key(1))).string()) << "x";

    // A limit of 10 is below either entry's 4000, so both must go.
    const CachedParser parser(10, cacheDir);
    EXPECT_EQ(parser.usedSize(), 0U);
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_TRUE(fs::is_directory(elsewhere.path()));
    EXPECT_FALSE(fs::exists(cacheDir / cacheName(key(1))));
    // With every entry gone, no stale index brings them back.
    EXPECT_FALSE(fs::exists(cacheDir / "index"));
    // The limit is large here, so an empty result can only mean that no record was left on disk.
    EXPECT_TRUE(CachedParser(100000, cacheDir).entries().empty());
}

// A damaged or foreign index empties the cache, but only of the cache's own
// files: the index and "csv" + 40 hex digits + ".wave".
TEST(CachedParser, DamagedIndexRemovesOnlyCacheFiles) {
    const std::string valid = [] {
        CachedParser::Entries entries;
        entries.emplace(key(1), entry(key(1), 4000, 100));
        return cache_index::write(entries);
    }();
    struct Case {
        const char* name;
        std::string index;
    };
    const Case cases[] = {
        {"foreign file", "waveform list\nw1.csv\n"},
        {"empty file", ""},
        {"cut short", valid.substr(0, valid.size() / 2)},
        {"newer archive version", "22 serialization::archive 99 0 0 0 0\n"},
        {"newer map version", "22 serialization::archive 19 0 7 0 0\n"},
        {"newer entry version",
         [&valid] {
             std::string text = valid;
             // Matches the key's last word 1, the two zeros of the preamble and the path length
             // 13. The 13 matters: the entry count earlier in the text is also a 1 followed by
             // zeros. Only the second zero, the version, becomes 1.
             const std::string preamble = " 1 0 0 13 ";  // key's last word, entry preamble
             return text.replace(text.find(preamble), preamble.size(), " 1 0 1 13 ");
         }()},
        {"huge entry count",
         "22 serialization::archive 19 0 0 18446744073709551615 0 0 0 5 0 1 2 3 4 5\n"},
        {"huge key length", "22 serialization::archive 19 0 0 1 0 0 0 99999999999999 0 1 2 3\n"},
        {"huge string length",
         "22 serialization::archive 19 0 0 1 0 0 0 5 0 1 2 3 4 5 0 0 999999999999 abc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::ScratchDirectory scratch;
        scratch.write("index", c.index);
        scratch.write(cacheName(key(1)), "x");
        // From here on come files that must survive, most of them near misses for isCacheFileName:
        // "csv0123.wave" has the right ends but 12 characters instead of 48, the ".bak" name has a
        // tail after the suffix, and the file in "sub" has a valid name one level too deep.
        scratch.write("my-waves.csv", "1\n");
        scratch.write("csv0123.wave", "not ours");
        scratch.write(cacheName(key(1)) + ".bak", "not ours");
        fs::create_directory(scratch.path() / "sub");
        scratch.write("sub/" + cacheName(key(2)), "x");

        const CachedParser parser(100000, scratch.path());
        // Damage costs the cache its content but does not turn it off; it can be filled again.
        EXPECT_TRUE(parser.isEnabled());
        EXPECT_TRUE(parser.entries().empty());
        EXPECT_EQ(parser.usedSize(), 0U);
        EXPECT_FALSE(fs::exists(scratch.path() / "index"));
        EXPECT_FALSE(fs::exists(scratch.path() / cacheName(key(1))));
        EXPECT_TRUE(fs::exists(scratch.path() / "my-waves.csv"));
        EXPECT_TRUE(fs::exists(scratch.path() / "csv0123.wave"));
        EXPECT_TRUE(fs::exists(scratch.path() / (cacheName(key(1)) + ".bak")));
        EXPECT_TRUE(fs::exists(scratch.path() / "sub" / cacheName(key(2))));
    }
}

// Random damage to a valid index never crashes the reader or takes memory in
// proportion to a count in the text.
TEST(CachedParser, SurvivesRandomlyDamagedIndexes) {
    CachedParser::Entries entries;
    for (std::uint32_t k = 1; k <= 4; ++k) {
        entries.emplace(key(k), entry(key(k), 1000 * k, 100 * k));
    }
    const std::string valid = cache_index::write(entries);
    // A fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 rng(7);
    // Spaces are among the choices because they split numbers and shift the fields after them; 9
    // and the space are listed twice to come up more often.
    const std::string digits = "0123456789 9 ";
    const testing::ScratchDirectory scratch;
    for (int round = 0; round < 400; ++round) {
        std::string text = valid;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 4) {
                case 0:
                    text[at] = digits[rng() % digits.size()];
                    break;
                case 1:
                    // Up to 12 nines in a row turn a count, length or size into a huge number. A
                    // size enlarged this way can also pass the limit of 1000000 and set off
                    // eviction, which the valid total of 10000 would not.
                    text.insert(at, std::string(1 + rng() % 12, '9'));
                    break;
                case 2:
                    text.erase(at, 1 + rng() % 8);
                    break;
                default:
                    text.resize(at);
                    break;
            }
            // Cutting at position 0 leaves no text, and the next edit would then compute a
            // remainder by zero. This break leaves the loop over the edits, unlike those inside
            // the switch.
            if (text.empty()) {
                break;
            }
        }
        scratch.write("index", text);
        const CachedParser parser(1000000, scratch.path());
        // Damage may lose records or the whole index, but the text starts with four records and
        // must never yield more. Getting here without a crash or an escaped exception is the other
        // half of the test.
        EXPECT_LE(parser.entries().size(), 4U);
    }
}

}  // namespace
}  // namespace tarvek
