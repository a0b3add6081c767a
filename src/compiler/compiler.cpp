#include "compiler/compiler.hpp"

#include <algorithm>
#include <array>
#include <iostream>
#include <iterator>

#include <boost/numeric/conversion/converter_policies.hpp>
#include <boost/throw_exception.hpp>

#include "backend/asm_optimize.hpp"
#include "backend/optimize_exception.hpp"
#include "compiler/dump_file.hpp"
#include "compiler/failure_text.hpp"
#include "compiler/line_map.hpp"
#include "compiler/parse_tree_print.hpp"
#include "compiler/program_text.hpp"
#include "compiler/source_line_comments.hpp"
#include "foundation/block_source.hpp"
#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "frontend/parse_tesk.hpp"
#include "frontend/tesk_ast_convert.hpp"
#include "lowering/evaluation_depth.hpp"
#include "lowering/global_resources.hpp"
#include "lowering/resources_function.hpp"
#include "lowering/static_resources.hpp"
#include "value/resources_exception.hpp"

namespace tarvek {

namespace {

const char* const kRule = "-----------------------------------------------\n";

// A user function keeps its body only for the calls lowering inlines; once
// lowering is done nothing reads it, so the back end does not carry it.
void releaseFunctionBodies(Resources& globalScope) {
    std::vector<Resources*> pending{&globalScope};
    while (!pending.empty()) {
        Resources* const scope = pending.back();
        pending.pop_back();
        for (const auto& function : scope->functions) {
            if (function) {
                function->body.reset();
            }
        }
        for (const auto& child : scope->children) {
            if (child) {
                pending.push_back(child.get());
            }
        }
    }
}

void printTitle(std::ostream& out, const char* title) {
    out << title << kRule;
}

// Every node reachable from `root` gets the node it was reached through as
// parent.
void linkParents(const std::shared_ptr<Node>& root) {
    std::vector<Node*> stack{root.get()};
    while (!stack.empty()) {
        Node* node = stack.back();
        stack.pop_back();
        const auto adopt = [&](const std::shared_ptr<Node>& child) {
            if (child) {
                child->parent = node->weak_from_this();
                stack.push_back(child.get());
            }
        };
        adopt(node->next);
        for (const auto& branch : node->branches) {
            adopt(branch);
        }
        adopt(node->loop);
    }
}

// The summary of a failed evaluation, by the kind of the failure.
const char* loweringFailureSummary(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CompilerException&) {
        // A program error that ends the evaluation (a case label outside a
        // switch): reported at its line like any other.
        return "Compiler error while evaluating sequence";
    } catch (const ResourcesException&) {
        return "Internal compiler error";
    } catch (const boost::numeric::bad_numeric_cast&) {
        return "Numeric error in sequence";
    } catch (...) {
        return "Error in sequence";
    }
}

}  // namespace

Compiler::Compiler(const AWGCompilerConfig& config, const DeviceConstants& constants,
                   std::shared_ptr<WavetableFront> wavetableFront, ProgramLowering lowering)
    : config_(config),
      constants_(constants),
      lowering_(std::move(lowering)),
      wavetableFront_(std::move(wavetableFront)),
      debugOut_(&std::cout) {
    wavetableFront_->setWarningCallback(
        [this](const std::string& text, int line) { messages_.warningMessage(text, line); });
    parserContext_.setErrorCallback(
        [this](int line, const std::string& text) { messages_.parserMessage(line, text); });
    parserContext_.setWarningCallback(
        [this](int line, const std::string& text) { messages_.warningMessage(text, line); });
}

Compiler::~Compiler() = default;

Compiler::CompileResult Compiler::compile(std::string_view text) {
    std::shared_ptr<WavetableIR> wavetable = compileProgram(text);
    Instructions instructions;
    const AsmList::InstructionView view = program_.instructions();
    instructions.reserve(view.entryCount());
    instructions.assign(view.begin(), view.end());
    return {std::move(instructions), std::move(wavetable)};
}

std::shared_ptr<WavetableIR> Compiler::compileProgram(std::string_view text) {
    try {
        return compileStages(text);
    } catch (const CompilerException&) {
        throw;
    } catch (...) {
        // Memory and the libraries fail in the compiler's words; the
        // compiler's own exceptions pass as they are.
        const StageFailure failure = describeFailure(std::current_exception(), "compiling");
        if (failure.own) {
            throw;
        }
        messages_.errorMessage(failure.text, 0);
        BOOST_THROW_EXCEPTION(CompilerException(failure.text));
    }
}

std::shared_ptr<WavetableIR> Compiler::compileStages(std::string_view text) {
    startCompilation();
    TeskAstNodePtr syntaxTree;
    {
        // The text is read where it is; only a text with CR line ends is
        // copied, for the parse alone.
        std::string unified;
        syntaxTree = parse(unifiedLineEndings(text, unified));
    }
    if (!syntaxTree) {
        return newWavetableIR();
    }
    stopIfCancelled();

    const Scopes scopes = createScopes();
    createBuilders(scopes);
    startProgramList(text.size());
    LoweredProgram lowered = lower(std::move(syntaxTree), scopes);
    failOnRecordedError("Compiler error while evaluating sequence");
    nodeAccesses_ = customFunctions_->nodeAccessRecords();

    AsmList::Asm framed = frameProgram(std::move(lowered), *scopes.globalScope);
    AsmOptimize optimizer = makeOptimizer(*scopes.globalScope);
    program_ = optimizer.optimizePreWaveform(std::move(program_));
    dumpProgramList();
    AsmList::Asm placeholder = config_.roundTripTest ? roundTripProgramList() : framed;
    std::shared_ptr<WavetableIR> table = newWavetableIR();
    if (config_.singleCompilation) {
        // The back-end table shares every waveform's samples now; alone
        // with them, it pads a waveform in place.
        wavetableFront_->releaseSamples();
    }
    auto wavetable =
        runPrefetcher(std::move(table), program_, asmCommands_, placeholder, constants_, config_);
    if (!keepPlayTree_) {
        // Its placeholders are filled: nothing reads the tree again, and its
        // nodes (one per assignment of a var, loop and branch) are the
        // largest part of what the later stages would hold beside the list.
        framed.node.reset();
        placeholder.node.reset();
        releasePlayTree();
    }
    if (BlockSource* const source = BlockSource::currentSource()) {
        // What the stages from here on take is small beside what the
        // lowering and the planner held.
        source->freshPiecesInPlainPages();
    }
    optimizePostWaveform(optimizer);
    cancelled_ = cancelled_ || optimizer.cancelled();
    stopIfCancelled();

    prependUnsyncBlock();
    if (config_.sourceLineComments) {
        addSourceLineComments(program_, sourceLines_);
    }
    printListing();
    failOnRecordedError("Compiler error while assembling output file");
    printScopes(*scopes.globalScope);
    deviceSampleRateUsed_ = scopes.staticScope->sampleRateUsed;
    return wavetable;
}

void Compiler::releaseProgram() {
    program_ = AsmList{};
    mainBody_.reset();
}

void Compiler::releasePlayTree() {
    for (auto& entry : program_) {
        entry.node.reset();
    }
    mainBody_.reset();
}

void Compiler::startCompilation() {
    if (BlockSource* const source = BlockSource::currentSource()) {
        // A compilation before this one may have left its source in its
        // late stages' mode.
        source->freshPiecesInPlainPages(false);
    }
    if (config_.singleCompilation && compiled_) {
        // The front-end table gave its samples up to the first compilation.
        throw CompilerException("this compiler makes a single compilation and has made it");
    }
    compiled_ = true;
    messages_.reset();
    sourceLines_.clear();
    program_ = AsmList{};
    nodeAccesses_.clear();
    cancelled_ = false;
    if (config_.deviceIndex >= config_.deviceCount) {
        throw CompilerException(
            ErrorMessages::format(ErrorMessageT::MSG_40, config_.deviceIndex, config_.deviceCount));
    }
    AsmList::Asm::createUniqueID(true);
    reportProgress(0.0);
}

void Compiler::stopIfCancelled() {
    cancelled_ = cancelled_ || cancelRequested();
    if (cancelled_) {
        throw CompilerException("Compilation cancelled");
    }
}

void Compiler::failOnRecordedError(const char* failure) const {
    if (messages_.hadCompilerError()) {
        BOOST_THROW_EXCEPTION(CompilerException(failure));
    }
}

void Compiler::printParseTree(const std::shared_ptr<Expression>& parseTree) const {
    if (config_.debugPrintFlags & AWGCompilerConfig::printParseTree) {
        printTitle(*debugOut_, "Generated Abstract Syntax Tree (Parser):\n");
        printAST(parseTree, "", *debugOut_);
        debugOut_->flush();
    }
}

void Compiler::printScopes(const GlobalResources& globalScope) const {
    if (config_.debugPrintFlags & AWGCompilerConfig::printScopes) {
        globalScope.printAll(*debugOut_);
        debugOut_->flush();
    }
}

AsmOptimize Compiler::makeOptimizer(GlobalResources& globalScope) {
    AsmOptimize optimizer(globalScope.regNumber);
    optimizer.registerCount = static_cast<int>(constants_.registerCount);
    optimizer.flags = config_.optimizationFlags;
    optimizer.errorCallback = messages_.errorCallback();
    optimizer.infoCallback = messages_.infoCallback();
    optimizer.cancelCallback = cancelCallback_;
    return optimizer;
}

void Compiler::prependUnsyncBlock() {
    if (config_.deviceType == AwgDeviceType::baltor ||
        config_.deviceType == AwgDeviceType::fendral) {
        program_.insert(program_.begin(), asmCommands_->unsyncBaltor());
    }
}

TeskAstNodePtr Compiler::parse(std::string_view text) {
    // The whole parse tree is made only for its dump.
    const bool printParse = (config_.debugPrintFlags & AWGCompilerConfig::printParseTree) != 0;
    int status = 0;
    std::shared_ptr<Expression> parseTree;
    TeskAstNodePtr syntaxTree;
    try {
        if (printParse) {
            TeskParseResult result = parseTesk(parserContext_, text);
            status = result.status;
            parseTree = std::move(result.root);
        } else {
            TeskAstParseResult result = parseTeskToAst(parserContext_, text);
            status = result.status;
            syntaxTree = std::move(result.root);
        }
    } catch (const RIZUZCompilerException& e) {
        // The scanner could not be set up.
        BOOST_THROW_EXCEPTION(CompilerException(e.what()));
    }
    if (parserContext_.hadSyntaxError() || status != 0) {
        BOOST_THROW_EXCEPTION(CompilerException("Syntax error while parsing sequence"));
    }
    // The lines are read only by the source-line comments.
    if (config_.sourceLineComments) {
        appendSourceLines(text, sourceLines_);
    }
    if (parseTree) {
        stopIfCancelled();
        printParseTree(parseTree);
        // The parse tree's memory goes back while the syntax tree is built.
        syntaxTree = toTeskAstReleasing(std::move(parseTree));
    }
    return syntaxTree;
}

void Compiler::reportProgress(double fraction) const {
    const auto callback = progressCallback_.lock();
    if (callback) {
        callback->setProgress(fraction);
    }
}

bool Compiler::cancelRequested() const {
    const auto callback = cancelCallback_.lock();
    return callback && callback->shouldCancel();
}

std::shared_ptr<WavetableIR> Compiler::newWavetableIR() const {
    return std::make_shared<WavetableIR>(*wavetableFront_, constants_,
                                         Address32(config_.memoryOffset), config_.waveCacheSize,
                                         config_.waveCacheDirectory, cancelCallback_);
}

Compiler::Scopes Compiler::createScopes() {
    Scopes scopes;
    scopes.staticScope = std::make_shared<StaticResources>(messages_.warningCallback());
    scopes.staticScope->init(config_, constants_);
    scopes.globalScope = std::make_shared<GlobalResources>(scopes.staticScope);
    // The scope dump lists every scope the program made; otherwise finished
    // scopes go as soon as their evaluation ends.
    scopes.globalScope->keepFinishedScopes =
        (config_.debugPrintFlags & AWGCompilerConfig::printScopes) != 0;
    return scopes;
}

void Compiler::createBuilders(const Scopes& scopes) {
    GlobalResources& globalScope = *scopes.globalScope;
    asmCommands_ =
        std::make_shared<AsmCommands>(config_, wavetableFront_, messages_.warningCallback());
    asmCommands_->lineNr = currentLine_;
    asmCommands_->scratchRegister = [&globalScope] { return globalScope.getRegisterNumber(); };
    labelSource_ = [scope = std::weak_ptr<GlobalResources>(scopes.globalScope)](
                       const std::string& prefix) {
        const auto global = scope.lock();
        if (!global) {
            throw CompilerException("the back end ran without the scopes of its compilation");
        }
        return global->newLabel(prefix);
    };
    // The generator draws from the compilation's random engine, which the
    // global scope owns; the aliasing pointer keeps the scope alive with it.
    std::shared_ptr<std::mt19937_64> random(globalScope.shared_from_this(), &globalScope.random);
    waveformGenerator_ = std::make_shared<WaveformGenerator>(
        wavetableFront_, messages_.warningCallback(), std::move(random));
    waveformGenerator_->cancelCallback = cancelCallback_;
    customFunctions_ =
        std::make_shared<CustomFunctions>(config_, constants_, wavetableFront_, waveformGenerator_,
                                          asmCommands_, messages_.warningCallback());
    customFunctions_->staticResources = scopes.staticScope;
}

LoweredProgram Compiler::lower(TeskAstNodePtr syntaxTree, const Scopes& scopes) {
    try {
        if (config_.debugPrintFlags & AWGCompilerConfig::printSyntaxTree) {
            printTitle(*debugOut_, "Generated Abstract Syntax Tree:\n");
            printTeskAst(*syntaxTree, *debugOut_);
            debugOut_->flush();
        }
        LoweringRequest request{
            scopes.globalScope, *syntaxTree,        messages_,       asmCommands_,
            customFunctions_,   waveformGenerator_, wavetableFront_, config_.maxLoopIterations,
            cancelCallback_,    &program_};
        LoweredProgram lowered = lowering_(request);
        releaseFunctionBodies(*scopes.globalScope);
        mainBody_ = lowered.mainBody;
        return lowered;
    } catch (const LoweringCancelled&) {
        cancelled_ = true;
        BOOST_THROW_EXCEPTION(CompilerException("Compilation cancelled"));
    } catch (...) {
        // At the line being evaluated when it failed.
        const std::exception_ptr failure = std::current_exception();
        messages_.errorMessage(describeFailure(failure, "evaluating the program").text,
                               messages_.lineNr());
        BOOST_THROW_EXCEPTION(CompilerException(loweringFailureSummary(failure)));
    }
}

std::size_t Compiler::programListReservation(std::size_t textBytes) noexcept {
    return kFrontEntries + std::min(textBytes / kTextBytesPerRecord, kMaxReservedEntries) +
           kBackEndSlack;
}

void Compiler::startProgramList(std::size_t textBytes) {
    // Lowering writes the program's records straight into this list, behind
    // two entries kept for the frame's start label and load placeholder
    // (made once lowering is done, so that label names and entry ids come
    // in the order of the program). The room reserved up front is a guess
    // from the length of the text; room that is never written costs no
    // memory, and a program that needs more moves once.
    program_ = AsmList{};
    program_.reserve(programListReservation(textBytes));
    for (std::size_t i = 0; i < kFrontEntries; ++i) {
        program_.append(AsmList::Asm(0, Assembler(), 0, nullptr, false));
    }
}

AsmList::Asm Compiler::frameProgram(LoweredProgram lowered, GlobalResources& globalScope) {
    asmCommands_->lineNr = 0;
    if (program_.size() < kFrontEntries) {
        // Lowering failed after dropping what it had written: the frame
        // goes in front of an empty body.
        startProgramList(0);
    }
    // What a lowering left in its result rather than in the program list.
    if (lowered.result && !lowered.result->asmList.empty()) {
        program_.append(std::move(lowered.result->asmList));
    }
    // The back end puts a few instructions in front of each play (its
    // load's address, prefetch and wait, a configuration word, the play):
    // the room it needs is reserved here, before its placeholders are
    // filled in place, and costs no memory until it is used.
    constexpr std::size_t kEntriesPerPlaceholder = 8;
    constexpr std::size_t kBackEntries = 3;
    std::size_t placeholders = 0;
    for (const auto& entry : program_) {
        if (entry.node && (entry.node->type == Node::NodeType::play ||
                           entry.node->type == Node::NodeType::table ||
                           entry.node->type == Node::NodeType::plainload)) {
            ++placeholders;
        }
    }
    const std::size_t room =
        program_.size() + kBackEntries + kBackEndSlack + kEntriesPerPlaceholder * placeholders;
    if (program_.entries().capacity() < room) {
        program_.reserve(room);
    }
    AsmList::Asm start = asmCommands_->asmLabel(globalScope.newLabel("start"));
    AsmList::Asm placeholder = asmCommands_->asmLoadPlaceholder();
    auto root = Node::make(Node::NodeType::load, placeholder.id, config_.deviceCount);
    const bool hasMain = globalScope.hasMain() && lowered.mainBody;
    root->next = hasMain ? lowered.mainBody
                         : (lowered.result ? lowered.result->node : std::shared_ptr<Node>());
    linkParents(root);
    placeholder.node = root;
    program_[0] = std::move(start);
    program_[1] = placeholder;
    program_.append(asmCommands_->wwvf());
    program_.append(asmCommands_->nop());
    program_.append(asmCommands_->end());
    return placeholder;
}

void Compiler::dumpProgramList() const {
    if (config_.asmListDumpPath) {
        writeTextFile(*config_.asmListDumpPath, program_.serialize());
    }
}

AsmList::Asm Compiler::roundTripProgramList() {
    AsmList::Asm::createUniqueID(true);
    Node::resetIdCounter(0);
    program_ = AsmList::deserialize(program_.serialize());
    if (program_.size() < 2) {
        throw CompilerException("the program list read back has no load placeholder");
    }
    return program_[1];
}

void Compiler::optimizePostWaveform(AsmOptimize& optimizer) {
    try {
        program_ = optimizer.optimizePostWaveform(std::move(program_));
    } catch (const OptimizeException& e) {
        // The program as the passes left it; the recorded error fails the
        // compilation after the final touches.
        program_ = std::move(optimizer.asmList);
        messages_.errorMessage(e.what(), e.line);
    }
}

void Compiler::printListing() const {
    if (config_.debugPrintFlags & AWGCompilerConfig::printListing) {
        *debugOut_ << "\nOutput file:\n" << kRule;
        program_.print(false, *debugOut_, true);
        debugOut_->flush();
    }
}

std::vector<std::int32_t> Compiler::getLineMap(std::int32_t base) const {
    return lineMap(program_, base);
}

void Compiler::setLineNr(std::int32_t line) {
    currentLine_ = line;
    if (asmCommands_) {
        asmCommands_->lineNr = line;
    }
    wavetableFront_->setLineNr(line);
}

void Compiler::setCancelCallback(std::weak_ptr<CancelCallback> callback) {
    cancelCallback_ = std::move(callback);
    if (waveformGenerator_) {
        waveformGenerator_->cancelCallback = cancelCallback_;
    }
}

void Compiler::setProgressCallback(std::weak_ptr<ProgressCallback> callback) {
    progressCallback_ = std::move(callback);
}

std::int32_t Compiler::externalTriggering() const {
    return customFunctions_ ? customFunctions_->state.triggerSource : 0;
}

const std::set<std::string>& Compiler::requiredOptions() const {
    static const std::set<std::string> none;
    return customFunctions_ ? customFunctions_->state.usedOptions : none;
}

std::vector<std::int32_t> Compiler::getChannelInfo() const {
    return {usedChannels_, fourChannelMode_ ? 1 : 0};
}

}  // namespace tarvek
