#pragma once

#include <sys/resource.h>

#include <algorithm>

// Qt's tree view lays out expanded rows by recursion, a call of about 320
// bytes per level: a chain expanded 100,000 deep (a remembered selection at
// its bottom is enough) needs some 32 MB of stack, where the main thread
// usually may grow to 8 MB. The kernel lets the main thread's stack grow to
// the limit in force when it grows, so raising the limit at start-up is
// enough; 64 MB covers 200,000 levels and stays clear of the mappings placed
// at least 128 MB below the stack.
inline void reserveMainStack() {
    constexpr rlim_t wanted = rlim_t{64} << 20;
    rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_STACK, &limit);
}
