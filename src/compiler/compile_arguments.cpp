/*
 * Turns the keyword JSON, model name, options and core index into one CompileArguments value. The
 * text is parsed once into a JSON object, and small readers then each look up one member,
 * returning a checked value or ending in invalidArgument. The order of the calls in
 * readCompileArguments decides which fault is reported when an input has several. It also carries
 * data forward: the model must be known before the sample rate can be judged, and "wavepath" must
 * be read before "waveforms" is resolved against it.
 */
#include "compiler/compile_arguments.hpp"

#include <limits>
#include <optional>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <gsl/narrow>

#include "compiler/json_integer_member.hpp"
#include "compiler/waveform_file_list.hpp"
#include "device/device_option.hpp"
#include "foundation/compiler_limits.hpp"
#include "foundation/exception.hpp"
#include "foundation/userdata/kq_folder.hpp"

namespace tarvek {
namespace {

[[noreturn]] void invalidArgument(const std::string& message) {
    BOOST_THROW_EXCEPTION(Exception(KQ_ERROR_INVALID_ARGUMENT, message));
}

// Takes the error-code form of parse, so malformed text comes back in `ec` instead of as a Boost
// exception. Valid JSON that is not an object, such as `[1]`, ends in the same message.
boost::json::object parseKeywords(const std::string& text) {
    // Strict JSON: no comments, no trailing commas, no NaN or infinity,
    // valid UTF-8, nesting at most 32 deep.
    boost::json::parse_options strict;
    strict.max_depth = kMaxKeywordArgumentDepth;
    boost::system::error_code ec;
    boost::json::value parsed = boost::json::parse(text, ec, {}, strict);
    if (ec || !parsed.is_object()) {
        invalidArgument("Sequencer keyword arguments must be a valid JSON object.");
    }
    // Moves the object out of the local value; without the move the whole tree would be copied.
    return std::move(parsed.as_object());
}

// An absent member means autoSelect. The comparison ignores case, so "Sg" selects SG, while null,
// numbers and unknown words all fall through to the refusal at the end.
AwgSequencerType readSequencer(const boost::json::object& keywords) {
    const boost::json::value* member = keywords.if_contains("sequencer");
    if (member == nullptr) {
        return AwgSequencerType::autoSelect;
    }
    if (member->is_string()) {
        const std::string choice =
            boost::algorithm::to_upper_copy(std::string(member->get_string()));
        if (choice == "QA") {
            return AwgSequencerType::QA;
        }
        if (choice == "SG") {
            return AwgSequencerType::SG;
        }
        if (choice == "AUTO") {
            return AwgSequencerType::autoSelect;
        }
    }
    invalidArgument("'sequencer' must be one of 'qa', 'sg', or 'auto'.");
}

// Needs the raw JSON text besides the parsed object, because the parsed value no longer shows how
// a number was written: 2.4e9 is accepted for TAVIK, 2 is refused.
double readSampleRate(const boost::json::object& keywords, const std::string& text,
                      const DeviceType& device) {
    const boost::json::value* member = keywords.if_contains("samplerate");
    if (device.belongsTo(DeviceFamily::TAVIK)) {
        if (member == nullptr) {
            invalidArgument("'samplerate' is mandatory for TAVIK.");
        }
        // A number written without fraction or exponent is an integer and
        // is refused like null, also when it is too large for 64 bits and so
        // read as a floating-point number.
        if (!member->is_double() || isIntegerLiteralMember(text, "samplerate")) {
            invalidArgument("'samplerate' must be a floating point value.");
        }
        return member->get_double();
    }
    // An explicit null counts as absent for the other families, whereas TAVIK refuses it above
    // because null is not a double.
    if (member != nullptr && !member->is_null()) {
        invalidArgument("'samplerate' is relevant for TAVIK only.");
    }
    // NaN stands for "no rate". It compares unequal even to itself, so a reader has to test it
    // with std::isnan.
    return std::numeric_limits<double>::quiet_NaN();
}

// Keeps absence apart from an empty string: only a missing member gives nullopt, and null is
// refused.
std::optional<std::string> readText(const boost::json::object& keywords, const char* name,
                                    const char* message) {
    const boost::json::value* member = keywords.if_contains(name);
    if (member == nullptr) {
        return std::nullopt;
    }
    if (!member->is_string()) {
        invalidArgument(message);
    }
    return std::string(member->get_string());
}

// A path handed to the file system: the system reads it only up to a NUL,
// so a NUL inside would make it name another file or directory than the
// text shows (a directory walk through "dir\0/a.csv" took minutes).
void refuseNul(const std::string& path, const char* name) {
    // The pattern has to be a char. As the string literal "\0" it would be an empty pattern, which
    // is found in every text.
    if (path.find('\0') != std::string::npos) {
        invalidArgument(std::string("'") + name + "' must not contain a NUL character.");
    }
}

// Null is accepted here as false, like a missing member, but a number such as 1 is refused.
bool readPipeliner(const boost::json::object& keywords) {
    const boost::json::value* member = keywords.if_contains("pipeliner");
    if (member == nullptr || member->is_null()) {
        return false;
    }
    if (!member->is_bool()) {
        invalidArgument("'pipeliner' must be a boolean.");
    }
    return member->get_bool();
}

// Takes both the optional path and the directory resolved from it: a list of names only needs the
// resolved directory, while the null case also depends on whether "wavepath" was given.
std::vector<std::string> readWaveforms(const boost::json::object& keywords,
                                       const std::optional<std::string>& wavepath,
                                       const std::string& waveDirectory,
                                       const std::string& defaultDirectory) {
    const boost::json::value* member = keywords.if_contains("waveforms");
    if (member == nullptr) {
        return {};
    }
    if (member->is_string()) {
        std::string text(member->get_string());
        refuseNul(text, "waveforms");
        return waveformFilesFromText(text, waveDirectory);
    }
    if (member->is_null()) {
        return waveformFilesForNull(wavepath, defaultDirectory);
    }
    invalidArgument("'waveforms' must be a string.");
}

}  // namespace

AwgDeviceProps makeAwgDeviceProps(const DeviceType& device, const AwgSequencerType& sequencer) {
    const AwgDeviceType kind = toAwgDeviceType(device.code(), sequencer);
    // Tested before the lookup below, so getAwgDeviceProps is not called for an unsupported kind.
    if (kind == AwgDeviceType::unsupported) {
        invalidArgument(makeUnsupportedAwgSequencerErrorMessage(device.code(), sequencer));
    }
    return getAwgDeviceProps(kind, device);
}

CompileArguments readCompileArguments(std::string devtype, std::string options, std::size_t index,
                                      const std::string& kwargsJson) {
    const boost::json::object keywords = parseKeywords(kwargsJson);
    const AwgSequencerType sequencer = readSequencer(keywords);
    // Both strings are the function's own copies. They are upper-cased before DeviceType and
    // splitDeviceOptions see them, so "tavik8" is looked up as "TAVIK8".
    boost::algorithm::to_upper(devtype);
    boost::algorithm::to_upper(options);

    const DeviceType device(devtype, options);
    // The initializer already runs makeAwgDeviceProps, so an unsupported model is reported before
    // the sample rate is looked at. `filename` is not named here and keeps its default.
    CompileArguments arguments{
        .config = {}, .props = makeAwgDeviceProps(device, sequencer), .waveforms = {}};
    // Resolved on every call, before the remaining keywords; it need not
    // exist.
    const std::string defaultDirectory = getDefaultWaveformDirectory().string();

    AWGCompilerConfig& config = arguments.config;
    config.sampleRate = readSampleRate(keywords, kwargsJson, device);
    if (auto filename = readText(keywords, "filename", "'filename' must be a valid string.")) {
        arguments.filename = std::move(*filename);
    }
    const std::optional<std::string> wavepath =
        readText(keywords, "wavepath", "'wavepath' must be a string.");
    if (wavepath) {
        refuseNul(*wavepath, "wavepath");
    }
    config.pipeliner = readPipeliner(keywords);
    // value_or replaces only a missing path; an empty "wavepath" is kept as the directory.
    arguments.waveforms =
        readWaveforms(keywords, wavepath, wavepath.value_or(defaultDirectory), defaultDirectory);

    const AwgDeviceProps& props = arguments.props;
    config.deviceType = props.type;
    config.sampleFormat = props.sampleFormat;
    config.memoryOffset = props.memoryOffset;
    config.channelsPerDevice = {2, 4};
    config.fifoAllocation = props.fifoAllocation;
    config.fifoPlayMode = props.type == AwgDeviceType::quensa;
    config.deviceCount = 1;
    // Throws where a plain cast would silently change the value: 2147483648 would become
    // -2147483648.
    config.awgIndex = gsl::narrow<std::int32_t>(index);
    config.deviceIndex = 0;
    config.roundTripTest = false;
    config.singleCompilation = true;
    config.asmListDumpPath.reset();
    config.wavetableDumpPath.reset();
    config.deviceOptions = splitDeviceOptions(options);
    config.optimizationFlags = 255;
    config.debugPrintFlags = 0;
    config.maxLoopIterations = 131072;
    config.sourceLineComments = false;
    config.compressSources = false;
    // No waveform cache: a compilation from Python writes no file.
    config.waveCacheSize = 0;
    config.waveCacheDirectory.clear();
    return arguments;
}

}  // namespace tarvek
