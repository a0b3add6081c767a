/*
 * Forwards each public operation to the implementation object while the compilation's own block
 * source is in force on the calling thread. Construction and destruction follow the same pattern,
 * so the implementation is created, used and released under one source. The two entry points that
 * receive the program text also decide by its size, before compiling, whether to prefer huge
 * pages.
 */
#include "compiler/awg_compiler.hpp"

#include "compiler/awg_compiler_impl.hpp"
#include "foundation/block_source.hpp"
#include "foundation/compiler_limits.hpp"
#include "foundation/first_thread.hpp"

namespace tarvek {

namespace {

// The compilation's memory is the thread's while one of its operations runs.
using CompilationMemoryScope = BlockSourceScope;

// Whether a program of `textBytes` bytes is compiled in huge pages from its
// start.
bool largeFromStart(std::size_t textBytes) {
    // Two thresholds apply: the first holds on any thread, the second only away from the first
    // thread. A text that reaches only the second is therefore treated differently depending on
    // where it is compiled.
    return textBytes >= kHugePagesFromProgramBytes ||
           (textBytes >= kHugePagesOnOtherThreadsFromProgramBytes && !onFirstThread());
}

}  // namespace

AWGCompiler::AWGCompiler(const AWGCompilerConfig& config)
    : blocks_(std::make_shared<BlockSource>()) {
    // The implementation is created in the body, not in the initialiser list, so that the scope is
    // already open when its constructor allocates.
    const CompilationMemoryScope scope(blocks_);
    impl_ = std::make_unique<AWGCompilerImpl>(config);
}

AWGCompiler::~AWGCompiler() {
    const CompilationMemoryScope scope(blocks_);
    // Members are destroyed after the destructor's body, when the scope has closed. The explicit
    // reset destroys the implementation while the scope is still open.
    impl_.reset();
}

void AWGCompiler::compileFile(const std::string& path) {
    const CompilationMemoryScope scope(blocks_);
    // Only the path is known at this point, so no choice by text size is made here.
    impl_->compileFile(path);
}
void AWGCompiler::compileString(const std::string& text) {
    const CompilationMemoryScope scope(blocks_);
    if (largeFromStart(text.size())) {
        // Set before the implementation starts, so the preference is in place for the whole
        // compilation.
        blocks_->preferHugePages();
    }
    impl_->compileString(text);
}
void AWGCompiler::compileLentString(std::string_view text) {
    const CompilationMemoryScope scope(blocks_);
    // The same size rule as for an owned string. The view owns no characters, so the caller has to
    // keep them valid at least during this call.
    if (largeFromStart(text.size())) {
        blocks_->preferHugePages();
    }
    impl_->compileLentString(text);
}
void AWGCompiler::addWaveforms(std::vector<std::string> paths) {
    const CompilationMemoryScope scope(blocks_);
    impl_->addWaveforms(std::move(paths));
}
void AWGCompiler::writeToStream(std::ostream& out, const std::string& filename) {
    const CompilationMemoryScope scope(blocks_);
    impl_->writeToStream(out, filename);
}
void AWGCompiler::writeImage(const std::string& filename, const ImageBufferRequest& request) {
    const CompilationMemoryScope scope(blocks_);
    impl_->writeImage(filename, request);
}
void AWGCompiler::writeToFile(const std::string& path) {
    const CompilationMemoryScope scope(blocks_);
    impl_->writeToFile(path);
}
void AWGCompiler::writeAssemblerToFile(const std::string& path) {
    const CompilationMemoryScope scope(blocks_);
    impl_->writeAssemblerToFile(path);
}
void AWGCompiler::setCancelCallback(std::weak_ptr<CancelCallback> callback) {
    // The setters open the scope too, so no call into the implementation runs outside it.
    const CompilationMemoryScope scope(blocks_);
    impl_->setCancelCallback(std::move(callback));
}
void AWGCompiler::setProgressCallback(std::weak_ptr<ProgressCallback> callback) {
    const CompilationMemoryScope scope(blocks_);
    impl_->setProgressCallback(std::move(callback));
}
void AWGCompiler::setDebugStream(std::ostream& out) {
    const CompilationMemoryScope scope(blocks_);
    impl_->setDebugStream(out);
}
std::string AWGCompiler::getCompileReport() const {
    const CompilationMemoryScope scope(blocks_);
    // The returned string is built before the scope closes, since locals are destroyed only after
    // the return value is initialised.
    return impl_->getCompileReport();
}
boost::json::object AWGCompiler::getJsonWaveformMemoryInfo() const {
    const CompilationMemoryScope scope(blocks_);
    return impl_->getJsonWaveformMemoryInfo();
}
void AWGCompiler::setInstructionLimit(std::uint64_t maxInstructions) {
    const CompilationMemoryScope scope(blocks_);
    impl_->setInstructionLimit(maxInstructions);
}
void AWGCompiler::setProgramSampleLimit(std::uint64_t bytes) {
    const CompilationMemoryScope scope(blocks_);
    impl_->setProgramSampleLimit(bytes);
}

}  // namespace tarvek
