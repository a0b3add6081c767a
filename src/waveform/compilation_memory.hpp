#pragma once

// Waveform records, the bookkeeping of their shared sample buffers and the
// indices of the waveform tables live in the memory of the compilation that
// makes them: small pieces and blocks of its block source (see BlockSource),
// which take huge pages once the compilation holds much, instead of fresh
// heap pages that a thread other than the process's first faults in one by
// one. Each holds the source, so a record may outlive its compilation.
// Outside a compilation they come from the heap.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <boost/container_hash/hash.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include "foundation/block_source.hpp"
#include "foundation/pool_allocator.hpp"

namespace tarvek {

// An allocator on the block source of the compilation running on this
// thread (the heap outside one).
template <class T>
PoolAllocator<T> compilationAllocator() {
    return PoolAllocator<T>(BlockSource::current());
}

// std::make_shared in the compilation's memory.
template <class T, class... Args>
std::shared_ptr<T> makeCompilationShared(Args&&... args) {
    return std::allocate_shared<T>(compilationAllocator<T>(), std::forward<Args>(args)...);
}

// An empty container of type C (one that takes a PoolAllocator) in the
// compilation's memory.
template <class C>
C emptyInCompilationMemory() {
    return C(typename C::allocator_type(BlockSource::current()));
}

template <class T>
using CompilationVector = std::vector<T, PoolAllocator<T>>;

template <class Key, class Mapped, class Hash = boost::hash<Key>>
using CompilationFlatMap =
    boost::unordered_flat_map<Key, Mapped, Hash, std::equal_to<Key>,
                              PoolAllocator<std::pair<const Key, Mapped>>>;

}  // namespace tarvek
