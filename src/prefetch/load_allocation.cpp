// The memory range of every load. The walk follows the program order on the
// model of the waveform memory: a load takes a range, a play marks its load's
// range as playing, so that later loads may take the room of waveforms that
// are done. Each loop body and each branch alternative is planned on a copy
// of the model that shares the allocation records: plays inside change what
// the outer model sees, allocations made inside stay inside.
//
// A reload copy at the end of a loop body (load movement puts it there when
// it takes a load out of the body) is dropped when the range its original
// load took still holds the waveform: its plays go to that very load, whose
// register holds that range's address. Another load of the same waveform
// elsewhere in the program may hold another range, or none.

#include <limits>

#include <boost/throw_exception.hpp>

#include "foundation/error_messages.hpp"
#include "foundation/exception.hpp"
#include "prefetch/cache_exception.hpp"
#include "prefetch/prefetch.hpp"

namespace tarvek {

namespace {

[[noreturn]] void refuse(const std::string& text) {
    BOOST_THROW_EXCEPTION(RIZUZCompilerException(
        ErrorMessages::format(ErrorMessageT::MSG_162, text.empty() ? "Cache Exception" : text)));
}

}  // namespace

void Prefetch::allocate(const Node::Ptr& start, const std::shared_ptr<Cache>& cache) {
    if (!start) {
        return;
    }
    checkStack();
    Node::Ptr next;
    for (Node::Ptr r = start; r; r = next) {
        // Taken first: a copy merged into its load leaves the chain.
        next = r->next;
        try {
            switch (r->type) {
                case Node::NodeType::load: {
                    const auto wave = waveformOf(*r);
                    if (!wave) {
                        break;
                    }
                    PrefetcherNodeState& record = state(r);
                    if (const Node::Ptr original = r->loadNode.lock()) {
                        const Cache::Pointer::Ptr held = recordOrDefault(*original).cachePointer;
                        if (held && held->pieces >= 2) {
                            // A double buffer streams for every load of it.
                            record.cachePointer = held;
                            break;
                        }
                        if (held && cache->stillInMemory(held) && mergeLoads(r, original)) {
                            cache->reuse(held);
                            break;
                        }
                    }
                    std::uint64_t bytes = 0;
                    if (loadsAtFront_) {
                        bytes = wave->getSizePerDevice().value();
                    } else {
                        const Node::Ptr firstPlay =
                            r->play.empty() ? nullptr : r->play.front().lock();
                        if (!firstPlay) {
                            break;  // nothing plays it
                        }
                        bytes = firstPlay->length != 0
                                    ? std::uint64_t{static_cast<std::uint32_t>(firstPlay->length)} *
                                          wave->signal.channels * 2
                                    : std::uint64_t{wave->getSizePerDevice().value()};
                    }
                    if (bytes > std::numeric_limits<std::uint32_t>::max()) {
                        refuse(errMsg[ErrorMessageT::MSG_21]);
                    }
                    record.cachePointer =
                        cache->allocate(wave, MemSize32{static_cast<std::uint32_t>(bytes)},
                                        wavesInUse_, maxBranchCount_, loadsAtFront_);
                    break;
                }
                case Node::NodeType::play:
                case Node::NodeType::table:
                    if (const Node::Ptr load = r->loadNode.lock()) {
                        cache->play(recordOrDefault(*load).cachePointer,
                                    recordOrDefault(*r).playState);
                    } else if (!r->config.dummy) {
                        refuse("play without load");
                    }
                    break;
                case Node::NodeType::branch:
                    for (const auto& alternative : r->branches) {
                        allocate(alternative, cache->getScope());
                    }
                    break;
                case Node::NodeType::loop:
                    if (r->loop) {
                        allocate(r->loop, cache->getScope());
                    }
                    break;
                case Node::NodeType::lock:
                case Node::NodeType::unlock:
                    wavesInUse_[r->waveAtCurrentDeviceIndex().value_or("")] =
                        r->type == Node::NodeType::lock;
                    break;
                default:
                    break;
            }
        } catch (const CacheException& e) {
            refuse(e.what());
        }
    }
}

Node::Ptr Prefetch::nodeByCachePointer(const Cache::Pointer::Ptr& allocation) const {
    if (!allocation) {
        return nullptr;
    }
    std::vector<Node::Ptr> stack{root_};
    while (!stack.empty()) {
        const Node::Ptr node = std::move(stack.back());
        stack.pop_back();
        if (!node) {
            continue;
        }
        if (node->type == Node::NodeType::load) {
            const PrefetcherNodeState* const record = nodeStates_.find(node.get());
            if (record != nullptr && record->cachePointer == allocation) {
                return node;
            }
        }
        for (const auto& alternative : node->branches) {
            stack.push_back(alternative);
        }
        stack.push_back(node->loop);
        stack.push_back(node->next);
    }
    return nullptr;
}

}  // namespace tarvek
