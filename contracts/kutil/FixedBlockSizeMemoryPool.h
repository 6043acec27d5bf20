#pragma once
#include <cstddef>
#include <vector>
#include "KutilApi.h"

// Blocks of one size carved from larger chunks. Not thread safe: each thread that needs one
// uses its own (UtilitiesDllPerThreadStorage::GetSharedPointerPool).
class KUTIL_API FixedBlockSizeMemoryPool {
public:
    explicit FixedBlockSizeMemoryPool(size_t blockSize, size_t blocksPerChunk = 256);
    ~FixedBlockSizeMemoryPool();
    FixedBlockSizeMemoryPool(const FixedBlockSizeMemoryPool&) = delete;
    FixedBlockSizeMemoryPool& operator=(const FixedBlockSizeMemoryPool&) = delete;

    void* AllocateFromPool();         // zeroed; null when memory runs out
    void ReturnToPool(void* block);   // null is ignored
    size_t GetBlockSize() const;
    size_t GetBlocksInUse() const;

private:
    struct FreeBlock { FreeBlock* next; };
    size_t m_blockSize;
    size_t m_blocksPerChunk;
    std::vector<void*> m_chunks;
    FreeBlock* m_free;
    size_t m_inUse;
};
