#pragma once

// One waveform's device words as the ELF writer takes them: a byte size and a
// pointer to the first byte. Words are little-endian (the host order here) and
// keep the interleaving of Signal::samples.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "waveform/marker_bits.hpp"

namespace tarvek {

static_assert(std::endian::native == std::endian::little,
              "device words are stored in host order, which must be little-endian");

class RawWave {
  public:
    virtual ~RawWave() = default;
    virtual std::size_t size() const = 0;         // bytes
    virtual const std::uint8_t* ptr() const = 0;  // first byte
};

namespace detail {

void* allocateBytes(std::size_t bytes);
void deallocateBytes(void* p) noexcept;

// Allocator of word buffers. New elements stay uninitialised, so a buffer is
// written once, by the conversion, instead of being zeroed first. Large
// buffers are backed by huge pages where the system offers them: filling a
// fresh buffer of tens of megabytes is otherwise dominated by page faults.
template <typename T>
struct WordAllocator {
    using value_type = T;

    WordAllocator() = default;
    template <typename U>
    WordAllocator(const WordAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return static_cast<T*>(allocateBytes(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { deallocateBytes(p); }

    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <typename U>
    bool operator==(const WordAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace detail

using WordBuffer = std::vector<std::uint16_t, detail::WordAllocator<std::uint16_t>>;

// Zero words of a reserve-only signal. The buffer is made only when the data
// is asked for, so a placeholder written as a NOBITS section never allocates.
class RawWavePlaceHolder : public RawWave {
  public:
    explicit RawWavePlaceHolder(std::size_t bytes) : bytes_(bytes) {}
    std::size_t size() const override { return bytes_; }
    const std::uint8_t* ptr() const override;

  private:
    std::size_t bytes_;
    mutable std::vector<std::uint8_t> zeros_;
};

// Quensa words: one layout for the whole waveform, chosen by the OR of the
// marker bits of all channels: none gives 16-bit words, only bit 0 gives 15+1,
// bit 1 gives 14+2.
class RawWaveQuensa16 : public RawWave {
  public:
    RawWaveQuensa16(std::span<const double> samples, std::span<const std::uint8_t> marker,
                    const MarkerBitsPerChannel& markerBits);
    std::size_t size() const override { return words_.size() * 2; }
    const std::uint8_t* ptr() const override {
        return reinterpret_cast<const std::uint8_t*>(words_.data());
    }
    const WordBuffer& words() const { return words_; }

  private:
    WordBuffer words_;
};

// Baltor words: always 14+2.
class RawWaveBaltor : public RawWave {
  public:
    RawWaveBaltor(std::span<const double> samples, std::span<const std::uint8_t> marker);
    std::size_t size() const override { return words_.size() * 2; }
    const std::uint8_t* ptr() const override {
        return reinterpret_cast<const std::uint8_t*>(words_.data());
    }
    const WordBuffer& words() const { return words_; }

  private:
    WordBuffer words_;
};

}  // namespace tarvek
