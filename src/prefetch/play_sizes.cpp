// Play sizes: every played waveform is padded to its aligned length, and a
// play too large for its share of the waveform memory (the memory divided
// among the parallel paths) is split into pieces that stream through a double
// buffer; such a play and its load get an address register of their own.
//
// The sizes are computed in 64 bits: a split count that would not fit is
// refused instead of wrapping into a too small one.

#include <algorithm>
#include <limits>

#include <boost/throw_exception.hpp>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "prefetch/prefetch.hpp"

namespace tarvek {

namespace {

// The count of pieces in which `bytes` stream through half of the memory per
// path: bytes x paths / (memory / 2) + 1.
std::uint64_t piecesFor(std::uint64_t bytes, std::uint64_t paths, std::uint64_t halfMemory) {
    return bytes * paths / std::max<std::uint64_t>(halfMemory, 1) + 1;
}

}  // namespace

void Prefetch::definePlaySize(const Node::Ptr& start) {
    const std::uint64_t memory = deviceConstants_.waveformMemoryBytes;
    const std::uint64_t paths = static_cast<std::uint64_t>(std::max(maxBranchCount_, 1));
    const std::uint64_t share = memory / paths;
    const std::uint64_t granularity =
        static_cast<std::uint64_t>(std::max(deviceConstants_.lengthGranularity, 1));

    std::vector<Node::Ptr> stack{start};
    while (!stack.empty()) {
        const Node::Ptr node = std::move(stack.back());
        stack.pop_back();
        if (!node) {
            continue;
        }
        if (node->next) {
            stack.push_back(node->next);
        }
        for (const auto& alternative : node->branches) {
            stack.push_back(alternative);
        }
        if (node->loop) {
            stack.push_back(node->loop);
        }
        if (node->type != Node::NodeType::play || node->config.dummy) {
            continue;
        }
        const auto wave = waveformOf(*node);
        if (!wave) {
            continue;  // a play of nothing on this device
        }

        const std::uint64_t length = wave->signal.length;
        if (length != 0) {
            std::uint64_t aligned = (length + granularity - 1) / granularity * granularity;
            aligned = std::max<std::uint64_t>(
                aligned, static_cast<std::uint64_t>(std::max(wave->minLengthSamples, 0)));
            if (aligned != length) {
                wave->signal.resizeSamples(aligned);
            }
        }
        const std::uint64_t size = wave->getSizePerDevice().value();

        // As the sequencer counts them: the play's own length is unsigned.
        const std::uint64_t playLength = static_cast<std::uint32_t>(node->length);
        std::uint64_t pieces = 1;
        if (share < size && playLength == 0) {
            pieces = piecesFor(size, paths, memory / 2);
        }
        // A play of a given length takes as many bytes of memory as its load
        // is given: two per sample and channel. In samples it would stay
        // whole up to twice the share, while its load is cut into a double
        // buffer, and a second play of it would be served by the first one's
        // load without streaming its pieces in again.
        const std::uint64_t playBytes = playLength * wave->signal.channels * 2;
        if (playBytes > share) {
            pieces = piecesFor(playBytes, paths, memory / 2);
        }
        if (pieces < 2) {
            continue;
        }
        if (pieces > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
            BOOST_THROW_EXCEPTION(RIZUZCompilerException(ErrorMessages::format(
                ErrorMessageT::MSG_162, errMsg[ErrorMessageT::MSG_21])));
        }
        const AsmRegister reg = newRegister_();
        PrefetcherNodeState& playState = state(node);
        playState.splitCount = static_cast<std::int32_t>(pieces);
        playState.addressReg = reg;
        if (const Node::Ptr load = node->loadNode.lock()) {
            PrefetcherNodeState& loadState = state(load);
            loadState.addressReg = reg;
            loadState.splitCount = static_cast<std::int32_t>(pieces);
        }
    }
}

}  // namespace tarvek
