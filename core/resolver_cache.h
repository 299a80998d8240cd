#pragma once

namespace torvane {

// Makes a changed hosts file count at once. Windows' DNS Client keeps what it read from the
// hosts file in its cache, so a name looked up before would keep its old address for a while;
// elsewhere the resolver reads the file on every lookup and there is nothing to do. Whether
// the flush worked is not examined: the file is written either way.
void FlushResolverCache();

}  // namespace torvane
