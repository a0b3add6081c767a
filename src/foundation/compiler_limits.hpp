#pragma once

// The compiler's own limits in one place. Each one turns input that would
// exhaust the stack, the memory or the patience of the host process into a
// compiler error at the user's line; none of them is a limit of the
// instrument (those are the device constants). Each line says why the limit
// exists and why it has its value.

#include <cstddef>
#include <cstdint>

namespace tarvek {

// The bounds on compile-time work below stop a compilation within about a
// second in a release build. A fuzzing build (coverage instrumentation and
// the sanitizers) runs the same work 30 to 50 times slower, so its fuzzer
// would report every program that merely reaches a bound as a time-out; it
// divides those bounds by this factor instead, and a time-out it reports is
// work that no bound covers.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr std::int64_t kFuzzingWorkDivisor = 8;
#else
inline constexpr std::int64_t kFuzzingWorkDivisor = 1;
#endif

// ---- Program text and parsing

// The scanner measures its input in int and appends two NUL bytes of its own.
inline constexpr std::size_t kMaxProgramLength = 0x7FFFFFFF - 2;
// The piece of program text the scanner reads at a time (it grows only for a
// longer token): the text itself is read where it is, never copied whole.
inline constexpr int kScanBufferBytes = 64 * 1024;
// The parser's state and value stacks start with room for this many entries
// and are doubled when full.
inline constexpr int kInitialParserStackEntries = 200;
// Beyond this many parser stack entries the parse ends with "memory
// exhausted"; only absurd nesting of parentheses or prefix operators gets there.
inline constexpr int kMaxParserStackEntries = 10000;
// The deepest parse tree: later stages evaluate the tree recursively, and
// real programs nest a few dozen levels.
inline constexpr int kMaxNestingDepth = 2000;
// Nested compound assignments repeat their target in the tree, doubling it
// per level; this many repeated nodes beyond the program's own is refused.
inline constexpr std::uint64_t kMaxExtraRepeatedNodes = 1000000;
// Nodes of a program's parse tree: each costs some 150 bytes by the time its
// syntax tree is built, so this many take over a gigabyte, some twelve times
// a program of 100,000 lines of arithmetic. Beyond it the parse stops.
inline constexpr std::uint64_t kMaxParseNodes = 8'000'000;

// ---- Waveform planner

// The waveform planner repeats every assignment of a var at the head of each
// loop body around it, and searches what follows each lock of a waveform for
// that waveform's plays: the one grows with the assignments times the loops
// around them, the other with the locks times what follows them, so a
// program of a few thousand lines can ask for hours. Copies made and nodes
// passed in those searches are counted; past these bounds, about two seconds
// of planning each, the program is refused.
inline constexpr std::uint64_t kMaxPlannerSetVarCopies = 1'000'000 / kFuzzingWorkDivisor;
inline constexpr std::uint64_t kMaxLockedPlaySearchSteps = 50'000'000 / kFuzzingWorkDivisor;

// ---- Register allocation

// A register first used inside a loop is followed through the branches of
// its range, to see whether it may read a value of an earlier round. The
// steps of all registers together are bounded by this many per list entry;
// past it a register is taken to read one, and kept across the whole loop.
inline constexpr std::uint64_t kLiveRangeWalkSteps = 64;

// ---- Evaluation

// Nested evaluations (nodes inside nodes, inlined calls inside calls): the
// deepest program the parser accepts plus calls nested inside it fit, and a
// recursive function that does not stop at compile time is refused.
inline constexpr std::int32_t kMaxEvaluationDepth = 5000;
// Nodes one lowering run evaluates, every repeated evaluation counted: bounds
// the product of inlined calls and unrolled loops to about a second of work.
// The scopes of finished blocks and calls are released as they end, so the
// evaluations cost time only, a few hundred nanoseconds each, not memory.
inline constexpr std::int64_t kMaxEvaluations = 4'000'000 / kFuzzingWorkDivisor;
// A look-up of a name walks up the enclosing scopes, some 16 ns a scope
// when they are thousands, and real programs nest a few dozen levels. A
// walk past more scopes than kFreeLookupSteps is charged to the bound on
// evaluations above, one evaluation (some 250 ns) for every
// kLookupStepsPerEvaluation further scopes, so that nesting two thousand
// levels deep cannot make that bound's work cost a hundred times longer.
inline constexpr std::int64_t kFreeLookupSteps = 64;
inline constexpr std::int64_t kLookupStepsPerEvaluation = 16;
// A string of kFreeStringCopyBytes characters or more that a scope copies
// (declared, assigned or read; the evaluation copies it a few times more on
// the way) is charged the same way: kStringBytesPerLookupStep characters as
// one scope of a look-up, so a kilobyte as one evaluation; from
// kLargeStringCopyBytes on, where every copy takes fresh pages from the
// system (about 6 ms a megabyte in all), kLargeStringBytesPerLookupStep, so
// a megabyte as 16,000. A loop that copied a string of a megabyte took a
// minute before any bound stopped it.
inline constexpr std::size_t kFreeStringCopyBytes = 1024;
inline constexpr std::int64_t kStringBytesPerLookupStep = 64;
inline constexpr std::size_t kLargeStringCopyBytes = std::size_t{128} << 10;
inline constexpr std::int64_t kLargeStringBytesPerLookupStep = 4;
// Instructions that unrolled iterations and inlined calls add to a program,
// each counted once: every one of them goes through every pass of the back
// end, which costs far more than lowering it, so a few lines unrolling var
// arithmetic to the loop limit kept the compiler busy for many seconds before
// the target's instruction limit refused the program. Four times the largest
// instruction memory (32768 words) leaves room for what the optimiser removes.
inline constexpr std::int64_t kMaxRepeatedInstructions = 4 * 32768 / kFuzzingWorkDivisor;
// Calls of user functions inlined per program: functions that each call the
// previous one twice would otherwise ask for billions of expansions.
inline constexpr std::int64_t kMaxInlinedCalls = 100000 / kFuzzingWorkDivisor;
// Unrolled loop bodies per program, in loops of the configured iteration
// limit: two such loops (or nested loops multiplying to that) fit, and
// nesting cannot multiply the work beyond a few seconds.
inline constexpr std::int64_t kUnrollBudgetLoops = 2;

// Evaluations between two questions to the host's cancellation query: a
// few milliseconds of work, and the query costs nothing next to it.
inline constexpr std::int64_t kCancelPollEvaluations = 4096;

// ---- Compile-time strings and messages

// Characters of one compile-time string: far above any name, path or
// message text, far below a size whose copies (every assignment and read
// copies the text) would cost noticeable time.
inline constexpr std::size_t kMaxStringLength = std::size_t{1} << 20;
// Characters that string concatenations of one compilation produce in all:
// each one is copied a few times on its way, so this is a few tenths of a
// second of copying; a loop that doubles or appends to a string stops here.
inline constexpr std::uint64_t kMaxStringBytes = std::uint64_t{1} << 28;
// Characters of the names generated for the waveforms of one compilation. A
// copy of a waveform is named after it, so each copy of a copy (a waveform
// edited again and again after being played) has a longer name than the one
// before, and every stage after lowering copies and hashes them all: 16,000
// such edits took 17 s and 3.7 GB. Here some 3,600 of them stop.
inline constexpr std::uint64_t kMaxGeneratedNameBytes = std::uint64_t{1} << 26;
// Characters of text that the message built-ins (info, error) of one
// compilation produce: the report carries every one of them to the caller,
// and a report of more than a few megabytes is no longer read by anyone.
inline constexpr std::uint64_t kMaxMessageBytes = std::uint64_t{1} << 24;
// Directives times arguments of the message built-ins of one compilation:
// the format engine matches every argument against every directive of the
// text, so one message of 20,000 of each took half a second, and a loop of
// them minutes. About a third of a second of formatting in all.
inline constexpr std::uint64_t kMaxMessageFormatWork =
    (std::uint64_t{1} << 28) / kFuzzingWorkDivisor;

// ---- Stack

// The stack a recursive walk leaves untouched below its deepest check: the
// frames between two checks plus the deepest work done at a leaf (a built-in
// call with a waveform function, a message with its formatting, the unwinding
// of an exception). Measured with the stack test, with room to spare; the
// sanitizers' frames are several times larger.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kStackMargin = 256 * 1024;
#else
inline constexpr std::size_t kStackMargin = 64 * 1024;
#endif

// ---- Waveforms

// Bytes one sample entry takes while the compiler holds it: the sample as
// a double and its marker byte.
inline constexpr std::uint64_t kSampleEntryBytes = sizeof(double) + 1;
// Bytes of samples one waveform may hold at compile time. A waveform that the
// largest image of the target kind cannot hold is refused as well (see
// SampleBudget); this bound is the compiling machine's: with the program's
// bound below, a waveform at the limit, its generation and the image that
// carries it stay well within 1.5 GB.
inline constexpr std::uint64_t kMaxWaveformSampleBytes =
    (std::uint64_t{256} << 20) / kFuzzingWorkDivisor;
// Bytes of samples all waveforms that one program generates or copies may
// hold together: every one of them stays in the waveform table until the
// compilation ends, played or not, and the back end holds a copy of each.
inline constexpr std::uint64_t kMaxProgramSampleBytes =
    (std::uint64_t{512} << 20) / kFuzzingWorkDivisor;
// Multiply-adds that the waveform functions whose cost is a product of their
// inputs' lengths (filter) may do in one compilation: about half a second.
inline constexpr std::uint64_t kMaxWaveformWork = (std::uint64_t{1} << 29) / kFuzzingWorkDivisor;
// Samples (or multiply-adds) a waveform function computes between two
// questions to the host's cancellation query.
inline constexpr std::uint64_t kCancelPollSamples = 65536;
// Sample entries of one waveform file: the largest image holds no more as
// 16-bit words; larger files are refused before memory is taken for them.
inline constexpr std::uint64_t kMaxSampleEntries = std::uint64_t{1} << 30;
// Sample entries per byte of a waveform file: a line may hold fewer values
// than there are channels, so only a loose bound ties a signal to its file.
inline constexpr std::uint64_t kMaxSampleEntriesPerByte = 8;
// Sample entries any waveform file may yield, however small it is.
inline constexpr std::uint64_t kSampleEntriesOfAnyFile = std::uint64_t{1} << 20;

// ---- Arguments

// Width, precision or argument number in the format text of a message
// built-in: a width of two billion would make a text of two gigabytes.
inline constexpr std::uint64_t kMaxFormatField = 10000;
// Nesting of the keyword arguments' JSON text: the arguments are flat, and a
// bound keeps a hostile text from costing memory or time.
inline constexpr unsigned kMaxKeywordArgumentDepth = 32;

// ---- Assembly text

// The assembly-text scanner measures its input in int and adds two bytes.
inline constexpr std::size_t kMaxAsmLineLength = 0x7FFFFFFF - 2;

// ---- Memory of one compilation

// A compilation holding this much in large blocks takes further ones from
// huge pages: below it, a small program takes kept plain blocks, whose
// memory serves the next compilation again, and its resident memory does not
// grow by the unused rest of a 2 MiB page.
inline constexpr std::size_t kHugePagesFromHeldBytes = std::size_t{4} << 20;
// The large blocks of small compilations (those on the heap above) are
// plain mappings kept from one compilation to the next, up to this many
// bytes in the whole process: a small compilation holds less, so the next
// one finds its blocks with their pages still resident.
inline constexpr std::size_t kKeptPlainBlockBytes = kHugePagesFromHeldBytes;
// A program text this long is a large compilation from its start (about ten
// thousand lines, holding some megabytes): on a thread other than the
// process's first, whose heap the C library gives back, its memory would
// otherwise fault in 4 KiB at a time on every compilation.
inline constexpr std::size_t kHugePagesFromProgramBytes = std::size_t{64} << 10;
// The same on a thread other than the process's first: from a few hundred
// lines on, one fault of a 2 MiB page costs less than the 4 KiB faults of the
// memory such a compilation touches on the heap.
inline constexpr std::size_t kHugePagesOnOtherThreadsFromProgramBytes = std::size_t{4} << 10;
// Buffers of this many bytes or more of a container with LargeBufferAllocator
// (the program list) come from the compilation's block source; smaller ones
// from the heap, where they cost no header.
inline constexpr std::size_t kLargeBufferBytes = std::size_t{64} << 10;

// An image this large has its buffer (the caller's memory, usually fresh)
// faulted in with one call before it is written, instead of page by page on
// first touch (tens of microseconds a page on a virtual machine).
inline constexpr std::size_t kPreparedImageBytes = std::size_t{64} << 10;

// The address space a compilation's block source reserves at a time: the
// first reservation, and the largest (each one as large as all before it, up
// to this). A reservation costs a few system calls and pages only where
// touched, so a gigabyte of waveforms takes a few dozen, and the untouched
// rest of the last one is address space only.
inline constexpr std::size_t kFirstReservationBytes = std::size_t{4} << 20;
inline constexpr std::size_t kLargestReservationBytes = std::size_t{64} << 20;

// Emptied 2 MiB pieces a compilation's block source keeps with their memory,
// to be cut again before any fresh memory is taken: memory given back and
// taken again within a compilation is then not zeroed twice, and what stays
// resident beyond what the compilation holds is bounded by this.
// A compilation that has mapped much keeps up to this share of it (1/8):
// the syntax tree of a large program goes back in bursts of tens of
// megabytes while the waveforms still take memory.
inline constexpr std::size_t kKeptEmptyPiecesBytes = std::size_t{16} << 20;
inline constexpr std::size_t kKeptEmptyPiecesShare = 8;

// The first chunk a compilation's small pieces (sample buffers, records,
// short lists) are cut from, and the size their chunks grow to (doubling
// with what they hold): a program with a few short waveforms takes one small
// chunk.
inline constexpr std::size_t kFirstSmallChunkBytes = std::size_t{64} << 10;
// Chunks stay at the size of a tree block: the blocks the syntax tree gives
// back while lowering runs then serve the chunks of play nodes, scopes and
// short lists, instead of lying idle beside fresh huge pages taken for larger
// chunks (a 10,000-line program's peak was a third higher with chunks of up
// to 1 MiB).
inline constexpr std::size_t kLargestSmallChunkBytes = std::size_t{64} << 10;
// The play tree's chunks (see SmallPool::tree) grow to this size: once the
// tree goes, whole chunks go back, and blocks as large join again.
inline constexpr std::size_t kLargestTreeChunkBytes = std::size_t{64} << 10;
// A compilation whose small pieces hold this much takes its further blocks
// from huge pages: on a thread other than the first every fresh 4 KiB page
// of a few thousand waveforms would fault on its own.
inline constexpr std::size_t kSmallPiecesHugePagesFromBytes = std::size_t{512} << 10;

}  // namespace tarvek
