#pragma once

// A vector whose copies share one buffer until one of them is changed: the
// samples of a waveform are held once, however many records (the front-end
// table, the back-end table, a copy under another name) refer to them, and
// only the record that edits them gets a buffer of its own. The buffer is a
// SampleVector and the record that shares it one of the compilation's
// pieces: inside a compilation both live in the compilation's memory.
//
// Reading goes through the const members (or the conversion to a const
// std::vector); every non-const member first makes the buffer the object's
// own, copying it when another object shares it. A reference or iterator
// obtained from a non-const member stays valid only until the object is
// copied or changed again, as with std::vector.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/sample_allocator.hpp"
#include "waveform/compilation_memory.hpp"

namespace tarvek {

template <class T>
class CowVector {
  public:
    using Vector = SampleVector<T>;
    using value_type = T;
    using size_type = std::size_t;
    using iterator = typename Vector::iterator;
    using const_iterator = typename Vector::const_iterator;
    using reference = T&;
    using const_reference = const T&;

    CowVector() = default;
    CowVector(Vector values) : data_(makeBuffer(std::move(values))) {}  // NOLINT: implicit
    // A copy of a plain vector's contents.
    CowVector(const std::vector<T>& values)  // NOLINT: implicit
        : CowVector(Vector(values.begin(), values.end())) {}
    CowVector(std::initializer_list<T> values) : CowVector(Vector(values)) {}
    CowVector(size_type count, const T& value) : CowVector(Vector(count, value)) {}
    explicit CowVector(size_type count) : CowVector(Vector(count)) {}
    template <std::input_iterator It>
    CowVector(It first, It last) : CowVector(Vector(first, last)) {}

    CowVector(const CowVector&) = default;
    CowVector(CowVector&& other) noexcept = default;
    CowVector& operator=(const CowVector&) = default;
    CowVector& operator=(CowVector&& other) noexcept = default;
    CowVector& operator=(Vector values) {
        data_ = makeBuffer(std::move(values));
        return *this;
    }
    CowVector& operator=(const std::vector<T>& values) {
        return *this = Vector(values.begin(), values.end());
    }
    CowVector& operator=(std::initializer_list<T> values) { return *this = Vector(values); }
    ~CowVector() = default;

    // ---- Reading: the shared buffer as it is.
    const Vector& view() const { return data_ ? *data_ : emptyVector(); }
    operator const Vector&() const { return view(); }  // NOLINT: implicit
    size_type size() const { return data_ ? data_->size() : 0; }
    bool empty() const { return size() == 0; }
    size_type capacity() const { return data_ ? data_->capacity() : 0; }
    const T& operator[](size_type i) const { return (*data_)[i]; }
    const T& at(size_type i) const { return view().at(i); }
    const T* data() const { return view().data(); }
    const T& front() const { return view().front(); }
    const T& back() const { return view().back(); }
    const_iterator begin() const { return view().begin(); }
    const_iterator end() const { return view().end(); }
    const_iterator cbegin() const { return view().begin(); }
    const_iterator cend() const { return view().end(); }

    // Whether another object holds the same buffer.
    bool shared() const { return data_ && data_.use_count() > 1; }
    // Whether both objects hold the same buffer (not only equal contents).
    bool sameBuffer(const CowVector& other) const { return data_ == other.data_; }

    // ---- Changing: the buffer made the object's own first.
    Vector& edit() {
        if (!data_) {
            data_ = makeCompilationShared<Vector>();
        } else if (data_.use_count() > 1) {
            data_ = makeCompilationShared<Vector>(*data_);
        }
        return *data_;
    }
    // The contents taken out; the object is left empty. A shared buffer is
    // copied, never taken from the other holders.
    Vector release() {
        Vector out = data_ && data_.use_count() == 1 ? std::move(*data_) : view();
        data_.reset();
        return out;
    }
    T& operator[](size_type i) { return edit()[i]; }
    T& at(size_type i) { return edit().at(i); }
    T* data() { return edit().data(); }
    T& front() { return edit().front(); }
    T& back() { return edit().back(); }
    iterator begin() { return edit().begin(); }
    iterator end() { return edit().end(); }

    void push_back(const T& value) { edit().push_back(value); }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        return edit().emplace_back(std::forward<Args>(args)...);
    }
    void reserve(size_type n) { edit().reserve(n); }
    // A shared buffer is copied once, straight into a buffer of the new
    // size (a padded waveform of a hundred megabytes is not copied and then
    // moved again to grow).
    void resize(size_type n) { resize(n, T()); }
    void resize(size_type n, const T& value) {
        if (data_ && data_.use_count() > 1 && n != data_->size()) {
            Vector resized;
            resized.reserve(n);
            const Vector& shared = *data_;
            resized.insert(resized.end(), shared.begin(),
                           shared.begin() + static_cast<std::ptrdiff_t>(std::min(n, shared.size())));
            resized.resize(n, value);
            data_ = makeBuffer(std::move(resized));
            return;
        }
        edit().resize(n, value);
    }
    void assign(size_type n, const T& value) { assignFresh(Vector(n, value)); }
    template <std::input_iterator It>
    void assign(It first, It last) {
        assignFresh(Vector(first, last));
    }
    void clear() { data_.reset(); }
    void shrink_to_fit() { edit().shrink_to_fit(); }
    template <class... Args>
    iterator insert(const_iterator pos, Args&&... args) {
        // `pos` may point into the shared buffer: carry it over as an offset.
        const auto offset = pos - view().begin();
        Vector& own = edit();
        return own.insert(own.begin() + offset, std::forward<Args>(args)...);
    }
    iterator erase(const_iterator first, const_iterator last) {
        const auto from = first - view().begin();
        const auto to = last - view().begin();
        Vector& own = edit();
        return own.erase(own.begin() + from, own.begin() + to);
    }
    void swap(CowVector& other) noexcept { data_.swap(other.data_); }

    friend bool operator==(const CowVector& a, const CowVector& b) {
        return a.data_ == b.data_ || a.view() == b.view();
    }
    friend bool operator==(const CowVector& a, const Vector& b) { return a.view() == b; }
    friend bool operator==(const CowVector& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    static std::shared_ptr<Vector> makeBuffer(Vector values) {
        return makeCompilationShared<Vector>(std::move(values));
    }
    static const Vector& emptyVector() {
        static const Vector none;
        return none;
    }
    // New contents: a shared buffer is left to its other holders.
    void assignFresh(Vector values) {
        if (data_ && data_.use_count() == 1) {
            *data_ = std::move(values);
        } else {
            data_ = makeBuffer(std::move(values));
        }
    }

    std::shared_ptr<Vector> data_;
};

}  // namespace tarvek
