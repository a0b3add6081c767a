/*
 * Keeps an ordered list of waveforms and finds them by name or, in the front-end table, by the
 * generator call that made them. Waveforms enter through insertWaveform, which keeps the list, the
 * name index, the pointer index and the call chains in step. These indexes refer to waveforms by
 * their position in the list, so entries must not be moved or removed. The front-end table can
 * also reserve a name and build its empty waveform only when that name is looked up or inserted.
 * The back-end table can be rebuilt from plain records, written to JSON, read back and compared.
 */
#include "waveform/table/wavetable_manager.hpp"

#include <charconv>
#include <climits>
#include <string>
#include <utility>

#include <boost/json.hpp>
#include <boost/system/system_error.hpp>
#include <boost/throw_exception.hpp>

#include "foundation/compiler_limits.hpp"
#include "waveform/table/generator_call_key.hpp"
#include "waveform/table/wavetable_exception.hpp"

namespace tarvek::detail {

std::string getUniqueName(const std::string& base, int line, int counter) {
    // Made in one buffer: a name per generated waveform.
    char lineText[12];
    char counterText[12];
    // An int takes at most 11 characters with its sign, so the buffers cannot be too small and the
    // error code needs no check. to_chars writes no terminator, which is why the lengths are
    // passed on explicitly.
    const char* const lineEnd = std::to_chars(lineText, lineText + sizeof lineText, line).ptr;
    const char* const counterEnd =
        std::to_chars(counterText, counterText + sizeof counterText, counter).ptr;
    std::string name;
    name.reserve(4 + base.size() + static_cast<std::size_t>(lineEnd - lineText) +
                 static_cast<std::size_t>(counterEnd - counterText));
    name.append("__").append(base).append(1, '_').append(lineText, static_cast<std::size_t>(lineEnd - lineText));
    name.append(1, '_').append(counterText, static_cast<std::size_t>(counterEnd - counterText));
    return name;
}

// Copies each record into a new waveform, in the given order. The counter is taken as given and
// not worked out from the names, so it must already be past the counters used in them if
// nextUniqueName is to keep giving fresh names.
template <class W>
WavetableManager<W>::WavetableManager(int lineNr_, int waveIndex_,
                                      const std::vector<Waveform>& records) requires(isIRTable<W>)
    : lineNr(lineNr_), waveIndex(waveIndex_) {
    reserve(records.size());
    for (const Waveform& record : records) {
        insertWaveform(makeCompilationShared<WaveformIR>(std::make_shared<Waveform>(record)));
    }
}

template <class W>
void WavetableManager<W>::insertWaveform(std::shared_ptr<W> wave) {
    if constexpr (isFront) {
        // A name chosen by the caller may be one reserved for an empty
        // waveform, whose record (made first) keeps it.
        if (!reserved_.empty() && reservedCounter(wave->name)) {
            // Called for its side effect, which is to append the reserved waveform. The lookup
            // takes the name off the reserved list before it inserts, so this nesting goes one
            // level deep and no further.
            findByName(wave->name);
        }
    }
    // Taken only after the step above, which may have appended a waveform and so moved the place
    // this one gets.
    const size_t position = waveforms.size();
    if (positionsIndexed_) {
        // Needs the pointer before it is moved from below. Until updateWave has built this index
        // there is nothing to keep up to date.
        positionOf_.try_emplace(wave.get(), position);
    }
    waveforms.push_back(std::move(wave));
    // The name is read from the list because wave is empty after the move.
    nameIndex_.insert(waveforms.back()->name, position, waveforms);
    if constexpr (isFront) {
        indexGeneratorCall(position);
    }
}

template <class W>
void WavetableManager<W>::reserve(size_t count) {
    waveforms.reserve(count);
    nameIndex_.reserve(count);
}

// Joins the base with the current line and counter, then advances the counter, so names made one
// after another differ in their last number even for the same base and line.
template <class W>
std::string WavetableManager<W>::nextUniqueName(const std::string& base) {
    // Checked before the increment, which would overflow a signed int. The last counter handed out
    // is therefore INT_MAX - 1.
    if (waveIndex == INT_MAX) {
        throw WavetableException("too many generated waveform names");
    }
    std::string name = getUniqueName(base, lineNr, waveIndex++);
    // The total also includes names that are only reserved, whether or not their waveform is ever
    // built.
    generatedNameBytes_ += name.size();
    if (generatedNameBytes_ > kMaxGeneratedNameBytes) {
        throw WavetableException(
            "program too large: the names generated for its waveforms exceed " +
            std::to_string(kMaxGeneratedNameBytes) +
            " characters (a copy of a waveform is named after the waveform it copies, so a "
            "waveform copied again and again, as by changing samples of a played waveform in a "
            "loop, gets ever longer names)");
    }
    return name;
}

// Sees only waveforms already in the list. A name that is merely reserved gives null here,
// although contains reports it as present.
template <class W>
std::shared_ptr<W> WavetableManager<W>::findByName(const std::string& name) const {
    const auto position = nameIndex_.find(name, waveforms);
    return position ? waveforms[*position] : nullptr;
}

// May change the table: a reserved name gets its waveform built and appended on first lookup. A
// list size or iterator taken before the call may no longer hold after it.
template <class W>
std::shared_ptr<W> WavetableManager<W>::findByName(const std::string& name) {
    if (const auto position = nameIndex_.find(name, waveforms)) {
        return waveforms[*position];
    }
    if constexpr (isFront) {
        if (const auto counter = reservedCounter(name)) {
            // Made as newEmptyWaveform would have made it, at the end of the
            // list.
            reserved_.erase(*counter);
            // The reservation has to be gone by this point. Otherwise insertWaveform would find
            // the name still reserved and call back into this method without end.
            auto wave = makeCompilationShared<WaveformFront>(
                Waveform(name, Waveform::File::Type::gen, nullptr, *reservedConstants_));
            insertWaveform(wave);
            return wave;
        }
    }
    return nullptr;
}

// Builds nothing, so asking about a reserved name leaves it reserved.
template <class W>
bool WavetableManager<W>::contains(const std::string& name) const {
    if (nameIndex_.contains(name, waveforms)) {
        return true;
    }
    if constexpr (isFront) {
        return reservedCounter(name).has_value();
    }
    return false;
}

// Gives the counter of the reservation with exactly this name, or nothing. The shortest possible
// name has six characters: two underscores, an empty base, and a one-digit line and counter, each
// with an underscore before it.
template <class W>
std::optional<int> WavetableManager<W>::reservedCounter(const std::string& name) const {
    // "__" + base + "_" + line + "_" + counter: the counter keys the entry,
    // which then rebuilds the whole name to compare.
    if (reserved_.empty() || name.size() < 6 || name.compare(0, 2, "__") != 0) {
        return std::nullopt;
    }
    // The base may contain underscores, so only the last one is sure to precede the counter. In
    // "__w_12_3" it is at index 6, leaving one digit. Ten digits are allowed because INT_MAX has
    // ten, and no ten-digit number overflows the int64_t below.
    const size_t last = name.rfind('_');
    if (last + 1 >= name.size() || name.size() - last - 1 > 10) {
        return std::nullopt;
    }
    int64_t counter = 0;
    for (size_t i = last + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return std::nullopt;
        }
        counter = counter * 10 + (name[i] - '0');
    }
    if (counter > INT_MAX) {
        return std::nullopt;
    }
    // The digits only pick a candidate. Comparing the rebuilt name turns away "__w_12_03", which
    // also parses to 3, as well as names with a different base or line.
    const auto entry = reserved_.find(static_cast<int>(counter));
    if (entry == reserved_.end() ||
        getUniqueName(entry->second.base, entry->second.line, entry->first) != name) {
        return std::nullopt;
    }
    return entry->first;
}

// Renames a waveform and moves its entry in the name index. Setting the name of a listed waveform
// directly would bypass the index, so renames must go through here.
template <class W>
void WavetableManager<W>::updateWave(const std::shared_ptr<W>& wave, const std::string& newName) {
    if (!positionsIndexed_) {
        // Built on the first rename only: most programs rename nothing.
        positionOf_.reserve(waveforms.size());
        for (size_t position = 0; position < waveforms.size(); ++position) {
            positionOf_.try_emplace(waveforms[position].get(), position);
        }
        positionsIndexed_ = true;
    }
    // Searched by address, not by name, because several waveforms may share a name.
    const auto own = positionOf_.find(wave.get());
    if (own == positionOf_.end()) {
        // A waveform outside this table has no index entry to move, so only its name changes.
        wave->name = newName;
        return;
    }
    const size_t position = own->second;
    // The index is given the list as well as the name, so the old entry is removed while the
    // waveform still bears its old name, and the new one is made once the new name is in place.
    nameIndex_.erase(wave->name, position, waveforms);
    wave->name = newName;
    nameIndex_.assign(wave->name, position, waveforms);
}

// ---- front end ----------------------------------------------------------------

template <class W>
void WavetableManager<W>::indexGeneratorCall(size_t position) requires(isFrontTable<W>) {
    const WaveformFront& wave = *waveforms[position];
    // Every waveform gets a slot, whatever its type, because nextInCall_ is indexed by list
    // position and must stay as long as the list.
    nextInCall_.push_back(kNoPosition);
    if (wave.type != Waveform::File::Type::gen) {
        return;
    }
    // Files the waveform under its function and arguments as they are now, so both must be set
    // before insertion. Waveforms with the same key are linked in list order: positions 2, 5 and 9
    // give first 2 and last 9, with links from 2 to 5 and from 5 to 9.
    const auto [chain, inserted] =
        callIndex_.try_emplace(storageKey(wave.genFunc, wave.args), CallChain{position, position});
    if (!inserted) {
        nextInCall_[chain->second.last] = position;
        chain->second.last = position;
    }
}

namespace {

// Decides whether a waveform can be reused; the call keys only narrow down the candidates. An
// assigned waveform does not match, even when its function and arguments do.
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

// Finds the earliest unassigned waveform made by the same call. A call can have several keys, so
// the chain of each is walked and the lowest matching position wins, as it would in a scan from
// the start of the list. Although the method is const, the walk edits the chains, so two calls on
// one table must not run at the same time.
template <class W>
std::shared_ptr<WaveformFront> WavetableManager<W>::getWaveformForFront(
    const std::string& genFunc, const std::vector<Value>& args) const requires(isFrontTable<W>) {
    const CallKeys keys = lookupKeys(genFunc, args);
    // Without keys there is no chain to follow, so the list itself is compared in order.
    if (keys.empty()) {
        for (const auto& wave : waveforms) {
            if (sameCall(*wave, genFunc, args)) {
                return wave;
            }
        }
        return nullptr;
    }
    // The list size is above any valid position and stands for no match so far.
    size_t best = waveforms.size();
    for (uint64_t key : keys) {
        const auto found = callIndex_.find(key);
        if (found == callIndex_.end()) {
            continue;
        }
        CallChain& chain = found->second;
        size_t previous = kNoPosition;
        size_t position = chain.first;
        // Positions in a chain ascend, so nothing from best onwards can improve the result. After
        // a match at 5, a second chain that starts at 7 is left at once.
        while (position != kNoPosition && position < best) {
            const size_t next = nextInCall_[position];
            const WaveformFront& wave = *waveforms[position];
            if (wave.assigned) {
                // Never handed out again: unlinked.
                if (previous == kNoPosition) {
                    chain.first = next;
                } else {
                    nextInCall_[previous] = next;
                }
                // The tail has to follow, because indexGeneratorCall links the next waveform
                // behind last.
                if (chain.last == position) {
                    chain.last = previous;
                }
            } else if (sameCall(wave, genFunc, args)) {
                best = position;
                break;
            } else {
                previous = position;
            }
            position = next;
        }
        // An emptied chain has no valid last, which indexGeneratorCall would use as an index into
        // nextInCall_. Erasing it lets the next insertion start a new chain.
        if (chain.first == kNoPosition) {
            callIndex_.erase(found);
        }
    }
    return best < waveforms.size() ? waveforms[best] : nullptr;
}

template <class W>
std::shared_ptr<WaveformFront> WavetableManager<W>::newEmptyWaveform(
    const std::string& baseName, const DeviceConstants& constants) requires(isFrontTable<W>) {
    auto wave = makeCompilationShared<WaveformFront>(
        Waveform(nextUniqueName(baseName), Waveform::File::Type::gen, nullptr, constants));
    insertWaveform(wave);
    return wave;
}

// Uses up a counter just as newEmptyWaveform does, so later names come out the same whichever of
// the two is called.
template <class W>
std::string WavetableManager<W>::reserveEmptyWaveform(
    const std::string& baseName, const DeviceConstants& constants) requires(isFrontTable<W>) {
    const int counter = waveIndex;
    std::string name = nextUniqueName(baseName);
    reserved_.try_emplace(counter, ReservedName{lineNr, baseName});
    // One pointer serves all reservations and is read when a waveform is built later, so the
    // constants must outlive the reservations.
    reservedConstants_ = &constants;
    return name;
}

template <class W>
std::shared_ptr<WaveformFront> WavetableManager<W>::newWaveformFromFile(
    const std::string& name, const std::string& path, Waveform::File::Type type,
    const DeviceConstants& constants) requires(isFrontTable<W>) {
    auto wave = makeCompilationShared<WaveformFront>(
        Waveform(name, type, std::make_shared<Waveform::File>(path), constants));
    // Searched before the insertion, or the lookup could find the new waveform itself. If the name
    // was only reserved, this builds its empty waveform, which is then marked too.
    if (const auto existing = findByName(name)) {
        existing->notUnique = true;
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
    auto wave = makeCompilationShared<WaveformFront>(std::move(record));
    if (const auto existing = findByName(name)) {
        existing->notUnique = true;
        wave->notUnique = true;
    }
    insertWaveform(wave);
    return wave;
}

// The function and arguments go in before insertWaveform, which files the waveform under them for
// getWaveformForFront. Unlike newWaveformFromFile, this does not mark waveforms that share a name.
template <class W>
std::shared_ptr<WaveformFront> WavetableManager<W>::newWaveform(
    const std::string& name, Signal signal, const std::string& genFunc,
    const std::vector<Value>& args, const DeviceConstants& constants) requires(isFrontTable<W>) {
    Waveform record(name, Waveform::File::Type::gen, nullptr, constants);
    record.signal = std::move(signal);
    record.genFunc = genFunc;
    auto wave = makeCompilationShared<WaveformFront>(std::move(record), args);
    insertWaveform(wave);
    return wave;
}

template <class W>
std::shared_ptr<WaveformFront> WavetableManager<W>::copyWaveform(
    const std::shared_ptr<WaveformFront>& source) requires(isFrontTable<W>) {
    auto wave = makeCompilationShared<WaveformFront>(source, nextUniqueName(source->name));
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
    auto wave = makeCompilationShared<WaveformIR>(std::move(record));
    insertWaveform(wave);
    return wave;
}

// Array order is list order, so positions survive a round trip through fromJson. The counter is
// written too, letting a table that is read back continue its names where this one stopped.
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

// Refuses doubles, even 3.0, and integers outside int32 such as 3000000000, which to_number
// reports through ec.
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

// Throws on a missing key or a wrong kind of value before any table is built. The waveforms keep a
// pointer to the constants, which must therefore outlive the table.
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

// Order matters, since waveforms are compared position by position. The casts limit the comparison
// to the Waveform part, leaving out anything WaveformIR adds.
template <class W>
bool WavetableManager<W>::operator==(const WavetableManager& other) const requires(isIRTable<W>) {
    if (lineNr != other.lineNr || waveIndex != other.waveIndex ||
        waveforms.size() != other.waveforms.size() ||
        !nameIndex_.sameAs(other.nameIndex_, waveforms, other.waveforms)) {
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
// The member definitions are visible only in this source file, so a member called from elsewhere
// must be listed here or the program will not link.
template void WavetableManager<WaveformFront>::reserve(size_t);
template std::string WavetableManager<WaveformFront>::nextUniqueName(const std::string&);
template std::shared_ptr<WaveformFront> WavetableManager<WaveformFront>::findByName(
    const std::string&) const;
template std::shared_ptr<WaveformFront> WavetableManager<WaveformFront>::findByName(
    const std::string&);
template bool WavetableManager<WaveformFront>::contains(const std::string&) const;
template std::string WavetableManager<WaveformFront>::reserveEmptyWaveform(const std::string&,
                                                                           const DeviceConstants&);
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

// The constructor from records, the JSON functions and the comparison appear only in this group
// because their constraints require the back-end table.
template WavetableManager<WaveformIR>::WavetableManager(int, int, const std::vector<Waveform>&);
template void WavetableManager<WaveformIR>::insertWaveform(std::shared_ptr<WaveformIR>);
template void WavetableManager<WaveformIR>::reserve(size_t);
template std::string WavetableManager<WaveformIR>::nextUniqueName(const std::string&);
template std::shared_ptr<WaveformIR> WavetableManager<WaveformIR>::findByName(
    const std::string&) const;
template std::shared_ptr<WaveformIR> WavetableManager<WaveformIR>::findByName(const std::string&);
template bool WavetableManager<WaveformIR>::contains(const std::string&) const;
template void WavetableManager<WaveformIR>::updateWave(const std::shared_ptr<WaveformIR>&,
                                                       const std::string&);
template std::shared_ptr<WaveformIR> WavetableManager<WaveformIR>::newWaveform(
    const std::string&, const Signal&, const std::string&, const DeviceConstants&);
template boost::json::value WavetableManager<WaveformIR>::toJson() const;
template WavetableManager<WaveformIR> WavetableManager<WaveformIR>::fromJson(
    const boost::json::value&, const DeviceConstants&);
template bool WavetableManager<WaveformIR>::operator==(const WavetableManager&) const;

}  // namespace tarvek::detail
