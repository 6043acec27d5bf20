#pragma once
#include "ExecutionContextStack.h"
#include "FixedBlockSizeMemoryPool.h"
#include "KutilApi.h"

// Size of the blocks of the per-thread shared-pointer pools.
inline constexpr size_t kSharedPointerBlockSize = 16;

// What the utility library keeps per thread; released when the thread ends.
class KUTIL_API UtilitiesDllPerThreadStorage {
public:
    static ExecutionContextStack& GetExecutionContextStack();
    // The calling thread's pool of 16-byte blocks for shared-pointer control blocks.
    static FixedBlockSizeMemoryPool& GetSharedPointerPool();
};
