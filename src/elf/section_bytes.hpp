#pragma once

// The content of one section as it goes to the file. A section may own its
// bytes, share a buffer that someone else made (a waveform's device words),
// be all zeros that are written without ever being allocated, or be made
// where it goes: a function fills the output with exactly the section's
// bytes, so a section computed from other data needs no buffer of its own.

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // Writes exactly `size` bytes at its argument; it is called when the
    // image is written (once per write), so whatever it reads must live
    // until then.
    using Fill = std::function<void(char* out)>;
    static SectionBytes generated(std::uint64_t size, Fill fill);

    std::uint64_t size() const { return size_; }
    // Null when the section is all zeros or generated.
    const char* data() const { return data_; }
    // Empty unless the section is generated.
    const Fill& fill() const { return fill_; }

  private:
    std::shared_ptr<const void> owner_;
    const char* data_ = nullptr;
    std::uint64_t size_ = 0;
    Fill fill_;
};

}  // namespace tarvek
