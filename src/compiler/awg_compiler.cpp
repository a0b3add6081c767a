#include "compiler/awg_compiler.hpp"

#include "compiler/awg_compiler_impl.hpp"

namespace tarvek {

AWGCompiler::AWGCompiler(const AWGCompilerConfig& config)
    : impl_(std::make_unique<AWGCompilerImpl>(config)) {}
AWGCompiler::~AWGCompiler() = default;

void AWGCompiler::compileFile(const std::string& path) {
    impl_->compileFile(path);
}
void AWGCompiler::compileString(const std::string& text) {
    impl_->compileString(text);
}
void AWGCompiler::addWaveforms(std::vector<std::string> paths) {
    impl_->addWaveforms(std::move(paths));
}
void AWGCompiler::writeToStream(std::ostream& out, const std::string& filename) {
    impl_->writeToStream(out, filename);
}
void AWGCompiler::writeImage(const std::string& filename, const ImageBufferRequest& request) {
    impl_->writeImage(filename, request);
}
void AWGCompiler::writeToFile(const std::string& path) {
    impl_->writeToFile(path);
}
void AWGCompiler::writeAssemblerToFile(const std::string& path) {
    impl_->writeAssemblerToFile(path);
}
void AWGCompiler::setCancelCallback(std::weak_ptr<CancelCallback> callback) {
    impl_->setCancelCallback(std::move(callback));
}
void AWGCompiler::setProgressCallback(std::weak_ptr<ProgressCallback> callback) {
    impl_->setProgressCallback(std::move(callback));
}
void AWGCompiler::setDebugStream(std::ostream& out) {
    impl_->setDebugStream(out);
}
std::string AWGCompiler::getCompileReport() const {
    return impl_->getCompileReport();
}
boost::json::object AWGCompiler::getJsonWaveformMemoryInfo() const {
    return impl_->getJsonWaveformMemoryInfo();
}
void AWGCompiler::setInstructionLimit(std::uint64_t maxInstructions) {
    impl_->setInstructionLimit(maxInstructions);
}
void AWGCompiler::setProgramSampleLimit(std::uint64_t bytes) {
    impl_->setProgramSampleLimit(bytes);
}

}  // namespace tarvek
