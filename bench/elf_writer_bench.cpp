// Writing a program image with 100 MB of waveform words to a stream that
// copies every byte into a small ring (the memory traffic of a real sink,
// without its storage): the writer streams each section from the buffer it
// shares, without building the image in memory first.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "compiler/waveform_segment.hpp"
#include "elf/elf_writer.hpp"

namespace {

class CountingBuffer : public std::streambuf {
  public:
    std::uint64_t count = 0;

  protected:
    std::streamsize xsputn(const char* data, std::streamsize n) override {
        for (std::streamsize done = 0; done < n;) {
            const auto chunk = std::min<std::streamsize>(n - done, sizeof ring_);
            std::memcpy(ring_, data + done, static_cast<std::size_t>(chunk));
            done += chunk;
        }
        benchmark::ClobberMemory();
        count += static_cast<std::uint64_t>(n);
        return n;
    }
    int_type overflow(int_type c) override {
        ++count;
        return traits_type::not_eof(c);
    }

  private:
    char ring_[1 << 20];
};

void BM_WriteImageWith100MBOfWaveforms(benchmark::State& state) {
    constexpr std::size_t kWaveforms = 20;
    constexpr std::size_t kBytesEach = 5 * 1024 * 1024;
    auto words = std::make_shared<std::vector<char>>(kWaveforms * kBytesEach, '\x5A');
    tarvek::ElfWriter writer(2);
    writer.setMemoryOffset(0x80000000);
    for (std::size_t i = 0; i < kWaveforms; ++i) {
        std::string name = "w";
        name += std::to_string(i);
        tarvek::addWaveformSegment(
            writer, name, static_cast<std::uint32_t>(i * (kBytesEach + 4096)), 48, 0,
            tarvek::SectionBytes::shared(words, words->data() + i * kBytesEach, kBytesEach));
    }
    writer.addCode(std::vector<std::uint32_t>(30000, 0x12345678));
    auto buffer = std::make_unique<CountingBuffer>();
    for (auto _ : state) {
        buffer->count = 0;
        std::ostream out(buffer.get());
        benchmark::DoNotOptimize(writer.writeFile(out));
        state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(buffer->count));
    }
}
BENCHMARK(BM_WriteImageWith100MBOfWaveforms)->Unit(benchmark::kMillisecond);

}  // namespace
