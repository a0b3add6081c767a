/*
 * Manages the single word behind a per-device list of optional names. An odd word holds the length
 * shifted left by one; an even word is the address of a heap vector that this object alone owns.
 * Copies therefore duplicate the vector, moves hand its address over, and the destructor frees it.
 * set() reaches the vector through name(), which creates it on demand, while assign() and copy
 * assignment build a fresh list and move it in.
 */
#include "asm/device_waves.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace tarvek {

namespace {

bool anyNamed(const std::vector<DeviceWaves::value_type>& entries) {
    return std::any_of(entries.begin(), entries.end(),
                       [](const DeviceWaves::value_type& entry) { return entry.has_value(); });
}

[[noreturn]] void outOfRange(std::size_t index, std::size_t size) {
    throw std::out_of_range("device index " + std::to_string(index) + " beyond " +
                            std::to_string(size) + " devices");
}

}  // namespace

DeviceWaves::DeviceWaves(std::size_t devices) noexcept : word_(lengthWord(devices)) {}

DeviceWaves::DeviceWaves(std::initializer_list<value_type> entries)
    : DeviceWaves(std::vector<value_type>(entries)) {}

DeviceWaves::DeviceWaves(const std::vector<value_type>& entries)
    : word_(lengthWord(entries.size())) {
    // Entries that are all empty keep just the length word: three of them give (3 << 1) | 1 = 7.
    if (anyNamed(entries)) {
        word_ = reinterpret_cast<std::uintptr_t>(new std::vector<value_type>(entries));
    }
}

DeviceWaves::DeviceWaves(const DeviceWaves& other) : word_(other.word_) {
    if (other.named()) {
        word_ = reinterpret_cast<std::uintptr_t>(new std::vector<value_type>(*other.names()));
    }
}

DeviceWaves& DeviceWaves::operator=(const DeviceWaves& other) {
    if (this != &other) {
        // The copy is finished before the old entries are freed, so a failed allocation leaves
        // this list unchanged.
        DeviceWaves copy(other);
        *this = std::move(copy);
    }
    return *this;
}

DeviceWaves& DeviceWaves::operator=(DeviceWaves&& other) noexcept {
    if (this != &other) {
        if (named()) {
            delete names();
        }
        word_ = other.word_;
        // Without this reset both objects would delete the same vector; the bare tag reads as
        // length 0.
        other.word_ = kUnnamed;
    }
    return *this;
}

DeviceWaves::~DeviceWaves() {
    if (named()) {
        delete names();
    }
}

const DeviceWaves::value_type& DeviceWaves::at(std::size_t index) const {
    if (index >= size()) {
        outOfRange(index, size());
    }
    return (*this)[index];
}

void DeviceWaves::set(std::size_t index, value_type entry) {
    if (index >= size()) {
        outOfRange(index, size());
    }
    // Clearing an entry of an unnamed list needs no vector; clearing the last name of a named list
    // keeps its vector.
    if (entry.has_value() || named()) {
        name()[index] = std::move(entry);
    }
}

void DeviceWaves::assign(std::size_t count, const value_type& entry) {
    if (entry.has_value() && count > 0) {
        *this = DeviceWaves(std::vector<value_type>(count, entry));
    } else {
        *this = DeviceWaves(count);
    }
}

std::vector<DeviceWaves::value_type> DeviceWaves::toVector() const {
    return named() ? *names() : std::vector<value_type>(size());
}

std::vector<DeviceWaves::value_type>& DeviceWaves::name() {
    if (!named()) {
        // size() still reads the length word here, before the address replaces it.
        word_ = reinterpret_cast<std::uintptr_t>(new std::vector<value_type>(size()));
    }
    return *names();
}

const DeviceWaves::value_type& DeviceWaves::none() noexcept {
    static const value_type kNone;
    return kNone;
}

bool operator==(const DeviceWaves& a, const DeviceWaves& b) {
    // Compares entry by entry, so a vector of empty entries equals a bare length.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const DeviceWaves& a, const std::vector<DeviceWaves::value_type>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace tarvek
