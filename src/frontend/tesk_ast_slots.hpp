#pragma once

// The owned children of a syntax-tree node (TeskAstSlots): up to two kept
// inside the node, more in one array (see LargeBufferAllocator: the
// compilation's memory in a large compilation, whose top-level list holds
// thousands of statements). Three words, where a
// general small vector takes five: most nodes of a program are names,
// literals and binary operators, so this is much of the size of the tree.
// A template only so that the node class may still be incomplete where the
// slots are declared.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "foundation/large_buffer_allocator.hpp"

namespace tarvek {

template <typename Entry>
class CompactSlots {
  public:
    using value_type = Entry;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    CompactSlots() noexcept {}
    // `count` absent entries.
    explicit CompactSlots(std::size_t count) {
        reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            new (data() + i) value_type();
        }
        size_ = static_cast<std::uint32_t>(count);
    }
    CompactSlots(CompactSlots&& other) noexcept { take(other); }
    CompactSlots& operator=(CompactSlots&& other) noexcept {
        if (this != &other) {
            clear();
            freeHeap();
            take(other);
        }
        return *this;
    }
    CompactSlots(const CompactSlots&) = delete;
    CompactSlots& operator=(const CompactSlots&) = delete;
    ~CompactSlots() {
        clear();
        freeHeap();
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }

    value_type* data() noexcept { return onHeap() ? heap_ : inlineEntries(); }
    const value_type* data() const noexcept {
        return onHeap() ? heap_ : const_cast<CompactSlots*>(this)->inlineEntries();
    }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size_; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size_; }
    value_type& operator[](std::size_t index) noexcept { return data()[index]; }
    const value_type& operator[](std::size_t index) const noexcept { return data()[index]; }
    value_type& back() noexcept { return data()[size_ - 1]; }

    void reserve(std::size_t count) {
        if (count > capacity_) {
            grow(count);
        }
    }
    void push_back(std::nullptr_t) { push_back(value_type()); }
    void push_back(value_type&& entry) {
        if (size_ == capacity_) {
            grow(std::max<std::size_t>(4, 2 * static_cast<std::size_t>(capacity_)));
        }
        new (data() + size_) value_type(std::move(entry));
        ++size_;
    }
    // Destroys the entries (and the nodes they hold); the room stays.
    void clear() noexcept {
        value_type* entries = data();
        for (std::uint32_t i = size_; i > 0; --i) {
            entries[i - 1].~value_type();
        }
        size_ = 0;
    }
    void swap(CompactSlots& other) noexcept {
        CompactSlots held(std::move(other));
        other = std::move(*this);
        *this = std::move(held);
    }
    template <typename Iterator>
    void assign(Iterator first, Iterator last) {
        clear();
        reserve(static_cast<std::size_t>(std::distance(first, last)));
        for (; first != last; ++first) {
            push_back(*first);
        }
    }

  private:
    static constexpr std::uint32_t kInline = 2;
    using Allocator = LargeBufferAllocator<value_type>;

    bool onHeap() const noexcept { return capacity_ > kInline; }
    value_type* inlineEntries() noexcept {
        return std::launder(reinterpret_cast<value_type*>(inline_));
    }

    void grow(std::size_t count) {
        if (count > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("too many children of a syntax-tree node");
        }
        value_type* entries = Allocator().allocate(count);
        value_type* old = data();
        for (std::uint32_t i = 0; i < size_; ++i) {
            new (entries + i) value_type(std::move(old[i]));
            old[i].~value_type();
        }
        freeHeap();
        heap_ = entries;
        capacity_ = static_cast<std::uint32_t>(count);
    }
    void freeHeap() noexcept {
        if (onHeap()) {
            Allocator().deallocate(heap_, capacity_);
            capacity_ = kInline;
        }
    }
    // Takes `other`'s entries into this empty object; `other` is left empty.
    void take(CompactSlots& other) noexcept {
        if (other.onHeap()) {
            heap_ = other.heap_;
            capacity_ = other.capacity_;
            size_ = other.size_;
            other.capacity_ = kInline;
            other.size_ = 0;
            return;
        }
        value_type* from = other.inlineEntries();
        value_type* to = inlineEntries();
        for (std::uint32_t i = 0; i < other.size_; ++i) {
            new (to + i) value_type(std::move(from[i]));
            from[i].~value_type();
        }
        capacity_ = kInline;
        size_ = other.size_;
        other.size_ = 0;
    }

    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = kInline;
    union {
        alignas(value_type) unsigned char inline_[kInline * sizeof(value_type)];
        value_type* heap_;
    };
};

static_assert(sizeof(CompactSlots<std::unique_ptr<int>>) == 3 * sizeof(void*));

}  // namespace tarvek
