#include "waveform/table/wavetable_manager.hpp"

#include <climits>
#include <utility>

#include <boost/json.hpp>
#include <boost/system/system_error.hpp>
#include <boost/throw_exception.hpp>

#include "waveform/table/generator_call_key.hpp"
#include "waveform/table/wavetable_exception.hpp"

namespace tarvek::detail {

std::string getUniqueName(const std::string& base, int line, int counter) {
    return "__" + base + "_" + std::to_string(line) + "_" + std::to_string(counter);
}

template <class W>
WavetableManager<W>::WavetableManager(int lineNr_, int waveIndex_,
                                      const std::vector<Waveform>& records) requires(isIRTable<W>)
    : lineNr(lineNr_), waveIndex(waveIndex_) {
    reserve(records.size());
    for (const Waveform& record : records) {
        insertWaveform(std::make_shared<WaveformIR>(std::make_shared<Waveform>(record)));
    }
}

template <class W>
void WavetableManager<W>::insertWaveform(std::shared_ptr<W> wave) {
    const size_t position = waveforms.size();
    nameIndex.try_emplace(wave->name, position);
    positionOf_.try_emplace(wave.get(), position);
    waveforms.push_back(std::move(wave));
    if constexpr (isFront) {
        indexGeneratorCall(position);
    }
}

template <class W>
void WavetableManager<W>::reserve(size_t count) {
    waveforms.reserve(count);
    nameIndex.reserve(count);
    positionOf_.reserve(count);
}

template <class W>
std::string WavetableManager<W>::nextUniqueName(const std::string& base) {
    if (waveIndex == INT_MAX) {
        throw WavetableException("too many generated waveform names");
    }
    return getUniqueName(base, lineNr, waveIndex++);
}

template <class W>
std::shared_ptr<W> WavetableManager<W>::findByName(const std::string& name) const {
    const auto it = nameIndex.find(name);
    return it == nameIndex.end() ? nullptr : waveforms[it->second];
}

template <class W>
void WavetableManager<W>::updateWave(const std::shared_ptr<W>& wave, const std::string& newName) {
    const auto own = positionOf_.find(wave.get());
    if (own == positionOf_.end()) {
        wave->name = newName;
        return;
    }
    const size_t position = own->second;
    const auto old = nameIndex.find(wave->name);
    if (old != nameIndex.end() && old->second == position) {
        nameIndex.erase(old);
    }
    wave->name = newName;
    nameIndex[newName] = position;
}

// ---- front end ----------------------------------------------------------------

template <class W>
void WavetableManager<W>::indexGeneratorCall(size_t position) requires(isFrontTable<W>) {
    const WaveformFront& wave = *waveforms[position];
    if (wave.type == Waveform::File::Type::gen) {
        callIndex_[storageKey(wave.genFunc, wave.args)].push_back(position);
    }
}

namespace {

bool sameCall(const WaveformFront& wave, const std::string& genFunc,
              const std::vector<Value>& args) {
    if (wave.type != Waveform::File::Type::gen || wave.genFunc != genFunc ||
        wave.args.size() != args.size() || wave.assigned) {
        return false;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        if (!(wave.args[i] == args[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

template <class W>
std::shared_ptr<WaveformFront> WavetableManager<W>::getWaveformForFront(
    const std::string& genFunc, const std::vector<Value>& args) const requires(isFrontTable<W>) {
    const std::vector<uint64_t> keys = lookupKeys(genFunc, args);
    if (keys.empty()) {
        for (const auto& wave : waveforms) {
            if (sameCall(*wave, genFunc, args)) {
                return wave;
            }
        }
        return nullptr;
    }
    size_t best = waveforms.size();
    for (uint64_t key : keys) {
        const auto bucket = callIndex_.find(key);
        if (bucket == callIndex_.end()) {
            continue;
        }
        std::vector<size_t>& positions = bucket->second;
        size_t kept = 0;
        size_t i = 0;
        for (; i < positions.size() && positions[i] < best; ++i) {
            const WaveformFront& wave = *waveforms[positions[i]];
            if (wave.assigned) {
                continue;  // never handed out again
            }
            positions[kept++] = positions[i];
            if (sameCall(wave, genFunc, args)) {
                best = positions[i];
                ++i;
                break;
            }
        }
        if (kept != i) {
            positions.erase(positions.begin() + static_cast<std::ptrdiff_t>(kept),
                            positions.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return best < waveforms.size() ? waveforms[best] : nullptr;
}

template <class W>
std::shared_ptr<WaveformFront> WavetableManager<W>::newEmptyWaveform(
    const std::string& baseName, const DeviceConstants& constants) requires(isFrontTable<W>) {
    auto wave = std::make_shared<WaveformFront>(
        Waveform(nextUniqueName(baseName), Waveform::File::Type::gen, nullptr, constants));
    insertWaveform(wave);
    return wave;
}

template <class W>
std::shared_ptr<WaveformFront> WavetableManager<W>::newWaveformFromFile(
    const std::string& name, const std::string& path, Waveform::File::Type type,
    const DeviceConstants& constants) requires(isFrontTable<W>) {
    auto wave = std::make_shared<WaveformFront>(
        Waveform(name, type, std::make_shared<Waveform::File>(path), constants));
    const auto existing = nameIndex.find(name);
    if (existing != nameIndex.end()) {
        waveforms[existing->second]->notUnique = true;
        wave->notUnique = true;
    }
    insertWaveform(wave);
    return wave;
}

template <class W>
std::shared_ptr<WaveformFront> WavetableManager<W>::newWaveformFromFile(
    const std::string& name, const Signal& signal, Address32 baseAddress, const std::string& path,
    Waveform::File::Type type, const DeviceConstants& constants) requires(isFrontTable<W>) {
    Waveform record(name, type, std::make_shared<Waveform::File>(path), constants);
    record.signal = signal;
    record.globalAddress = baseAddress;
    auto wave = std::make_shared<WaveformFront>(std::move(record));
    const auto existing = nameIndex.find(name);
    if (existing != nameIndex.end()) {
        waveforms[existing->second]->notUnique = true;
        wave->notUnique = true;
    }
    insertWaveform(wave);
    return wave;
}

template <class W>
std::shared_ptr<WaveformFront> WavetableManager<W>::newWaveform(
    const std::string& name, Signal signal, const std::string& genFunc,
    const std::vector<Value>& args, const DeviceConstants& constants) requires(isFrontTable<W>) {
    Waveform record(name, Waveform::File::Type::gen, nullptr, constants);
    record.signal = std::move(signal);
    record.genFunc = genFunc;
    auto wave = std::make_shared<WaveformFront>(std::move(record), args);
    insertWaveform(wave);
    return wave;
}

template <class W>
std::shared_ptr<WaveformFront> WavetableManager<W>::copyWaveform(
    const std::shared_ptr<WaveformFront>& source) requires(isFrontTable<W>) {
    auto wave = std::make_shared<WaveformFront>(source, nextUniqueName(source->name));
    insertWaveform(wave);
    return wave;
}

// ---- back end -----------------------------------------------------------------

template <class W>
std::shared_ptr<WaveformIR> WavetableManager<W>::newWaveform(
    const std::string& name, const Signal& signal, const std::string& genFunc,
    const DeviceConstants& constants) requires(isIRTable<W>) {
    Waveform record(name, Waveform::File::Type::gen, nullptr, constants);
    record.signal = signal;
    record.genFunc = genFunc;
    auto wave = std::make_shared<WaveformIR>(std::move(record));
    insertWaveform(wave);
    return wave;
}

template <class W>
boost::json::value WavetableManager<W>::toJson() const requires(isIRTable<W>) {
    boost::json::array list;
    list.reserve(waveforms.size());
    for (const auto& wave : waveforms) {
        list.push_back(wave->toJson());
    }
    boost::json::object o;
    o["lineNr"] = lineNr;
    o["waveIndex"] = waveIndex;
    o["waveforms"] = std::move(list);
    return o;
}

namespace {

[[noreturn]] void jsonFail(boost::json::error e) {
    BOOST_THROW_EXCEPTION(boost::system::system_error(boost::json::make_error_code(e)));
}

const boost::json::value& member(const boost::json::object& o, std::string_view key) {
    const boost::json::value* v = o.if_contains(key);
    if (v == nullptr) {
        jsonFail(boost::json::error::not_found);
    }
    return *v;
}

int intMember(const boost::json::object& o, std::string_view key) {
    const boost::json::value& v = member(o, key);
    if (!v.is_int64() && !v.is_uint64()) {
        jsonFail(boost::json::error::not_number);
    }
    boost::system::error_code ec;
    const auto n = v.to_number<int32_t>(ec);
    if (ec) {
        BOOST_THROW_EXCEPTION(boost::system::system_error(ec));
    }
    return n;
}

}  // namespace

template <class W>
WavetableManager<W> WavetableManager<W>::fromJson(
    const boost::json::value& json, const DeviceConstants& constants) requires(isIRTable<W>) {
    if (!json.is_object()) {
        jsonFail(boost::json::error::not_object);
    }
    const boost::json::object& o = json.get_object();
    const boost::json::value& list = member(o, "waveforms");
    if (!list.is_array()) {
        jsonFail(boost::json::error::not_array);
    }
    std::vector<Waveform> records;
    records.reserve(list.get_array().size());
    for (const boost::json::value& element : list.get_array()) {
        records.push_back(Waveform::fromJson(element, constants));
    }
    const int line = intMember(o, "lineNr");
    const int counter = intMember(o, "waveIndex");
    return WavetableManager(line, counter, records);
}

template <class W>
bool WavetableManager<W>::operator==(const WavetableManager& other) const requires(isIRTable<W>) {
    if (lineNr != other.lineNr || waveIndex != other.waveIndex ||
        waveforms.size() != other.waveforms.size() || nameIndex != other.nameIndex) {
        return false;
    }
    for (size_t i = 0; i < waveforms.size(); ++i) {
        if (!(static_cast<const Waveform&>(*waveforms[i]) ==
              static_cast<const Waveform&>(*other.waveforms[i]))) {
            return false;
        }
    }
    return true;
}

// Instantiated member by member rather than as whole classes: some
// compilers instantiate every member of an explicitly instantiated class,
// including those whose constraint the table does not meet.
template void WavetableManager<WaveformFront>::insertWaveform(std::shared_ptr<WaveformFront>);
template void WavetableManager<WaveformFront>::reserve(size_t);
template std::string WavetableManager<WaveformFront>::nextUniqueName(const std::string&);
template std::shared_ptr<WaveformFront> WavetableManager<WaveformFront>::findByName(
    const std::string&) const;
template void WavetableManager<WaveformFront>::updateWave(const std::shared_ptr<WaveformFront>&,
                                                          const std::string&);
template std::shared_ptr<WaveformFront> WavetableManager<WaveformFront>::newEmptyWaveform(
    const std::string&, const DeviceConstants&);
template std::shared_ptr<WaveformFront> WavetableManager<WaveformFront>::newWaveformFromFile(
    const std::string&, const std::string&, Waveform::File::Type, const DeviceConstants&);
template std::shared_ptr<WaveformFront> WavetableManager<WaveformFront>::newWaveformFromFile(
    const std::string&, const Signal&, Address32, const std::string&, Waveform::File::Type,
    const DeviceConstants&);
template std::shared_ptr<WaveformFront> WavetableManager<WaveformFront>::newWaveform(
    const std::string&, Signal, const std::string&, const std::vector<Value>&,
    const DeviceConstants&);
template std::shared_ptr<WaveformFront> WavetableManager<WaveformFront>::getWaveformForFront(
    const std::string&, const std::vector<Value>&) const;
template std::shared_ptr<WaveformFront> WavetableManager<WaveformFront>::copyWaveform(
    const std::shared_ptr<WaveformFront>&);

template WavetableManager<WaveformIR>::WavetableManager(int, int, const std::vector<Waveform>&);
template void WavetableManager<WaveformIR>::insertWaveform(std::shared_ptr<WaveformIR>);
template void WavetableManager<WaveformIR>::reserve(size_t);
template std::string WavetableManager<WaveformIR>::nextUniqueName(const std::string&);
template std::shared_ptr<WaveformIR> WavetableManager<WaveformIR>::findByName(
    const std::string&) const;
template void WavetableManager<WaveformIR>::updateWave(const std::shared_ptr<WaveformIR>&,
                                                       const std::string&);
template std::shared_ptr<WaveformIR> WavetableManager<WaveformIR>::newWaveform(
    const std::string&, const Signal&, const std::string&, const DeviceConstants&);
template boost::json::value WavetableManager<WaveformIR>::toJson() const;
template WavetableManager<WaveformIR> WavetableManager<WaveformIR>::fromJson(
    const boost::json::value&, const DeviceConstants&);
template bool WavetableManager<WaveformIR>::operator==(const WavetableManager&) const;

}  // namespace tarvek::detail
