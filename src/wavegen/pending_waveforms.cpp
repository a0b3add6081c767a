// Waveform functions that combine or edit other waveforms; refused until they
// are built.

#include "wavegen/waveform_generator.hpp"

namespace tarvek {
namespace {

// Every function below consists of one call to this helper, so a script that uses one of them gets
// an exception naming the function. Being noreturn, it lets functions with a Signal result end
// without a return statement; if it ever returned normally, they would run off their end, which is
// undefined behaviour.
[[noreturn]] void notYet(const std::string& function) {
    throw WaveformGeneratorException("function '" + function + "' is not supported yet");
}

}  // namespace

// The argument list stays unnamed because nothing reads it: a wrong argument count gets the same
// refusal as a correct call.
Signal WaveformGenerator::vect(const Arguments&) {
    notYet("vect");
}
Signal WaveformGenerator::placeholder(const Arguments&) {
    notYet("placeholder");
}
Signal WaveformGenerator::join(const Arguments&) {
    notYet("join");
}
Signal WaveformGenerator::add(const Arguments&) {
    notYet("add");
}
Signal WaveformGenerator::interleave(const Arguments&) {
    notYet("interleave");
}
Signal WaveformGenerator::scale(const Arguments&) {
    notYet("scale");
}
Signal WaveformGenerator::multiply(const Arguments&) {
    notYet("multiply");
}
Signal WaveformGenerator::merge(const Arguments&) {
    notYet("interleave");
}
Signal WaveformGenerator::interpolateLinear(std::int32_t, const std::vector<double>&,
                                            const std::vector<double>&,
                                            const std::vector<unsigned char>&,
                                            const std::vector<unsigned char>&) {
    notYet("join");
}
Signal WaveformGenerator::cut(const Arguments&) {
    notYet("cut");
}
Signal WaveformGenerator::flip(const Arguments&) {
    notYet("flip");
}
Signal WaveformGenerator::filter(const Arguments&) {
    notYet("filter");
}
Signal WaveformGenerator::circshift(const Arguments&) {
    notYet("circshift");
}
Signal WaveformGenerator::grow(const Arguments&) {
    notYet("grow");
}
// The signal is taken by mutable reference, but the exception leaves before anything touches it,
// so the caller's samples are unchanged.
Signal WaveformGenerator::reverse(Signal&) {
    notYet("flip");
}

}  // namespace tarvek
