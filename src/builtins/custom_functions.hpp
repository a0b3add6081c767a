#pragma once

// The table of the language's built-in functions and the dispatcher through
// which evaluation calls every function that is not a user function. Each
// built-in is a handler member registered under one or more names; a name
// without handler falls back to the compile-time math functions and finally
// to the waveform functions (through `generate`).
//
// The built-ins are rows (builtin_row.hpp), each group's rows in the file of
// its handlers. A call first warns about a deprecated name (55 or 56), then,
// in FIFO play mode, refuses the built-ins that cannot work with the FIFO
// (58), then checks the target kind against the row's device mask (73), then
// runs the handler, which checks the number and kinds of its arguments and
// emits its instructions into a fresh result. Failures are CustomFunctionsException, or
// CustomFunctionsValueException naming the offending argument (0-based, always
// one of the call's arguments); evaluation reports them at the call's line.
// A refused call emits nothing.
//
// Every row has its handler; the registry refuses to be built from a row
// without one (std::logic_error), a fault of the program, not of its input.
//
// One object per compilation, used from the compiling thread only. The
// handler table binds to the object, so it is neither copied nor moved. It
// keeps its own copies of the configuration and the device constants.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "builtins/builtin_state.hpp"
#include "builtins/math_compiler.hpp"
#include "compilation/awg_compiler_config.hpp"
#include "device/awg_device_type.hpp"
#include "device/device_constants.hpp"
#include "lowering/builtin_functions.hpp"
#include "lowering/eval_results.hpp"
#include "nodes/node_access_record.hpp"
#include "nodes/node_map_item.hpp"

namespace tarvek {

class AsmCommands;
struct BuiltinRow;
class Resources;
class StaticResources;
class WaveformGenerator;
class WavetableFront;
class WaveformFront;

class CustomFunctions : public BuiltinFunctions {
  public:
    using Args = std::vector<EvalResultValue>;
    using Result = std::shared_ptr<EvalResults>;
    using WarningCallback = std::function<void(const std::string&)>;

    // `warningCallback` receives the warnings of the built-ins (a warning at
    // the current line). Refuses empty pointers and a device index outside
    // the device group (std::invalid_argument): both are faults of the
    // caller, which checks the configuration first.
    CustomFunctions(const AWGCompilerConfig& config, const DeviceConstants& deviceConstants,
                    std::shared_ptr<WavetableFront> wavetable,
                    std::shared_ptr<WaveformGenerator> waveformGenerator,
                    std::shared_ptr<AsmCommands> asmCommands,
                    const WarningCallback& warningCallback);
    ~CustomFunctions() override;
    CustomFunctions(const CustomFunctions&) = delete;
    CustomFunctions& operator=(const CustomFunctions&) = delete;

    // Whether a call of `name` is a built-in: a handler, a deprecated name, a
    // math function of any arity or a waveform function. User functions may
    // not take such names.
    bool functionExists(const std::string& name) const override;
    // The dispatcher. `scope` is the scope of the call.
    Result call(const std::string& name, const Args& args,
                std::shared_ptr<Resources> scope) override;
    // Returns when the configured kind lies in `mask`; else 73 naming `name`
    // and the kind.
    void checkFunctionSupported(const std::string& name, AwgDeviceMask mask) const;
    // The last fallback of `call`: `generate` with the name in front of the
    // arguments.
    Result generateWaveform(const std::string& name, const Args& args,
                            std::shared_ptr<Resources> scope);

    // ---- Handlers (one per built-in; each group's handlers and rows are in
    // the file named beside the group; the argument forms are there too)

    // Plays (play_builtins.cpp; the engine they share in play_engine.cpp,
    // their argument parser in play_arguments.hpp).
    Result assignWaveIndex(const Args& args, std::shared_ptr<Resources> scope);
    Result prefetch(const Args& args, std::shared_ptr<Resources> scope);
    Result prefetchIndexed(const Args& args, std::shared_ptr<Resources> scope);
    Result playWave(const Args& args, std::shared_ptr<Resources> scope);
    Result playWaveNow(const Args& args, std::shared_ptr<Resources> scope);
    Result playWaveIndexed(const Args& args, std::shared_ptr<Resources> scope);
    Result playWaveIndexedNow(const Args& args, std::shared_ptr<Resources> scope);
    Result playAuxWave(const Args& args, std::shared_ptr<Resources> scope);
    Result playAuxWaveIndexed(const Args& args, std::shared_ptr<Resources> scope);
    Result playWaveDigTrigger(const Args& args, std::shared_ptr<Resources> scope);
    Result playZero(const Args& args, std::shared_ptr<Resources> scope);
    Result playHold(const Args& args, std::shared_ptr<Resources> scope);

    // The play engine. The variant of a play selects the name in messages
    // and what the placeholder does.
    enum class SubFunc : int { Prefetch = 0, Play = 1, Aux = 2, Now = 3, DigTrigger = 4 };
    // Whole-waveform plays and prefetches: the waveforms of each device are
    // merged into one, checked, and one placeholder with its play node is
    // emitted (none when the compiled device plays nothing, unless FIFO
    // allocation asks for a dummy play).
    Result play(const Args& args, std::shared_ptr<Resources> scope, SubFunc variant);
    // A stretch of the compiled device's waveform: waveforms, then offset
    // (const, cvar or var) and length (const or cvar), then an optional rate.
    Result playIndexed(const Args& args, std::shared_ptr<Resources> scope, SubFunc variant);
    // One waveform of the named values (empty texts skipped): the single
    // waveform, lengthened to `targetLength` when it is shorter, or the
    // waveforms side by side (interleaved into one channel when
    // `interleave`). Registered in `localWavetable` for another device of
    // the group, else in `wavetable`, and found again for an equal call. Every
    // source waveform gains a holder, so that a later edit of its samples
    // copies it instead of changing what this play plays.
    std::shared_ptr<WaveformFront> mergeWaveforms(const Args& values, std::int32_t channelCount,
                                                  bool interleave, const std::string& name,
                                                  std::int32_t targetLength, bool otherDevice);
    // The waveform of a play on a digital trigger must reach the kind's
    // minimum (246).
    void checkWaveformMinLengthTrig(const std::shared_ptr<WaveformFront>& wave) const;
    // A play length rounded up to the length granularity, warning (233) when
    // it changes. A length whose rounding leaves the int range is refused (78
    // naming argument `argument` of `name`).
    std::int32_t checkPlayAlignment(std::int32_t length, const std::string& name = "play",
                                    int argument = 1) const;
    // A play length raised to the filler-wave length, warning (248) when it
    // changes.
    std::int32_t checkPlayMinLength(std::int32_t length) const;
    // Warns about a waveform below `minimum` samples (247) or not a multiple
    // of the granularity (232); nothing for no waveform.
    void checkOffspecWaveLength(const std::shared_ptr<WaveformFront>& wave,
                                std::int32_t minimum) const;
    // The sequencer cycles a play of `samples` at rate code `rate` lasts,
    // saturated to the int range.
    std::int32_t getWaitTime(std::int32_t samples, std::int32_t rate) const;

    // Table, Telar-data and DIO plays (table_play_builtins.cpp).
    Result executeTableEntry(const Args& args, std::shared_ptr<Resources> scope);
    Result playWaveTelar(const Args& args, std::shared_ptr<Resources> scope);
    Result playWaveDIO(const Args& args, std::shared_ptr<Resources> scope);
    Result playDIOWave(const Args& args, std::shared_ptr<Resources> scope);

    // Digital I/O, inter-instrument data, sequencer id (dio_builtins.cpp).
    Result setDIO(const Args& args, std::shared_ptr<Resources> scope);
    Result getDIO(const Args& args, std::shared_ptr<Resources> scope);
    Result getDIOTriggered(const Args& args, std::shared_ptr<Resources> scope);
    Result getFeedback(const Args& args, std::shared_ptr<Resources> scope);
    Result getTelarData(const Args& args, std::shared_ptr<Resources> scope);
    Result setID(const Args& args, std::shared_ptr<Resources> scope);
    Result setWaveDIO(const Args& args, std::shared_ptr<Resources> scope);
    // The optional wait cycles of a feedback read or table play (`name`):
    // with exactly two arguments on the Quensa-encoded kinds, the second (a
    // var's register, or its value in a fresh register) is stored to user
    // address 111 in `results`, which are returned. A second argument that
    // is no number is refused (110 naming argument 2).
    Result setWaitCyclesReg(const Args& args, Result results, std::shared_ptr<Resources> scope,
                            const std::string& name);

    // Trigger outputs and inputs, counters (trigger_builtins.cpp).
    Result setTrigger(const Args& args, std::shared_ptr<Resources> scope);
    Result setInternalTrigger(const Args& args, std::shared_ptr<Resources> scope);
    Result getTrigger(const Args& args, std::shared_ptr<Resources> scope);
    Result getAnaTrigger(const Args& args, std::shared_ptr<Resources> scope);
    Result getDigTrigger(const Args& args, std::shared_ptr<Resources> scope);
    Result getCnt(const Args& args, std::shared_ptr<Resources> scope);

    // Waits (wait_builtins.cpp).
    Result wait(const Args& args, std::shared_ptr<Resources> scope);
    Result waitWave(const Args& args, std::shared_ptr<Resources> scope);
    Result waitTrigger(const Args& args, std::shared_ptr<Resources> scope);
    Result waitAnaTrigger(const Args& args, std::shared_ptr<Resources> scope);
    Result waitDigTrigger(const Args& args, std::shared_ptr<Resources> scope);
    Result waitOnGrid(const Args& args, std::shared_ptr<Resources> scope);
    Result waitOnSync(const Args& args, std::shared_ptr<Resources> scope);
    Result waitDIOTrigger(const Args& args, std::shared_ptr<Resources> scope);
    Result waitTelarTrigger(const Args& args, std::shared_ptr<Resources> scope);
    Result waitCntTrigger(const Args& args, std::shared_ptr<Resources> scope);
    Result waitPlayQueueEmpty(const Args& args, std::shared_ptr<Resources> scope);

    // The external trigger source a program uses (trigger_source.cpp): the
    // first digital I/O or Telar built-in decides, and a built-in of the
    // other source is refused (79). The mode stays set when the claiming
    // call then fails on its arguments.
    enum class TriggerSource : int { None = 0, Dio = 1, Telar = 2 };
    void claimTriggerSource(TriggerSource source);

    // Oscillator-phase and demodulator-sample waits
    // (oscillator_wait_builtins.cpp).
    Result waitDemodOscPhase(const Args& args, std::shared_ptr<Resources> scope);
    Result waitSineOscPhase(const Args& args, std::shared_ptr<Resources> scope);
    Result waitDemodSample(const Args& args, std::shared_ptr<Resources> scope);

    // Timing and synchronisation (timing_builtins.cpp).
    Result now(const Args& args, std::shared_ptr<Resources> scope);
    Result at(const Args& args, std::shared_ptr<Resources> scope);
    Result waitTimestamp(const Args& args, std::shared_ptr<Resources> scope);
    Result resetRTLoggerTimestamp(const Args& args, std::shared_ptr<Resources> scope);
    Result sync(const Args& args, std::shared_ptr<Resources> scope);

    // Appends the device group's synchronisation to `results`: on Tavik the
    // sync store, on Dorvka a placeholder whose sync node becomes the
    // results' play node, nothing on the other kinds. Returns `results`.
    Result addSyncCommand(Result results, std::shared_ptr<Resources> scope);
    // Appends a wait of `cycles` sequencer cycles (the count loaded into a
    // fresh register and stored to the wait address). Returns `results`.
    Result addWaitCycles(int cycles, Result results, std::shared_ptr<Resources> scope);

    // User registers, sweeper length (user_register_builtins.cpp).
    Result setUserReg(const Args& args, std::shared_ptr<Resources> scope);
    Result getUserReg(const Args& args, std::shared_ptr<Resources> scope);
    Result getSweeperLength(const Args& args, std::shared_ptr<Resources> scope);

    // Pseudo-random generator (prng_builtins.cpp).
    Result setPRNGSeed(const Args& args, std::shared_ptr<Resources> scope);
    Result setPRNGRange(const Args& args, std::shared_ptr<Resources> scope);
    Result getPRNGValue(const Args& args, std::shared_ptr<Resources> scope);

    // Readout and feedback (readout_builtins.cpp).
    Result waitQAResultTrigger(const Args& args, std::shared_ptr<Resources> scope);
    Result getQAResult(const Args& args, std::shared_ptr<Resources> scope);
    Result startQAResult(const Args& args, std::shared_ptr<Resources> scope);
    Result startQAMonitor(const Args& args, std::shared_ptr<Resources> scope);
    Result startQA(const Args& args, std::shared_ptr<Resources> scope);
    Result configureFeedbackProcessing(const Args& args, std::shared_ptr<Resources> scope);

    // Node lookup, the node access record, device options and the sample
    // clock, which the node and oscillator built-ins share
    // (node_lookup.cpp).

    // Builds the node map of the target kind unless it is built already.
    void initNodeMap();
    // A copy of the node under `path` (device-relative, exactly as written);
    // 131 (argument 0) for a path the kind's map lacks.
    NodeMapItem lookupNode(const std::string& path);
    // Records an access to `node` in `mode`. The first record of a node
    // gives it the next number (its position in the access list); later
    // ones only add modes.
    void addNodeAccess(const NodeMapItem& node, AccessMode mode);
    // The node's register address, or for a symbolic node its number in the
    // access list (std::out_of_range "unordered_map::at: key not found"
    // when it was never recorded).
    unsigned getNodeAddress(const NodeMapItem& node) const;
    // The node's access modes; std::out_of_range as above.
    const std::set<AccessMode>& getAccessModes(const NodeMapItem& node) const;
    // Whether `option` is installed (exact match); a match is remembered as
    // an option the program relies on.
    bool optionAvailable(const std::string& option);
    // The clock of the frequency words, in Hz: DEVICE_SAMPLE_RATE of the
    // static scope when the kind declares it, else the kind's constant
    // sample rate. Reading it here does not count as the program reading
    // DEVICE_SAMPLE_RATE.
    double getSampleClock() const;
    // The device-relative path of a node path: `path` itself, or for a path
    // "/<device>/<relative>" the relative path when the device is this one
    // and nothing when it is another device of the group. A device number
    // beyond 32 bits names no device: 131 (argument 0).
    std::optional<std::string> ownNodePath(const std::string& path) const;
    // The record as the image describes it, in order of first access.
    std::vector<NodeAccessRecord> nodeAccessRecords() const;

    // Node writes (node_write_builtins.cpp).
    //   setInt(path, value)                path a string, value var/const/cvar
    //   setDouble(path, value[, third])    third const/cvar, default 1.0
    Result setInt(const Args& args, std::shared_ptr<Resources> scope);
    Result setDouble(const Args& args, std::shared_ptr<Resources> scope);
    // Writes `value` to the node named by `node` (a path, possibly
    // "/<device>/<path>"): through the node's fast address when it has one,
    // else as a node-write request with `third` as its third value. Checks
    // that the node belongs to this sequencer and records the access. A
    // path that is a parameter of a user function, and a path of another
    // device of the group, write nothing. The result holds no value.
    Result writeToNode(EvalResultValue node, EvalResultValue value, EvalResultValue third,
                       std::shared_ptr<Resources> scope);

    // Oscillator phase and gain (oscillator_builtins.cpp).
    //   resetOscPhase([mask])                 Dorvre: no argument
    //   setSinePhase(...), incrementSinePhase(...)
    //       Tavik and lock-in kinds: (generator, degrees); Kelovi, Kelono: (degrees)
    //   setWaveGain(gain), incrementWaveGain(gain)
    Result resetOscPhase(const Args& args, std::shared_ptr<Resources> scope);
    Result setSinePhase(const Args& args, std::shared_ptr<Resources> scope);
    Result incrementSinePhase(const Args& args, std::shared_ptr<Resources> scope);
    Result setWaveGain(const Args& args, std::shared_ptr<Resources> scope);
    Result incrementWaveGain(const Args& args, std::shared_ptr<Resources> scope);
    // Whether this Tavik core may reset the oscillators of `mask` (false for
    // a core outside the channel grouping). Both Tavik helpers remember the
    // option "MF" as used when it is installed.
    bool oscMaskCheckQuensa(unsigned mask);
    // Every oscillator of this Tavik core; 0 for a core outside the grouping.
    std::uint32_t oscMaskSetAllQuensa();
    // The same for the later kinds, whose cores number their oscillators
    // from 0.
    bool oscMaskCheckVardel(unsigned mask) const;
    std::uint32_t oscMaskSetAllVardel() const;

    // Oscillator frequency and sweeps (oscillator_frequency_builtins.cpp).
    //   setOscFreq(oscillator, hertz)
    //   configFreqSweep(oscillator, startHertz, stepHertz)
    //   setSweepStep(oscillator, step)     step var/const/cvar; value: a var
    Result setOscFreq(const Args& args, std::shared_ptr<Resources> scope);
    Result configFreqSweep(const Args& args, std::shared_ptr<Resources> scope);
    Result setSweepStep(const Args& args, std::shared_ptr<Resources> scope);
    // Appends the loads and stores of the two halves of `value`, low half to
    // `lowAddress`, high half to `highAddress`, through one fresh register.
    // Returns `results`.
    Result writeLS64bit(unsigned long long value, int lowAddress, int highAddress,
                        Result results, std::shared_ptr<Resources> scope);

    // Play settings, wave memory lock, generate and random seed
    // (play_settings.cpp, generate.cpp).
    Result setRate(const Args& args, std::shared_ptr<Resources> scope);
    Result setPrecompClear(const Args& args, std::shared_ptr<Resources> scope);
    Result lock(const Args& args, std::shared_ptr<Resources> scope);
    Result unlock(const Args& args, std::shared_ptr<Resources> scope);
    Result generate(const Args& args, std::shared_ptr<Resources> scope);
    Result randomSeed(const Args& args, std::shared_ptr<Resources> scope);

    // Compile-time messages (user_messages.cpp).
    Result error(const Args& args, std::shared_ptr<Resources> scope);
    Result info(const Args& args, std::shared_ptr<Resources> scope);
    // The text of `error` or `info` (`name`): the first argument is the
    // format text, the others fill its placeholders in order.
    std::string printF(const Args& args, const std::string& name) const;
    // Counts a message text of `length` characters made by `name` against
    // the program's bound on message output; CustomFunctionsException beyond.
    void countMessageText(std::size_t length, const std::string& name);
    // Counts the work the format engine will do for a message built-in's
    // arguments (it matches every argument against every directive of the
    // text) against kMaxMessageFormatWork; throws past it.
    void countFormatWork(const Args& args, const std::string& name);

    // ---- The compilation's objects

    const AWGCompilerConfig config;
    const DeviceConstants& deviceConstants() const { return *deviceConstants_; }
    // Stored by the compiler once the predefined constants are filled,
    // before evaluation starts.
    std::shared_ptr<StaticResources> staticResources;
    std::shared_ptr<WavetableFront> wavetable;
    // The waveforms that plays make for the other devices of a device group.
    std::shared_ptr<WavetableFront> localWavetable;
    std::shared_ptr<WaveformGenerator> waveformGenerator;
    std::shared_ptr<AsmCommands> asmCommands;
    MathCompiler mathCompiler;
    WarningCallback warningCallback;

    // ---- State the built-ins share and the driver reads after evaluation
    BuiltinState state;

  private:
    std::shared_ptr<const DeviceConstants> deviceConstants_;
    // Every registered name and its row (rows are static tables).
    std::unordered_map<std::string, const BuiltinRow*> rows_;

    Result callRow(const BuiltinRow& row, const Args& args, std::shared_ptr<Resources> scope);

    Result callMath(const std::string& name, const Args& args) const;
    void warn(const std::string& text) const;
};

}  // namespace tarvek
