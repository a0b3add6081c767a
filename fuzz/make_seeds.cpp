// Writes the seed corpus of every fuzz target and the dictionary of the
// language, from the project's own writers and example programs:
//
//   fuzz_make_seeds SOURCE_DIR
//
// puts "seed-*" files into SOURCE_DIR/fuzz/corpus/<target>/ (replacing
// earlier seeds of the same name, leaving every other input alone) and
// writes SOURCE_DIR/fuzz/tesk.dict.
//
// compile: the programs of examples/ and the programs below, for several
//   instrument models;
// asm_text: the assembly listings and program-list dumps of those
//   compilations;
// elf: their images, and a waveform cache file;
// wave_json: signals, waveform records and waveform tables as their writers
//   write them, and the table dumps of the compilations;
// cache_index: the cache index of zero, one and two entries;
// csv: waveform files of every layout;
// compile_arguments: the keyword arguments of the module's own tests.

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/json.hpp>
#include <boost/log/core/core.hpp>

#include "builtins/builtin_rows.hpp"
#include "builtins/math_compiler.hpp"
#include "compiler/awg_compiler.hpp"
#include "compiler/compile_arguments.hpp"
#include "compiler/compile_tesk.hpp"
#include "device/device_constants.hpp"
#include "foundation/exception.hpp"
#include "waveform/files/cache_index.hpp"
#include "waveform/files/cached_parser.hpp"
#include "waveform/signal.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "waveform/table/wavetable_ir.hpp"
#include "waveform/waveform.hpp"
#include "wavegen/waveform_generator.hpp"

namespace fs = boost::filesystem;
using namespace tarvek;

namespace {

// Shared by the seed functions through writeSeed. It is empty until main sets it, so main has to
// assign it before calling any of them.
fs::path corpusRoot;

// Creates the target's folder on demand, so a new target needs no setup elsewhere. Binary mode
// keeps NUL bytes and line endings exactly as given, which matters because many seeds begin with a
// setting byte. Target and label together form the file name: two seeds of one target with equal
// labels overwrite each other, so callers must keep labels distinct.
void writeSeed(const std::string& target, const std::string& label, const std::string& bytes) {
    const fs::path dir = corpusRoot / target;
    fs::create_directories(dir);
    std::ofstream out((dir / ("seed-" + label)).string(), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Reads the bytes unchanged; the empty braces are the end-of-stream iterator. A file that cannot
// be opened gives an empty string rather than an error, so callers check for existence first where
// that matters.
std::string readFile(const fs::path& path) {
    std::ifstream in(path.string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Programs that touch every part of the language the compiler builds today,
// and some it refuses for now.
const std::pair<const char*, const char*> kPrograms[] = {
    {"arithmetic",
     "const a = 3;\nvar b = a * 7 + (a << 2) - 9 / 3 % 2;\nvar c = b;\nc += 5;\nc = c & 0xFF | 1;\n"
     "cvar k = 2.5 * 4;\nstring s = \"text\" + \"more\";\n"},
    {"control",
     "var x = 0;\nvar y;\nfor (cvar i = 0; i < 4; i++) { x += i; }\n"
     "while (x > 0) { x -= 1; }\ndo { y = x; } while (y != 0);\n"
     "repeat (3) { x = x + 1; }\nif (x == 3) { y = 1; } else if (x > 3) { y = 2; } else { y = 3; "
     "}\n"
     "switch (y) { case 1: x = 0; break; case 2: x = 1; default: x = 2; }\n"
     "var z = x > 1 ? 4 : 5;\n"},
    {"functions",
     "var f(var a, cvar b) { return a + b; }\nvoid g() { var t; t = f(t, 3); }\n"
     "var r = f(1, 2);\ng();\ng();\n"},
    {"waveforms",
     "wave w = gauss(1024, 0.5, 512, 100);\nwave v = sine(1024, 1.0, 0, 4);\n"
     "wave m = join(w, v);\nwave n = add(scale(w, 0.5), v);\nwave c = cut(m, 0, 511);\n"
     "wave z = zeros(64);\nwave p = marker(64, 1);\nw[3] = 0.25;\n"},
    {"play",
     "wave w = gauss(1024, 0.5, 512, 100);\nwhile (true) {\n  playWave(w);\n  waitWave();\n}\n"},
    {"messages", "info(\"value %d\", 3);\nrandomSeed(7);\nvar q = sqrt(16.0) + pow(2, 3);\n"},
    {"nested", "var a;\n{ var b; { var c; a = b + c; } }\nif (a) { if (a > 1) { a = 0; } }\n"},
};

// One instrument model the example programs are compiled for, with the keyword arguments as JSON
// text.
struct Device {
    const char* model;
    const char* keywords;
    std::uint8_t prefix;  // the compile target's first byte for this model
};

// Each prefix is an index into kTargets of fuzz_compile.cpp, and must be changed when that table
// is reordered. For example, 5 selects KELONO with the "sg" sequencer, matching the keywords here,
// while 6 would select the same model with "qa". The TAVIK8 sample rate equals the first entry of
// kSampleRates there, which the zero third byte of the seed selects.
const Device kDevices[] = {
    {"DORVKA", "{}", 0},  {"TAVIK8", "{\"samplerate\": 2.4e9}", 2},
    {"KELOVI4", "{}", 4}, {"KELONO", "{\"sequencer\": \"sg\"}", 5},
    {"PIRELKA", "{}", 9},
};

// Compiles every program once per device and turns each product into a seed for the target that
// reads it: source, program list, wave table, assembly listing and image. Names are the program's
// label and the model, such as "play-DORVKA", so labels must be unique across the examples and
// kPrograms. The dump files in the scratch folder are reused from one compilation to the next.
void compileSeeds(const fs::path& sourceDir, const fs::path& scratch) {
    std::vector<std::pair<std::string, std::string>> programs;
    // The order in which the directory is walked does not matter, since seed names come from the
    // file names. The "example-" prefix keeps them apart from the labels of kPrograms.
    for (const auto& entry : fs::directory_iterator(sourceDir / "examples")) {
        if (entry.path().extension() == ".tesk") {
            programs.emplace_back("example-" + entry.path().stem().string(),
                                  readFile(entry.path()));
        }
    }
    for (const auto& [label, text] : kPrograms) {
        programs.emplace_back(label, text);
    }

    for (const auto& [label, text] : programs) {
        for (const Device& device : kDevices) {
            const std::string name = label + "-" + device.model;
            // First bytes: model, no options, 2.4 GHz and core 0.
            writeSeed("compile", name, std::string{char(device.prefix), '\0', '\0'} + text);

            CompileArguments arguments = readCompileArguments(device.model, "", 0, device.keywords);
            // The dump paths have to be in the configuration before the compiler is built from it.
            arguments.config.asmListDumpPath = (scratch / "list.txt").string();
            arguments.config.wavetableDumpPath = (scratch / "table.json").string();
            // Without removing the previous dumps, a compilation refused before it writes its own
            // would pass off the last program's dump as this one's in the existence checks below.
            fs::remove(scratch / "list.txt");
            fs::remove(scratch / "table.json");
            AWGCompiler compiler(arguments.config);
            try {
                compiler.compileString(text);
            } catch (const Exception&) {
                // Refused for now: the dumps made before the refusal still serve.
            }
            if (fs::exists(scratch / "list.txt")) {
                // The leading byte 1 chooses quensa in that target whatever the model is. The
                // choice reaches only the two assembler passes; the program-list reader, for which
                // this text is meant, takes no device constants.
                writeSeed("asm_text", "list-" + name,
                          std::string(1, '\1') + readFile(scratch / "list.txt"));
            }
            if (fs::exists(scratch / "table.json")) {
                // The leading byte 2 sends the text to readTable, since the target takes it modulo
                // 3: 0 is a signal, 1 a waveform record and 2 a table.
                writeSeed("wave_json", "table-" + name, "\2" + readFile(scratch / "table.json"));
            }
            // Tried after a refused compilation too. The listing is stored before the image is
            // made, so an exception from writeToStream loses only the image seed.
            try {
                compiler.writeAssemblerToFile((scratch / "listing.asm").string());
                writeSeed("asm_text", "listing-" + name,
                          std::string(1, char(device.prefix)) + readFile(scratch / "listing.asm"));
                std::ostringstream image;
                compiler.writeToStream(image, "seed");
                writeSeed("elf", "image-" + name, image.str());
            } catch (const Exception&) {
            }
        }
    }
}

// Builds small signals, records and a table directly, without the compiler, so the JSON seeds have
// known contents. The same function then runs the waveform cache on a file of its own, for the elf
// and cache_index targets.
void waveformSeeds(const fs::path& scratch) {
    const DeviceConstants constants = getDeviceConstants(AwgDeviceType::vardel_qa);
    Signal plain(std::vector<double>{0.0, 0.5, -0.5, 1.0}, std::uint16_t{2});
    Signal markers(std::vector<double>{0.25, -1.0, 0.75}, std::vector<std::uint8_t>{1, 2, 3},
                   MarkerBitsPerChannel{3});
    const Signal reserve(Signal::ReserveOnly{}, 64, MarkerBitsPerChannel{0, 0});
    writeSeed("wave_json", "signal-plain", "\0" + boost::json::serialize(plain.toJson()));
    writeSeed("wave_json", "signal-markers",
              std::string(1, '\0') + boost::json::serialize(markers.toJson()));
    writeSeed("wave_json", "signal-reserve",
              std::string(1, '\0') + boost::json::serialize(reserve.toJson()));

    Waveform generated("__gauss_3_0", Waveform::File::Type::gen, "gauss(8,1,4,2)", nullptr, true,
                       Address32(4096), "gauss", 5, 2, 32, Address32(64), constants, markers);
    Waveform file("wave1", Waveform::File::Type::csv, "", std::make_shared<Waveform::File>("w.csv"),
                  false, Address32(0), "", 0, -1, 32, Address32(0), constants, plain);
    // The leading byte 1 selects the waveform record reader.
    writeSeed("wave_json", "waveform-generated", "\1" + boost::json::serialize(generated.toJson()));
    writeSeed("wave_json", "waveform-file", "\1" + boost::json::serialize(file.toJson()));

    // The table holds both kinds of record, the generated one and the one that comes from a file,
    // so a single seed leads through both forms.
    const detail::WavetableManager<WaveformIR> manager(3, 7, {generated, file});
    const WavetableIR table(manager, constants, Address32(0), std::size_t{0}, scratch, {});
    writeSeed("wave_json", "table-records", "\2" + boost::json::serialize(table.toJson()));
    // The dump's own form of samples that are not finite numbers.
    writeSeed("wave_json", "signal-nonfinite",
              std::string(1, '\0') +
                  "{\"length\":2,\"channels\":1,\"reserveOnly\":false,\"data\":[NaN,-Infinity],"
                  "\"marker\":[0,0],\"markerBits\":[0]}");

    // A waveform cache file and the index, as the cache writes them.
    const fs::path cacheDir = scratch / "cache";
    fs::create_directories(cacheDir);
    // The temporary stream is destroyed at the end of this statement, which closes the file, so
    // its contents are on disk before cacheFile is given its path.
    std::ofstream(scratch / "w.csv") << "0.5,0.25\n-0.5,1.0\n";
    CachedParser cache(100000UL, cacheDir);
    // Hashes the same text that was just written to w.csv; the two literals must stay equal for
    // the hash to belong to the file.
    const auto hash = cache.getHash(std::string_view("0.5,0.25\n-0.5,1.0\n"));
    // The file's two rows of two columns, row by row, with one marker byte for each sample.
    const std::vector<double> cachedSamples{0.5, 0.25, -0.5, 1.0};
    const std::vector<std::uint8_t> cachedMarkers{0, 0, 0, 0};
    cache.cacheFile((scratch / "w.csv").string(), hash, 2, {0, 0}, 0, cachedSamples,
                    cachedMarkers);
    // The cache names its file itself, so the path is asked for by the hash the samples were
    // stored under.
    writeSeed("elf", "cache-file", readFile(cache.cacheFilePath(hash)));

    // One map grows between the writes, giving the seeds with zero, one and two entries in turn;
    // the order of these statements matters.
    CachedParser::Entries entries;
    writeSeed("cache_index", "empty", cache_index::write(entries));
    entries[hash] = CachedParser::CacheEntry("/data/w.csv", "/cache/csv0.wave", 8, hash, false);
    writeSeed("cache_index", "one", cache_index::write(entries));
    // A made-up key that differs from the real hash, so the second entry is added instead of
    // replacing the first. The space in its path exercises a string that cannot be split at blanks
    // in the text archive.
    std::vector<std::uint32_t> other{1, 2, 3, 4, 5};
    entries[other] =
        CachedParser::CacheEntry("/data/with space.csv", "/cache/csv1.wave", 4000, other, false);
    entries[other].lastUse = 1700000000;
    writeSeed("cache_index", "two", cache_index::write(entries));
}

void csvSeeds() {
    // First byte: bit 0 baltor words, bit 1 read twice, bit 2 baltor format.
    const std::pair<const char*, const char*> files[] = {
        {"columns", "0.1,0.2\n0.3;0.4\n0.5 0.6\n"},
        {"rows", "0.1,0.2,0.3,0.4\n0.5,0.6,0.7,0.8\n"},
        {"words", "0x7FFF\n4\n65535\n010\n"},
        {"words-wide", "1,2\n3,4\n262143,0\n"},
        {"comments", "% comment\n0.5, 0.25 % trailing\n\r\n0.75,1e-3\r\n"},
        {"time-columns", "% Time (s),Ch1,Ch2\n0.0,0.1,0.2\n1e-9,0.3,0.4\n2e-9,0.5,0.6\n"},
        {"time-blocks", "% Time (s) Value\n-1 0.1\n1 0.2\n-1 0.3\n1 0.4\n"},
        {"nonfinite", "inf,-inf\nnan,0x1p-3\n"},
    };
    // Counts through the files so that the eight layouts take the choices 0 to 7, one each. For
    // example, "time-columns" is entry 5, binary 101: baltor words, a single read, baltor format.
    // Inserting or moving an entry changes the settings of those after it.
    std::uint8_t choice = 0;
    for (const auto& [label, text] : files) {
        writeSeed("csv", label, std::string(1, char(choice++ % 8)) + text);
    }
}

// Pairs each of the six keyword texts with each of the four models, giving seeds numbered 0 to 23.
void argumentSeeds() {
    const char* const keywords[] = {
        "{}",
        "{\"sequencer\": \"qa\"}",
        "{\"samplerate\": 2.4e9}",
        "{\"filename\": \"out.elf\", \"wavepath\": \"/tmp\", \"waveforms\": \"a.csv;b.csv\"}",
        "{\"waveforms\": null, \"pipeliner\": true}",
        "{\"sequencer\": \"auto\", \"samplerate\": null}",
    };
    const char* const models[] = {"KELOVI4", "TAVIK8", "KELONO", "DORVKA"};
    int n = 0;
    for (const char* k : keywords) {
        for (const char* model : models) {
            // The layout is the one the target takes apart: an index byte, the model up to a NUL,
            // the options up to a NUL, then the keywords. The NULs are appended as single
            // characters because a string literal would end at them. As there are four models, n %
            // 4 is also the model's position: KELOVI4 always gets index 0 and DORVKA index 3.
            writeSeed("compile_arguments", std::to_string(n),
                      std::string(1, char(n % 4)) + model + '\0' + "ME\nPC" + '\0' + k);
            ++n;
        }
    }
}

// Keywords, operators, built-in, math and waveform-function names.
void writeDictionary(const fs::path& path) {
    // A set, so a name found in several sources is written once and the file comes out in sorted
    // order.
    std::set<std::string> words = {
        "const",    "cvar",    "string", "var",   "void", "wave", "break",  "case",
        "continue", "default", "do",     "else",  "for",  "if",   "repeat", "return",
        "switch",   "while",   "true",   "false", ">>=",  "<<=",  "+=",     "-=",
        "*=",       "/=",      "%=",     "&=",    "^=",   "|=",   ">>",     "<<",
        "++",       "--",      "&&",     "||",    "<=",   ">=",   "==",     "!=",
        "//",       "/*",      "*/",     "0x",    "0b",   "1e",   "\"",     "'",
    };
    // Each group is a function that returns its rows, hence the call in the inner loop.
    for (const auto group : builtinGroups()) {
        for (const BuiltinRow& row : group()) {
            words.insert(row.name);
        }
    }
    const MathCompiler math;
    for (const auto& [name, f] : math.unaryFunctions) {
        words.insert(name);
    }
    for (const auto& [name, f] : math.listFunctions) {
        words.insert(name);
    }
    const DeviceConstants constants = getDeviceConstants(AwgDeviceType::vardel_qa);
    // Built only to list the names in its function table; no waveform is generated, so an empty
    // front table is enough.
    const WaveformGenerator generator(
        std::make_shared<WavetableFront>(constants, Address32(0), std::size_t{0}, fs::path()), {},
        nullptr);
    for (const auto& [name, f] : generator.functions) {
        words.insert(name);
    }
    std::ofstream out(path.string(), std::ios::trunc);
    out << "# Tesk keywords, operators, built-in, math and waveform-function names\n"
           "# (written by fuzz_make_seeds).\n";
    for (const std::string& word : words) {
        out << '"';
        // In the dictionary format an entry stands in double quotes, so a quote or backslash
        // inside it needs a backslash: the word " becomes "\"". Other characters are written as
        // they are, so words must be printable text.
        for (const char c : word) {
            if (c == '"' || c == '\\') {
                out << '\\';
            }
            out << c;
        }
        out << "\"\n";
    }
}

}  // namespace

// Sets up the corpus root, a scratch folder and a quiet process before any seed is made. The seed
// functions share the scratch folder, which is removed only after the last of them has finished.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_make_seeds SOURCE_DIR\n";
        return 2;
    }
    boost::log::core::get()->set_logging_enabled(false);
    const fs::path sourceDir = argv[1];
    corpusRoot = sourceDir / "fuzz" / "corpus";
    // The random part of the name keeps runs at the same time from sharing dumps. The folder also
    // serves as HOME, so that the compilations do not pick up the user's own waveforms.
    const fs::path scratch = fs::temp_directory_path() / fs::unique_path("tarvek-seeds-%%%%-%%%%");
    fs::create_directories(scratch);
    ::setenv("HOME", scratch.c_str(), 1);
    // A stream with badbit set drops what is written to it, which silences standard output; the
    // usage message goes to standard error.
    std::cout.setstate(std::ios::badbit);

    compileSeeds(sourceDir, scratch);
    waveformSeeds(scratch);
    csvSeeds();
    argumentSeeds();
    writeDictionary(sourceDir / "fuzz" / "tesk.dict");
    fs::remove_all(scratch);
    return 0;
}
