/*
 * Builds the root scope, which has no parent and keeps the static scope for lookups.
 */
#include "lowering/global_resources.hpp"

#include <utility>

namespace tarvek {

GlobalResources::GlobalResources(std::shared_ptr<Resources> staticScope)
    : Resources("global", std::weak_ptr<Resources>()) {
    staticResources = std::move(staticScope);
}

GlobalResources::~GlobalResources() = default;

}  // namespace tarvek
