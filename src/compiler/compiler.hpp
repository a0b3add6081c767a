#pragma once

// The compile pipeline of one driver: from the text of a Tesk program to the
// sequencer's instruction records and the back-end waveform table.
// `compile` runs the stages in their fixed order, one call per stage:
// line endings, parsing, the syntax tree, lowering, the frame around the
// program, the first optimisation, the back end that places waveform loads
// and plays, the second optimisation with register allocation, and the final
// touches. Afterwards the driver reads what the pipeline keeps: messages,
// the final program list (for the line map), channel use, node accesses and
// whether the program read the device sample rate.
//
// The scopes, the instruction builders and the waveform functions of a
// compilation are made by `compile` and shared with the stages that need
// them; nothing of one compilation is process-wide.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asm/asm_commands.hpp"
#include "asm/asm_list.hpp"
#include "asm/assembler.hpp"
#include "asm/node.hpp"
#include "builtins/custom_functions.hpp"
#include "compilation/awg_compiler_config.hpp"
#include "compilation/compiler_exception.hpp"
#include "compilation/compiler_message.hpp"
#include "compilation/compiler_message_collection.hpp"
#include "compilation/host_callbacks.hpp"
#include "compiler/description_sections.hpp"
#include "compiler/program_lowering.hpp"
#include "device/device_constants.hpp"
#include "frontend/expression.hpp"
#include "frontend/tesk_ast.hpp"
#include "frontend/tesk_parser_context.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "waveform/table/wavetable_ir.hpp"
#include "wavegen/waveform_generator.hpp"

namespace tarvek {

class AsmOptimize;
class GlobalResources;
class StaticResources;

class Compiler {
  public:
    using Instructions = std::vector<Assembler>;
    using CompileResult = std::pair<Instructions, std::shared_ptr<WavetableIR>>;

    // `config` and `constants` must outlive the pipeline; the front-end
    // waveform table is shared with the driver. `lowering` evaluates the
    // syntax tree (the language's evaluation unless a test passes another).
    Compiler(const AWGCompilerConfig& config, const DeviceConstants& constants,
             std::shared_ptr<WavetableFront> wavetableFront,
             ProgramLowering lowering = lowerProgram);
    ~Compiler();
    Compiler(const Compiler&) = delete;
    Compiler& operator=(const Compiler&) = delete;

    // One compilation. Throws CompilerException when the program has errors
    // (recorded in the messages) or the compilation is cancelled; failures of
    // the dumps, the optimiser and the back end pass as they are, except that
    // running out of memory and the exceptions of libraries become a recorded
    // error in the compiler's words and a CompilerException.
    CompileResult compile(std::string_view text);
    // The same compilation without the copy of the instructions: the final
    // program list stays in program() (its instructions are the entries
    // whose command is not -1, see AsmList::instructions), and the result
    // is the back-end waveform table.
    std::shared_ptr<WavetableIR> compileProgram(std::string_view text);

    // The syntax tree of `text` (line endings already unified); empty for a
    // program without statements. Throws CompilerException "Syntax error
    // while parsing sequence" after a syntax error (the messages hold the
    // details) and "Lexer error while parsing sequence" when the scanner
    // cannot run. Each top-level statement is converted as soon as it is
    // parsed, unless the parse tree is to be printed: then the whole parse
    // tree is made, printed and converted.
    TeskAstNodePtr parse(std::string_view text);

    // The back end: waveform table dump and round trip, waveform planning,
    // table layout, placement of each play-tree node's instructions in front
    // of its placeholder, channel summary. Fills `program` in place and
    // returns the table it worked on.
    std::shared_ptr<WavetableIR> runPrefetcher(
        std::shared_ptr<WavetableIR> table, AsmList& program,
        std::shared_ptr<AsmCommands> asmCommands, AsmList::Asm placeholder,
        const DeviceConstants& constants, const AWGCompilerConfig& config);

    // Four values per emitted instruction of the final program list (see
    // line_map.hpp).
    std::vector<std::int32_t> getLineMap(std::int32_t base) const;

    void reset() { messages_.reset(); }
    void setLineNr(std::int32_t line);
    void setCancelCallback(std::weak_ptr<CancelCallback> callback);
    void setProgressCallback(std::weak_ptr<ProgressCallback> callback);
    // Where the debug prints that the configuration asks for go (standard
    // output unless set); the stream must outlive the compilations.
    void setDebugStream(std::ostream& out) { debugOut_ = &out; }
    std::ostream& debugStream() const { return *debugOut_; }

    // The instrument settings the program accesses, in order of first access.
    const std::vector<NodeAccessRecord>& getNodeAccessList() const { return nodeAccesses_; }
    // 0 none, 1 digital I/O, 2 Telar.
    std::int32_t externalTriggering() const;
    // The device options the program relies on.
    const std::set<std::string>& requiredOptions() const;
    // The used channel mask, then the four-channel flag as 0 or 1.
    std::vector<std::int32_t> getChannelInfo() const;
    bool usedDeviceSampleRate() const { return deviceSampleRateUsed_; }
    std::vector<CompilerMessage> getCompileMessages() const { return messages_.messages(); }
    // Whether the last parse stopped on a syntax error.
    bool hadSyntaxError() const { return parserContext_.hadSyntaxError(); }
    // The program list of the last compilation, as the final touches left
    // it: empty for a program without statements; after a failure, what the
    // stages had made of it.
    const AsmList& program() const { return program_; }
    // Lets go of the program list and the play tree of the last
    // compilation once its instructions are assembled, so that the image
    // is written without them; program() is empty after.
    void releaseProgram();
    // Whether the play tree stays with the program list's placeholders
    // after planning (for a look at it through program()); by default it
    // goes as soon as the placeholders are filled.
    void keepPlayTree(bool keep) { keepPlayTree_ = keep; }

    // Entries the program list reserves up front for a text of `textBytes`:
    // a guess from its length, capped so that a huge text that holds few
    // statements (comments, blank lines) asks for no more address space
    // than a large program needs; a longer list grows.
    static std::size_t programListReservation(std::size_t textBytes) noexcept;

  private:
    std::shared_ptr<WavetableIR> compileStages(std::string_view text);
    // Entries in front of the body: the start label and the load
    // placeholder.
    static constexpr std::size_t kFrontEntries = 2;
    // Room kept behind the program for the closing entries and what the
    // back end adds beyond its placeholders.
    static constexpr std::size_t kBackEndSlack = 64;
    // Text bytes per instruction record that the first reservation of the
    // program list assumes (generated programs of control flow need about
    // one record per 2.8 bytes, of arithmetic one per 12 or more). Room that
    // is never written costs address space only; a list that outgrows its
    // room moves once, into a buffer twice as large.
    static constexpr std::size_t kTextBytesPerRecord = 2;
    // The most entries reserved up front (384 MiB of address space, for
    // texts of 8 MB or more).
    static constexpr std::size_t kMaxReservedEntries = std::size_t{1} << 22;
    // An empty program list with its front entries, ready for lowering.
    void startProgramList(std::size_t textBytes);
    // The objects one compilation's stages share, made after its scopes.
    struct Scopes {
        std::shared_ptr<StaticResources> staticScope;
        std::shared_ptr<GlobalResources> globalScope;
    };

    // Messages and source lines emptied, the device index checked, entry ids
    // restarted, progress 0 reported.
    void startCompilation();
    void reportProgress(double fraction) const;
    bool cancelRequested() const;
    // Throws CompilerException "Compilation cancelled" once any stage saw
    // the host's request.
    void stopIfCancelled();
    void failOnRecordedError(const char* failure) const;
    void printParseTree(const std::shared_ptr<Expression>& parseTree) const;
    void printScopes(const GlobalResources& globalScope) const;
    AsmOptimize makeOptimizer(GlobalResources& globalScope);
    // The Baltor generation starts with the two stores that end a group's
    // synchronisation.
    void prependUnsyncBlock();
    std::shared_ptr<WavetableIR> newWavetableIR() const;
    Scopes createScopes();
    // The instruction builders, the waveform functions and the built-in
    // functions of the compilation.
    void createBuilders(const Scopes& scopes);
    // Converts the parse tree (released right after) and lowers the syntax
    // tree, which is released when lowering is done.
    LoweredProgram lower(TeskAstNodePtr syntaxTree, const Scopes& scopes);
    // The start label and the root load placeholder with its play tree put
    // into the front entries, what the lowering left in its result, and the
    // closing wait, no-op and end. Returns the placeholder.
    AsmList::Asm frameProgram(LoweredProgram lowered, GlobalResources& globalScope);
    // Lets go of the play tree: the program list's entries and the main
    // body no longer hold its nodes.
    void releasePlayTree();
    void dumpProgramList() const;
    AsmList::Asm roundTripProgramList();
    void optimizePostWaveform(AsmOptimize& optimizer);
    void printListing() const;

    const AWGCompilerConfig& config_;
    const DeviceConstants& constants_;
    ProgramLowering lowering_;
    std::int32_t currentLine_ = 0;
    std::int32_t usedChannels_ = 0;
    bool fourChannelMode_ = false;
    bool deviceSampleRateUsed_ = false;
    bool cancelled_ = false;
    bool keepPlayTree_ = false;
    // A compilation has started (see AWGCompilerConfig::singleCompilation).
    bool compiled_ = false;
    std::shared_ptr<Node> mainBody_;
    CompilerMessageCollection messages_;
    std::vector<std::string> sourceLines_;
    AsmList program_;
    std::shared_ptr<WavetableFront> wavetableFront_;
    std::shared_ptr<AsmCommands> asmCommands_;
    std::shared_ptr<WaveformGenerator> waveformGenerator_;
    std::shared_ptr<CustomFunctions> customFunctions_;
    // Fresh label names from the compilation's global scope, for the loops
    // the back end builds.
    std::function<std::string(const std::string&)> labelSource_;
    std::vector<NodeAccessRecord> nodeAccesses_;
    std::weak_ptr<CancelCallback> cancelCallback_;
    std::weak_ptr<ProgressCallback> progressCallback_;
    std::ostream* debugOut_;
    TeskParserContext parserContext_;
};

}  // namespace tarvek
