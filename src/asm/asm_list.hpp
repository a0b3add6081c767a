#pragma once

// The program as the stages pass it on: an ordered list of entries, each an
// instruction record with its unique id, the source line it was built for, an
// optional play node (for a placeholder) and a flag that keeps the optimiser
// off it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "asm/assembler.hpp"
#include "foundation/large_buffer_allocator.hpp"

namespace tarvek {

class Node;

class AsmList {
  public:
    struct Asm {
        // A new entry: a fresh id; no node; `noOptimize` set for the
        // commands 3, 4 and 5 (messages and comments).
        Asm(Assembler instruction, std::int32_t line);
        // Every field as given.
        Asm(std::int32_t id, Assembler instruction, std::int32_t line, std::shared_ptr<Node> node,
            bool noOptimize);

        // The thread's entry-id counter: returns the next id and advances,
        // or with `reset` sets it to 0 and returns 0. Wraps instead of
        // overflowing.
        static std::int32_t createUniqueID(bool reset);

        // The JSON text of the entry's node as the text form writes it, with
        // its asmId through `numbering` (entry id to number when read back).
        std::string serializeNodeToJsonString(
            const std::unordered_map<std::int32_t, std::int32_t>& numbering) const;

        // Ordered so that nothing but the tail is padding: an entry takes 80
        // bytes, and a program list holds hundreds of thousands of them.
        Assembler instruction;
        std::int32_t id;
        std::int32_t line;
        std::shared_ptr<Node> node;
        bool noOptimize;
    };

    // The entries in order. A long program's buffer comes from the block
    // source of the compilation (huge pages), not from fresh heap pages.
    using Entries = std::vector<Asm, LargeBufferAllocator<Asm>>;
    using value_type = Asm;
    using iterator = Entries::iterator;
    using const_iterator = Entries::const_iterator;

    AsmList() = default;
    AsmList(std::initializer_list<Asm> entries) : entries_(entries) {}
    explicit AsmList(Entries entries) : entries_(std::move(entries)) {}

    void append(const Asm& entry) { entries_.push_back(entry); }
    void append(Asm&& entry) { entries_.push_back(std::move(entry)); }
    // Appends every entry of `other` in order.
    void append(const AsmList& other) {
        entries_.insert(entries_.end(), other.begin(), other.end());
    }
    void append(AsmList&& other);

    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    Asm& operator[](std::size_t i) { return entries_[i]; }
    const Asm& operator[](std::size_t i) const { return entries_[i]; }
    Asm& front() { return entries_.front(); }
    const Asm& front() const { return entries_.front(); }
    Asm& back() { return entries_.back(); }
    const Asm& back() const { return entries_.back(); }

    void push_back(const Asm& entry) { entries_.push_back(entry); }
    void push_back(Asm&& entry) { entries_.push_back(std::move(entry)); }
    iterator insert(const_iterator pos, const Asm& entry) { return entries_.insert(pos, entry); }
    iterator insert(const_iterator pos, Asm&& entry) {
        return entries_.insert(pos, std::move(entry));
    }
    // Inserts the entries of `run` before `pos`.
    iterator insert(const_iterator pos, const AsmList& run) {
        return entries_.insert(pos, run.begin(), run.end());
    }
    iterator insert(const_iterator pos, AsmList&& run);
    iterator erase(const_iterator pos) { return entries_.erase(pos); }
    iterator erase(const_iterator first, const_iterator last) {
        return entries_.erase(first, last);
    }
    void clear() { entries_.clear(); }
    void reserve(std::size_t n) { entries_.reserve(n); }

    Entries& entries() { return entries_; }
    const Entries& entries() const { return entries_; }

    // The instructions of the list in order, read in place: placeholders
    // and emptied entries (command -1) are passed over.
    class InstructionView {
      public:
        class iterator {
          public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Assembler;
            using reference = const Assembler&;
            using pointer = const Assembler*;
            using difference_type = std::ptrdiff_t;
            iterator() = default;
            iterator(const Asm* at, const Asm* end) : at_(at), end_(end) { skipEmpty(); }
            reference operator*() const { return at_->instruction; }
            const Assembler* operator->() const { return &at_->instruction; }
            iterator& operator++() {
                ++at_;
                skipEmpty();
                return *this;
            }
            iterator operator++(int) {
                iterator before = *this;
                ++*this;
                return before;
            }
            bool operator==(const iterator& other) const { return at_ == other.at_; }

          private:
            void skipEmpty() {
                while (at_ != end_ && at_->instruction.command == Assembler::NONE) {
                    ++at_;
                }
            }
            const Asm* at_ = nullptr;
            const Asm* end_ = nullptr;
        };

        explicit InstructionView(const Entries& entries)
            : first_(entries.data()), last_(entries.data() + entries.size()) {}
        iterator begin() const { return {first_, last_}; }
        iterator end() const { return {last_, last_}; }
        // The entries the view passes over or shows: at least its length.
        std::size_t entryCount() const { return static_cast<std::size_t>(last_ - first_); }

      private:
        const Asm* first_;
        const Asm* last_;
    };
    InstructionView instructions() const { return InstructionView(entries_); }

    // The highest register index any entry uses; 0 when none does.
    std::int32_t maxRegister() const;

    // The debug listing, one line per entry: with `showLineAndId` a prefix
    // "LLL (III): "; an instruction as its text with comment; a placeholder
    // or empty entry as an empty line, or with `showPlaceholders` as
    // "// placeholder: <node>" or "// <empty command>".
    void print(bool showPlaceholders, std::ostream& out, bool showLineAndId) const;
    // The same on standard output.
    void print(bool showPlaceholders = false, bool showLineAndId = false) const;

    // The text form: assembly text, one line per entry (empty entries give
    // none), each placeholder as "placeholder # " and its node's JSON. The
    // nodes name their entries by the ids those entries get when the text is
    // read back with the entry-id counter at 0. Throws std::out_of_range when
    // a node names an entry that is not in the list.
    std::string serialize() const;
    // The list of a text form; the entries get fresh ids from the thread's
    // entry-id counter and their index as line.
    static AsmList deserialize(const std::string& text);
    // The same with the report of the assembly-text reader.
    static std::pair<AsmList, std::string> parseStringToAsmList(const std::string& text);

  private:
    Entries entries_;
};

}  // namespace tarvek
