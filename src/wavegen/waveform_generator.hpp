#pragma once

// The language's waveform functions: built-in functions whose arguments are
// all known at compile time and whose result is a waveform the compiler
// computes. `WaveformGenerator` maps each function name to the member that
// computes the samples, hands out the waveform of an earlier identical call
// again, and registers every new result in the compilation's front-end
// waveform table.
//
// Every waveform function takes the evaluated arguments and returns a Signal.
// It checks the argument count first, reads its arguments from left to right
// through the readers below (which name an argument by a label such as
// "1 (length)"), sends warnings through the warning callback and throws
// WaveformGeneratorException (a wrong count or kind of argument) or
// WaveformGeneratorValueException (a bad value) on errors; a function that
// fails registers nothing. Every waveform's size is checked against the
// sample budget of the table before its samples are made (sampleBudget), the
// work of filter against kMaxWaveformWork, and running out of memory while
// one is computed is reported as a WaveformGeneratorException.
//
// One generator exists per compilation and is used from the compiling thread
// only.

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "compilation/host_callbacks.hpp"
#include "lowering/eval_results.hpp"
#include "lowering/waveform_functions.hpp"
#include "lowering/waveform_generator_exception.hpp"
#include "value/value.hpp"
#include "waveform/signal.hpp"
#include "waveform/table/wavetable_front.hpp"
#include "waveform/waveform_front.hpp"
#include "wavegen/sample_budget.hpp"

namespace tarvek {

class WaveformGenerator : public WaveformFunctions {
  public:
    using Arguments = std::vector<Value>;
    using Generator = std::function<Signal(const Arguments&)>;
    using WarningCallback = std::function<void(const std::string&)>;

    // `random` is the compilation's 64-bit engine (seeded 5489 with each
    // compilation, reseeded by the random-seed built-in), shared with its
    // owner; "randomGauss" and "randomUniform" draw from it. Without one the
    // generator makes its own, seeded 5489.
    WaveformGenerator(std::shared_ptr<WavetableFront> wavetable,
                      const WarningCallback& warningCallback,
                      std::shared_ptr<std::mt19937_64> random);
    WaveformGenerator(const WaveformGenerator&) = delete;
    WaveformGenerator& operator=(const WaveformGenerator&) = delete;

    // True for every waveform function, deprecated names included.
    bool functionExists(const std::string& name) const override;
    // The registered waveform of the call; a deprecated name warns (55) and
    // runs its own member. An unknown name throws the value exception 218.
    std::shared_ptr<WaveformFront> call(const std::string& name, const Arguments& args);
    // `call` as an evaluation result: one value {wave, none, the waveform's
    // name, no register} and the waveform.
    std::shared_ptr<EvalResults> eval(const std::string& name, const Arguments& args) override;
    // The waveform registered earlier for the same name and equal arguments
    // (its use count raised by one), unless the name is never cached; else
    // the result of `generator`, registered under that description. Either
    // way every waveform an argument names is held once more (see holdInputs).
    std::shared_ptr<WaveformFront> getOrCreateWaveform(const std::string& name,
                                                       const Arguments& args,
                                                       const Generator& generator);
    // A "zeros" waveform of `length` samples, marked for loading.
    void createDummyWaveform(int length);

    // ---- argument readers -------------------------------------------------
    // `label` names the argument in messages ("2 (amplitude)"), `function` is
    // the language name of the caller, `index` the argument's 1-based position.
    double readDouble(Value value, const std::string& label, const std::string& function);
    // As readDouble; warns (84) when the magnitude exceeds 1.0.
    double readDoubleAmplitude(Value value, const std::string& label, const std::string& function);
    std::int32_t readInt(Value value, const std::string& label, int index,
                         const std::string& function);
    // As readInt; a negative number throws the value exception 94.
    std::int32_t readPositiveInt(Value value, const std::string& label, int index,
                                 const std::string& function);
    // The arguments (length, [amplitude,] ...) of the functions taking three
    // or four: the count checked (91), the length (94 when negative), the
    // amplitude (1.0 when absent), and the position of the next argument.
    struct LengthAndAmplitude {
        std::int32_t length;
        double amplitude;
        std::size_t next;
    };
    LengthAndAmplitude readLengthAndAmplitude(const Arguments& args, const std::string& function);
    // The registered waveform the string names, its file read if needed.
    std::shared_ptr<WaveformFront> readWave(Value value, const std::string& label, int index,
                                            const std::string& function);

    // ---- constant and periodic waveforms ------------------------------------
    Signal zeros(const Arguments& args);
    Signal ones(const Arguments& args);
    Signal sin(const Arguments& args);
    Signal cos(const Arguments& args);
    Signal sinc(const Arguments& args);
    Signal ramp(const Arguments& args);
    Signal sawtooth(const Arguments& args);
    Signal triangle(const Arguments& args);
    // The periodic piecewise-linear shape of "sawtooth" (rising = 1.0) and
    // "triangle" (rising = 0.5); no checks.
    Signal genericTriangle(std::int32_t length, double amplitude, double periods, double rising,
                           double phase);

    // ---- pulses, windows, chirp and root-raised-cosine -------------------------
    Signal gauss(const Arguments& args);
    Signal drag(const Arguments& args);
    Signal blackman(const Arguments& args);
    Signal hamming(const Arguments& args);
    Signal hann(const Arguments& args);
    Signal rect(const Arguments& args);
    Signal chirp(const Arguments& args);
    Signal rrc(const Arguments& args);

    // ---- markers --------------------------------------------------------------
    Signal marker(const Arguments& args);
    Signal mask(const Arguments& args);
    Signal markerImpl(const Arguments& args, bool isMask);

    // ---- random and pseudo-random waveforms --------------------------------------
    Signal rand(const Arguments& args);
    Signal randomGauss(const Arguments& args);
    Signal randomUniform(const Arguments& args);
    Signal lfsrGaloisMarker(const Arguments& args);

    // ---- combination ------------------------------------------------------------
    Signal vect(const Arguments& args);
    Signal placeholder(const Arguments& args);
    Signal join(const Arguments& args);
    Signal add(const Arguments& args);
    Signal interleave(const Arguments& args);
    Signal scale(const Arguments& args);
    Signal multiply(const Arguments& args);
    // The channels of the waveform arguments side by side; a trailing int is
    // the least length of the result.
    Signal merge(const Arguments& args);
    // n frames from just after `a` up to `b`, one channel per entry.
    Signal interpolateLinear(std::int32_t n, const std::vector<double>& a,
                             const std::vector<double>& b, const std::vector<unsigned char>& ma,
                             const std::vector<unsigned char>& mb);

    // ---- editing ----------------------------------------------------------------
    Signal cut(const Arguments& args);
    Signal flip(const Arguments& args);
    Signal filter(const Arguments& args);
    Signal circshift(const Arguments& args);
    // A waveform (name) extended with zero frames to a length (int).
    Signal grow(const Arguments& args);
    // The frames of `signal` in reverse order.
    Signal reverse(Signal& signal);

    std::unordered_map<std::string, Generator> functions;
    std::unordered_map<std::string, std::string> deprecatedFunctions;
    std::set<std::string> uncachedFunctions;
    std::shared_ptr<WavetableFront> wavetable;
    WarningCallback warningCallback;
    std::weak_ptr<CancelCallback> cancelCallback;
    std::shared_ptr<std::mt19937_64> random;

    // Sends a warning text through the callback.
    void warn(const std::string& text) const;
    // The bounds on the samples of one waveform and of the whole program
    // (the front-end table's, which charges what it registers).
    const SampleBudget& sampleBudget() const { return wavetable->sampleBudget(); }
    // Counts `operations` of a function whose cost is a product of its
    // inputs' lengths (filter's multiply-adds, the sample operations of add
    // and multiply over many inputs) against kMaxWaveformWork; beyond it
    // throws WaveformGeneratorValueException naming `function` and, in the
    // message, `unit`.
    void chargeWork(std::uint64_t operations, const std::string& function,
                    const char* unit = "multiply-adds");
    // Multiply-adds charged so far in this compilation.
    std::uint64_t workDone() const { return workDone_; }

  private:
    // Raises the use count of every registered waveform (but `result`) that
    // an argument names.
    void holdInputs(const Arguments& args, const WaveformFront& result);
    std::uint64_t workDone_ = 0;

    Signal normalWaveform(const Arguments& args, const std::string& function, bool ownEngine);
};

}  // namespace tarvek
