/*
 * Implements the waveform record: its construction, the memory it takes on a device, its
 * comparison and its JSON form. The record holds its device constants by pointer; they set the
 * default minimum length and drive the size calculation, but are neither compared nor written to
 * JSON. toJson and fromJson must agree on keys and number ranges, and both rely on the two File
 * functions that turn a type into text and back. The small JSON helpers throw on the first missing
 * or unsuitable member, so no partly read record is returned.
 */
#include "waveform/waveform.hpp"

#include <stdexcept>
#include <unordered_map>

#include <boost/json.hpp>
#include <boost/system/system_error.hpp>
#include <boost/throw_exception.hpp>

#include "foundation/exception.hpp"

namespace tarvek {
namespace {

[[noreturn]] void keyNotFound() {
    // The text is the system's own, whatever the standard library would say.
    throw std::out_of_range("unordered_map::at: key not found");
}

}  // namespace

// A value outside the three listed types throws std::out_of_range. This table and the one in
// typeFromStr must stay mirror images, or a written record cannot be read back.
std::string Waveform::File::typeToStr(Type type) {
    static const std::unordered_map<Type, std::string> names = {
        {Type::csv, "csv"}, {Type::raw, "raw"}, {Type::gen, "gen"}};
    const auto it = names.find(type);
    if (it == names.end()) {
        keyNotFound();
    }
    return it->second;
}

// The match is exact, so "CSV" is refused. The failure is a std::out_of_range, unlike the
// boost::system::system_error that the JSON helpers throw, and it passes through fromJson
// unchanged.
Waveform::File::Type Waveform::File::typeFromStr(const std::string& text) {
    static const std::unordered_map<std::string, Type> types = {
        {"csv", Type::csv}, {"raw", Type::raw}, {"gen", Type::gen}};
    const auto it = types.find(text);
    if (it == types.end()) {
        keyNotFound();
    }
    return it->second;
}

// Stores the address of constants_, so that object must outlive the waveform.
Waveform::Waveform(std::string name_, File::Type type_, std::string functionArgs_,
                   std::shared_ptr<File> file_, bool load_, Address32 globalAddress_,
                   std::string genFunc_, std::int32_t playConfig_, std::int32_t waveIndex_,
                   std::int32_t minLengthSamples_, Address32 allocationSize_,
                   const DeviceConstants& constants_, Signal signal_)
    : name(std::move(name_)),
      type(type_),
      functionArgs(std::move(functionArgs_)),
      file(std::move(file_)),
      load(load_),
      globalAddress(globalAddress_),
      genFunc(std::move(genFunc_)),
      playConfig(playConfig_),
      waveIndex(waveIndex_),
      minLengthSamples(minLengthSamples_),
      allocationSize(allocationSize_),
      constants(&constants_),
      signal(std::move(signal_)) {}

// Starts a record with an empty signal, load off, zero addresses and a waveIndex of -1. The
// minimum length comes from the filler length of the device.
Waveform::Waveform(std::string name_, File::Type type_, std::shared_ptr<File> file_,
                   const DeviceConstants& constants_)
    : Waveform(std::move(name_), type_, {}, std::move(file_), false, Address32{0}, {}, 0, -1,
               constants_.fillerWaveLength, Address32{0}, constants_, Signal()) {}

// Copies the whole record and then replaces the name. The source is dereferenced at once and must
// not be null.
Waveform::Waveform(const std::shared_ptr<Waveform>& source, std::string name_) : Waveform(*source) {
    name = std::move(name_);
}

// Rounds the length up to the granularity, raises it to the filler length if shorter, and turns
// samples on all channels into whole bytes. With 100 samples, granularity 16, filler 32, 2
// channels and 16 bits, 100 becomes 112, giving 224 samples and 448 bytes. A length of 10 would
// round to 16 and then be raised to 32.
MemSize32 Waveform::getSizePerDevice() const {
    if (constants == nullptr) {
        BOOST_THROW_EXCEPTION(
            Exception(KQ_ERROR_GENERAL, "waveform '" + name + "' has no device constants"));
    }
    const std::uint64_t length = signal.length;
    // An empty signal takes no memory; without this exit it would be charged the filler length.
    if (length == 0) {
        return MemSize32{0};
    }
    // Guard against constants that would divide by zero or go negative.
    const std::uint64_t granularity = constants->lengthGranularity > 0
                                          ? static_cast<std::uint64_t>(constants->lengthGranularity)
                                          : 1;
    const std::uint64_t filler = constants->fillerWaveLength > 0
                                     ? static_cast<std::uint64_t>(constants->fillerWaveLength)
                                     : 0;
    const std::uint64_t bits =
        constants->bitsPerSample > 0 ? static_cast<std::uint64_t>(constants->bitsPerSample) : 0;
    constexpr std::uint64_t limit = 0xFFFFFFFFu;
    auto tooLarge = [&] {
        BOOST_THROW_EXCEPTION(Exception(
            KQ_ERROR_LENGTH, "waveform '" + name + "' of " + std::to_string(length) +
                                 " samples on " + std::to_string(signal.channels) +
                                 " channels exceeds the 32-bit size of the waveform memory"));
    };
    // Comes before the rounding, so that adding the granularity cannot wrap and the bounds given
    // below hold.
    if (length > limit) {
        tooLarge();
    }
    const std::uint64_t aligned =
        std::max(filler, (length + granularity - 1) / granularity * granularity);
    // aligned < 2^33, channels < 2^16, bits < 2^31: the product fits 80 bits at
    // most, so check the factors before multiplying.
    const std::uint64_t samples = aligned * signal.channels;  // < 2^49
    // Dividing the limit avoids a product that might not fit 64 bits. The test on bits also
    // prevents a division by zero.
    if (bits != 0 && samples > (limit * 8 + 7) / bits) {
        tooLarge();
    }
    const std::uint64_t bytes = (samples * bits + 7) / 8;
    // Still needed after the check above, which lets through up to 7 bits more than the limit
    // holds in whole bytes. Rounding those up gives limit + 1.
    if (bytes > limit) {
        tooLarge();
    }
    return MemSize32{static_cast<std::uint32_t>(bytes)};
}

// Files are compared by content, not by pointer, so two records read separately can be equal. The
// constants are left out.
bool Waveform::operator==(const Waveform& other) const {
    if (name != other.name || type != other.type || functionArgs != other.functionArgs) {
        return false;
    }
    // Ensures that both files are set or both are null, so the next test can dereference the two
    // after checking one.
    if (static_cast<bool>(file) != static_cast<bool>(other.file)) {
        return false;
    }
    if (file && !(*file == *other.file)) {
        return false;
    }
    return load == other.load && globalAddress == other.globalAddress && genFunc == other.genFunc &&
           playConfig == other.playConfig && waveIndex == other.waveIndex &&
           minLengthSamples == other.minLengthSamples && allocationSize == other.allocationSize &&
           signal == other.signal;
}

// --- JSON ------------------------------------------------------------------

namespace json = boost::json;

namespace {

[[noreturn]] void jsonFail(const boost::system::error_code& ec) {
    BOOST_THROW_EXCEPTION(boost::system::system_error(ec));
}

[[noreturn]] void jsonFail(json::error e) {
    jsonFail(json::make_error_code(e));
}

// The reference points into the object, which must stay alive while it is used.
const json::value& member(const json::object& object, std::string_view key) {
    const json::value* v = object.if_contains(key);
    if (v == nullptr) {
        jsonFail(json::error::not_found);
    }
    return *v;
}

std::string stringMember(const json::object& object, std::string_view key) {
    const json::value& v = member(object, key);
    if (!v.is_string()) {
        jsonFail(json::error::not_string);
    }
    return std::string(v.get_string());
}

bool boolMember(const json::object& object, std::string_view key) {
    const json::value& v = member(object, key);
    if (!v.is_bool()) {
        jsonFail(json::error::not_bool);
    }
    return v.get_bool();
}

// A JSON integer (not a double) within the range of int32.
std::int32_t intMember(const json::object& object, std::string_view key) {
    const json::value& v = member(object, key);
    if (!v.is_int64() && !v.is_uint64()) {
        jsonFail(json::error::not_number);
    }
    boost::system::error_code ec;
    const auto n = v.to_number<std::int32_t>(ec);
    if (ec) {
        jsonFail(ec);
    }
    return n;
}

// A non-negative integral number (integer or exact double) within 32 bits.
// Wider values are refused rather than cut: a wrapped address would place the
// waveform somewhere else.
Address32 addressMember(const json::object& object, std::string_view key) {
    boost::system::error_code ec;
    // Accepts 16 and 16.0, but refuses 16.5, -1 and 4294967296.
    const auto n = member(object, key).to_number<std::uint32_t>(ec);
    if (ec) {
        jsonFail(ec);
    }
    return Address32{n};
}

}  // namespace

// The constants are not written, so fromJson has to be given them again.
json::value Waveform::toJson() const {
    json::object o;
    o["name"] = name;
    o["type"] = File::typeToStr(type);
    o["functionArgs"] = functionArgs;
    // Having no file is written as an empty name, which fromJson turns back into a null pointer.
    o["fileName"] = file ? file->path : std::string();
    o["load"] = load;
    // Widened as unsigned, so that an address above the int32 range is not written as a negative
    // number.
    o["globalAddress"] = static_cast<std::uint64_t>(globalAddress.value());
    o["genFunc"] = genFunc;
    o["waveIndex"] = static_cast<std::int64_t>(waveIndex);
    o["minLengthSamples"] = static_cast<std::int64_t>(minLengthSamples);
    o["allocationSize"] = static_cast<std::uint64_t>(allocationSize.value());
    o["signal"] = signal.toJson();
    o["playConfig"] = static_cast<std::int64_t>(playConfig);
    return o;
}

// All keys written by toJson are required, and unknown keys are ignored. The record keeps a
// pointer to the constants passed in.
Waveform Waveform::fromJson(const json::value& value, const DeviceConstants& constants) {
    if (!value.is_object()) {
        jsonFail(json::error::not_object);
    }
    const json::object& o = value.get_object();
    std::string name = stringMember(o, "name");
    const File::Type type = File::typeFromStr(stringMember(o, "type"));
    std::string functionArgs = stringMember(o, "functionArgs");
    const std::string fileName = stringMember(o, "fileName");
    std::shared_ptr<File> file = fileName.empty() ? nullptr : std::make_shared<File>(fileName);
    const bool load = boolMember(o, "load");
    const Address32 globalAddress = addressMember(o, "globalAddress");
    std::string genFunc = stringMember(o, "genFunc");
    const std::int32_t playConfig = intMember(o, "playConfig");
    const std::int32_t waveIndex = intMember(o, "waveIndex");
    const std::int32_t minLengthSamples = intMember(o, "minLengthSamples");
    const Address32 allocationSize = addressMember(o, "allocationSize");
    Signal signal = Signal::fromJson(member(o, "signal"));
    return Waveform(std::move(name), type, std::move(functionArgs), std::move(file), load,
                    globalAddress, std::move(genFunc), playConfig, waveIndex, minLengthSamples,
                    allocationSize, constants, std::move(signal));
}

}  // namespace tarvek
