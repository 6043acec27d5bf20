#include "FixedBlockSizeMemoryPool.h"

#include <cstdlib>
#include <cstring>

FixedBlockSizeMemoryPool::FixedBlockSizeMemoryPool(size_t blockSize, size_t blocksPerChunk)
    : m_blockSize(blockSize < sizeof(FreeBlock) ? sizeof(FreeBlock) : blockSize),
      m_blocksPerChunk(blocksPerChunk ? blocksPerChunk : 1),
      m_free(nullptr),
      m_inUse(0) {
    // Keep every block aligned for any object a caller places in it.
    const size_t alignment = alignof(std::max_align_t);
    // Rounds up to a multiple: with an alignment of 16, a size of 20 becomes 32.
    m_blockSize = (m_blockSize + alignment - 1) / alignment * alignment;
}

FixedBlockSizeMemoryPool::~FixedBlockSizeMemoryPool() {
    // A block still out belongs to an object that outlives the pool (a shared pointer made on a
    // thread that has ended): its chunk stays, or that object would be released into freed memory.
    if (m_inUse != 0) return;
    for (void* chunk : m_chunks) std::free(chunk);
}

void* FixedBlockSizeMemoryPool::AllocateFromPool() {
    if (!m_free) {
        char* chunk = static_cast<char*>(std::malloc(m_blockSize * m_blocksPerChunk));
        if (!chunk) return nullptr;
        m_chunks.push_back(chunk);
        // Linking from the last block back leaves the first at the head, so a fresh chunk is
        // handed out in ascending order.
        for (size_t i = m_blocksPerChunk; i-- > 0;) {
            auto* block = reinterpret_cast<FreeBlock*>(chunk + i * m_blockSize);
            block->next = m_free;
            m_free = block;
        }
    }
    FreeBlock* block = m_free;
    m_free = block->next;
    ++m_inUse;
    std::memset(block, 0, m_blockSize);
    return block;
}

// The link overwrites the start of the block. A block must come from this pool and be returned
// only once, or the list and the count go wrong.
void FixedBlockSizeMemoryPool::ReturnToPool(void* block) {
    if (!block) return;
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = m_free;
    m_free = freed;
    --m_inUse;
}

size_t FixedBlockSizeMemoryPool::GetBlockSize() const { return m_blockSize; }
size_t FixedBlockSizeMemoryPool::GetBlocksInUse() const { return m_inUse; }
