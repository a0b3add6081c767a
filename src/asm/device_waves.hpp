#pragma once

// Per device of a compilation, the name of the waveform a play node concerns,
// or none: a list of optional names with one entry per device.
//
// Most nodes (an assignment's setvar, a branch, a loop) name no waveform at
// all, so a list without names is held as its length alone, in one word; the
// entries get a place of their own when the first name is set. Reading an
// entry never allocates: entries are read through operator[] and at(), and
// changed through set() only.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace tarvek {

class DeviceWaves {
  public:
    using value_type = std::optional<std::string>;

    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DeviceWaves::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() = default;
        const_iterator(const DeviceWaves* owner, std::size_t index)
            : owner_(owner), index_(index) {}
        reference operator*() const { return (*owner_)[index_]; }
        pointer operator->() const { return &(*owner_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.owner_ == b.owner_ && a.index_ == b.index_;
        }

      private:
        const DeviceWaves* owner_ = nullptr;
        std::size_t index_ = 0;
    };
    // The entries are changed through set() only.
    using iterator = const_iterator;

    // No devices.
    DeviceWaves() noexcept : word_(kUnnamed) {}
    // `devices` unnamed entries.
    explicit DeviceWaves(std::size_t devices) noexcept;
    DeviceWaves(std::initializer_list<value_type> entries);
    DeviceWaves(const std::vector<value_type>& entries);  // NOLINT: a list converts
    DeviceWaves(const DeviceWaves& other);
    DeviceWaves(DeviceWaves&& other) noexcept : word_(other.word_) { other.word_ = kUnnamed; }
    DeviceWaves& operator=(const DeviceWaves& other);
    DeviceWaves& operator=(DeviceWaves&& other) noexcept;
    ~DeviceWaves();

    std::size_t size() const noexcept {
        return named() ? names()->size() : static_cast<std::size_t>(word_ >> 1);
    }
    bool empty() const noexcept { return size() == 0; }

    // Entry `index`, which must be below size().
    const value_type& operator[](std::size_t index) const noexcept {
        return named() ? (*names())[index] : none();
    }
    // The same with the index checked: std::out_of_range beyond size().
    const value_type& at(std::size_t index) const;
    // Makes entry `index` `entry`; std::out_of_range beyond size().
    void set(std::size_t index, value_type entry);

    // `count` entries, each `entry`.
    void assign(std::size_t count, const value_type& entry);

    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size()}; }

    std::vector<value_type> toVector() const;

    friend bool operator==(const DeviceWaves& a, const DeviceWaves& b);
    friend bool operator==(const DeviceWaves& a, const std::vector<value_type>& b);

  private:
    // The tag of a word that holds a length (shifted left by one) instead of
    // the address of named entries.
    static constexpr std::uintptr_t kUnnamed = 1;

    bool named() const noexcept { return (word_ & kUnnamed) == 0; }
    std::vector<value_type>* names() const noexcept {
        return reinterpret_cast<std::vector<value_type>*>(word_);
    }
    // The entries with a place of their own, made on first use.
    std::vector<value_type>& name();
    static const value_type& none() noexcept;
    static std::uintptr_t lengthWord(std::size_t length) noexcept {
        return (static_cast<std::uintptr_t>(length) << 1) | kUnnamed;
    }

    std::uintptr_t word_;
};

}  // namespace tarvek
