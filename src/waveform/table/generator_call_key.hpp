#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "value/value.hpp"

namespace tarvek::detail {

// Hash keys of a waveform generator call: the function name and the argument
// values. Calls whose arguments are equal under `Value` equality (same tag;
// doubles within 2^-52) always share a key, so a table can find an earlier
// identical call by hashing instead of comparing it with every waveform.
//
// A registered call is stored under its one `storageKey`. A lookup probes
// every key of `lookupKeys`: a double argument lies in a bucket of width
// 2^-32, and when it lies within 2^-52 of the bucket's edge, the neighbouring
// bucket is probed too. Doubles of magnitude 2^18 and above, where neighbouring
// doubles are further apart than 2^-52, hash by their exact value.
uint64_t storageKey(const std::string& function, std::span<const Value> args);
inline uint64_t storageKey(const std::string& function, const std::vector<Value>& args) {
    return storageKey(function, std::span<const Value>(args));
}

// At most this many keys are probed for one call.
inline constexpr size_t kMaxCallKeys = 64;
using CallKeys = boost::container::small_vector<uint64_t, kMaxCallKeys>;

// The keys to probe for `args`; empty when the call has so many borderline
// doubles that probing would cost more than a scan (the caller then scans).
CallKeys lookupKeys(const std::string& function, std::span<const Value> args);
inline CallKeys lookupKeys(const std::string& function, const std::vector<Value>& args) {
    return lookupKeys(function, std::span<const Value>(args));
}

}  // namespace tarvek::detail
