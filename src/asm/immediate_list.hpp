/*
 * Keeps a list of operands in the word of a single Immediate. Word 0 means empty, tag 2 marks a
 * pointer to a heap vector, and any other word is one operand stored in place. push_back() moves
 * the list from empty to in place to run, and clear() or an assignment takes it back. Immediate's
 * destructor ignores both 0 and tag 2, so this class must delete the run itself.
 */
#pragma once

// The operands of one side of an instruction (before or after its
// registers), in one machine word: nothing, one operand held in place (the
// common case), or a pointer to a run of two or more held out of line.
// Reads like a vector of Immediate.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "asm/immediate.hpp"

namespace tarvek {

class ImmediateList {
  public:
    using value_type = Immediate;
    using iterator = Immediate*;
    using const_iterator = const Immediate*;

    ImmediateList() noexcept = default;
    ImmediateList(std::initializer_list<Immediate> immediates) {
        for (const Immediate& immediate : immediates) {
            push_back(immediate);
        }
    }
    ImmediateList(const std::vector<Immediate>& immediates) {
        for (const Immediate& immediate : immediates) {
            push_back(immediate);
        }
    }
    ImmediateList(const ImmediateList& other) {
        if (other.isRun()) {
            slot_.word_ = runWord(new std::vector<Immediate>(*other.run()));
        } else if (!other.empty()) {
            // Copying through Immediate gives a text its own string; copying the raw word would
            // share it.
            slot_ = other.slot_;
        }
    }
    // Leaves the source at word 0. Immediate's own move would leave the integer 0, which counts as
    // one operand.
    ImmediateList(ImmediateList&& other) noexcept
        : slot_(Immediate::RawWord{}, std::exchange(other.slot_.word_, kEmptyWord)) {}
    ImmediateList& operator=(const ImmediateList& other) {
        if (this != &other) {
            ImmediateList copy(other);
            std::swap(slot_.word_, copy.slot_.word_);
        }
        return *this;
    }
    ImmediateList& operator=(ImmediateList&& other) noexcept {
        // The old operands go to the source and are freed with it, so the source need not be empty
        // afterwards.
        std::swap(slot_.word_, other.slot_.word_);
        return *this;
    }
    ~ImmediateList() { clear(); }

    std::size_t size() const noexcept {
        return isRun() ? run()->size() : (empty() ? 0 : 1);
    }
    bool empty() const noexcept { return slot_.word_ == kEmptyWord; }

    // An empty list also starts at its slot, but size() is 0, so begin() equals end(). Growth from
    // one operand to two moves the operands to the heap and invalidates earlier pointers.
    iterator begin() noexcept { return isRun() ? run()->data() : &slot_; }
    iterator end() noexcept { return begin() + size(); }
    const_iterator begin() const noexcept { return isRun() ? run()->data() : &slot_; }
    const_iterator end() const noexcept { return begin() + size(); }

    Immediate& operator[](std::size_t i) noexcept { return begin()[i]; }
    const Immediate& operator[](std::size_t i) const noexcept { return begin()[i]; }
    Immediate& front() noexcept { return *begin(); }
    const Immediate& front() const noexcept { return *begin(); }
    Immediate& back() noexcept { return end()[-1]; }
    const Immediate& back() const noexcept { return end()[-1]; }

    // Taking the operand by value lets a caller append an element of this same list, since the
    // copy exists before anything moves.
    void push_back(Immediate immediate) {
        if (empty()) {
            slot_ = std::move(immediate);
        } else if (isRun()) {
            run()->push_back(std::move(immediate));
        } else {
            auto first = std::make_unique<std::vector<Immediate>>();
            // Reserving both places first means a failed allocation happens while the slot still
            // holds its operand.
            first->reserve(2);
            first->push_back(std::move(slot_));
            first->push_back(std::move(immediate));
            // The moved-from slot holds the integer 0 by now, so overwriting its word loses no
            // string.
            slot_.word_ = runWord(first.release());
        }
    }
    template <typename... Args>
    Immediate& emplace_back(Args&&... args) {
        push_back(Immediate(std::forward<Args>(args)...));
        return back();
    }

    void clear() noexcept {
        if (isRun()) {
            delete run();
        } else if (!empty()) {
            // The local takes over the operand and frees its text, if it has one, on leaving the
            // block.
            Immediate dropped(std::move(slot_));
        }
        slot_.word_ = kEmptyWord;
    }

    friend bool operator==(const ImmediateList& a, const ImmediateList& b) noexcept {
        const std::size_t n = a.size();
        if (n != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!(a[i] == b[i])) {
                return false;
            }
        }
        return true;
    }

    friend bool operator==(const ImmediateList& a, const std::vector<Immediate>& b) noexcept {
        return a.size() == b.size() && std::equal(b.begin(), b.end(), a.begin());
    }

  private:
    static constexpr std::uint64_t kEmptyWord = 0;

    static_assert(alignof(std::vector<Immediate>) >= 4, "the low bits of a run pointer carry its kind");

    bool isRun() const noexcept {
        return (slot_.word_ & Immediate::kTagMask) == Immediate::kListTag;
    }
    std::vector<Immediate>* run() const noexcept {
        // Strips the tag to recover the address: a run at 0x1000 is stored as 0x1002.
        return reinterpret_cast<std::vector<Immediate>*>(
            static_cast<std::uintptr_t>(slot_.word_ & ~Immediate::kTagMask));
    }
    static std::uint64_t runWord(std::vector<Immediate>* run) noexcept {
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(run)) |
               Immediate::kListTag;
    }

    // One operand in place, or the tagged word of a run, or kEmptyWord.
    Immediate slot_{Immediate::RawWord{}, kEmptyWord};
};

}  // namespace tarvek
