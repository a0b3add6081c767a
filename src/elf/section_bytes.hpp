#pragma once

// The content of one section as it goes to the file. A section may own its
// bytes, share a buffer that someone else made (a waveform's device words),
// or be all zeros that are written without ever being allocated.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvek {

class SectionBytes {
  public:
    // No bytes.
    SectionBytes() = default;

    static SectionBytes copyOf(const char* data, std::size_t size);
    static SectionBytes take(std::vector<char> bytes);
    // `data` stays valid as long as `owner` lives.
    static SectionBytes shared(std::shared_ptr<const void> owner, const char* data,
                               std::uint64_t size);
    static SectionBytes zeros(std::uint64_t size);

    std::uint64_t size() const { return size_; }
    // Null when the section is all zeros.
    const char* data() const { return data_; }

  private:
    std::shared_ptr<const void> owner_;
    const char* data_ = nullptr;
    std::uint64_t size_ = 0;
};

}  // namespace tarvek
