/*
 * Turns a generator call into hash keys under which calls with equal or nearly equal arguments can
 * meet. Storing uses one key, made from the arguments' own buckets; a lookup also combines the
 * neighbouring buckets, so the tolerance lies on the lookup side alone. Both fold in the function
 * name, the argument count and the arguments in the same order, and must keep doing so for their
 * keys to match.
 */
#include "waveform/table/generator_call_key.hpp"

#include <bit>
#include <cmath>
#include <functional>

#include <boost/container_hash/hash.hpp>

namespace tarvek::detail {

namespace {

constexpr double kBucketsPerUnit = 4294967296.0;  // 2^32
constexpr double kExactFrom = 262144.0;           // 2^18
constexpr double kEdge = 1.0 / 1048576.0;         // 2^-52 in bucket units

// One argument's contribution: the key of its bucket, and the key of the
// neighbouring bucket that an equal value may fall into (when it is near the
// edge).
struct ArgumentKeys {
    uint64_t own = 0;
    bool hasNeighbour = false;
    uint64_t neighbour = 0;
};

// The type is the starting seed, so an Int 1 and a true Bool, which have the same content, are
// hashed from different seeds.
uint64_t tagged(Value::Type type, uint64_t content) {
    std::size_t seed = static_cast<std::size_t>(type);
    boost::hash_combine(seed, content);
    return seed;
}

ArgumentKeys doubleKeys(double x) {
    if (std::isnan(x)) {
        return {tagged(Value::Type::Double, 0x7FF8000000000001ull)};  // never equal to anything
    }
    if (!(std::fabs(x) < kExactFrom)) {
        // Infinities come here too. From 2^18 on, neighbouring doubles lie at least 2^-34 apart,
        // far more than the 2^-52 edge margin, so the exact bits serve as the key without a
        // neighbour.
        return {tagged(Value::Type::Double, std::bit_cast<uint64_t>(x) ^ 1)};
    }
    // Buckets centred on multiples of 2^-32, so round values sit mid-bucket.
    // Scaling by a power of two and adding 0.5 are exact in this range.
    const double scaled = x * kBucketsPerUnit + 0.5;
    const double bucket = std::floor(scaled);
    const double offset = scaled - bucket;
    const auto own = static_cast<int64_t>(bucket);
    ArgumentKeys keys{tagged(Value::Type::Double, static_cast<uint64_t>(own))};
    // 1.0 scales to 4294967296.5 and sits at offset 0.5, with no neighbour. 2^-33 scales to 1.0,
    // the very start of bucket 1, so bucket 0 is its neighbour.
    if (offset < kEdge) {
        keys.hasNeighbour = true;
        keys.neighbour = tagged(Value::Type::Double, static_cast<uint64_t>(own - 1));
    } else if (1.0 - offset < kEdge) {
        keys.hasNeighbour = true;
        keys.neighbour = tagged(Value::Type::Double, static_cast<uint64_t>(own + 1));
    }
    return keys;
}

ArgumentKeys argumentKeys(const Value& v) {
    switch (v.type) {
        case Value::Type::Int:
            if (const auto* p = std::get_if<std::int32_t>(&v.data)) {
                return {tagged(v.type, static_cast<uint32_t>(*p))};
            }
            break;
        case Value::Type::Bool:
            if (const auto* p = std::get_if<bool>(&v.data)) {
                return {tagged(v.type, *p ? 1 : 0)};
            }
            break;
        case Value::Type::Double:
            if (const auto* p = std::get_if<double>(&v.data)) {
                return doubleKeys(*p);
            }
            break;
        case Value::Type::String:
            if (const auto* p = std::get_if<std::string>(&v.data)) {
                return {tagged(v.type, std::hash<std::string>{}(*p))};
            }
            break;
        default:
            break;
    }
    // Unspecified or inconsistent values: the comparison decides.
    return {tagged(Value::Type::Unspecified, 0)};
}

uint64_t callSeed(const std::string& function, size_t count) {
    std::size_t seed = std::hash<std::string>{}(function);
    boost::hash_combine(seed, count);
    return seed;
}

}  // namespace

uint64_t storageKey(const std::string& function, std::span<const Value> args) {
    std::size_t seed = callSeed(function, args.size());
    for (const Value& v : args) {
        boost::hash_combine(seed, argumentKeys(v).own);
    }
    return seed;
}

CallKeys lookupKeys(const std::string& function, std::span<const Value> args) {
    CallKeys keys{callSeed(function, args.size())};
    CallKeys next;
    for (const Value& v : args) {
        const ArgumentKeys a = argumentKeys(v);
        // Each argument near an edge doubles the keys, so two of them give four. The limit is
        // checked before growing, and an empty result means it would be passed: a call without
        // arguments still yields one key.
        if (a.hasNeighbour && keys.size() * 2 > kMaxCallKeys) {
            return {};
        }
        next.clear();
        for (uint64_t seed : keys) {
            std::size_t own = seed;
            boost::hash_combine(own, a.own);
            next.push_back(own);
            if (a.hasNeighbour) {
                std::size_t other = seed;
                boost::hash_combine(other, a.neighbour);
                next.push_back(other);
            }
        }
        keys.swap(next);
    }
    return keys;
}

}  // namespace tarvek::detail
