#include "resolver_cache.h"

namespace torvane {

void FlushResolverCache() {}

}  // namespace torvane
