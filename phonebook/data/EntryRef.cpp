/*
 * Hands out and takes back the small blocks behind counted references, using a per-thread pool.
 */
#include "EntryRef.h"

#include <new>

#include "UtilitiesDllPerThreadStorage.h"

namespace counted_block {

CountedBlock* Allocate(void* object, bool owns) {
    FixedBlockSizeMemoryPool& pool = UtilitiesDllPerThreadStorage::GetSharedPointerPool();
    auto* block = static_cast<CountedBlock*>(pool.AllocateFromPool());
    if (!block) throw std::bad_alloc();
    block->object = object;
    // The block starts at one, the reference being constructed, so that reference must not add
    // another.
    block->referenceCount = 1;
    block->ownsObject = owns ? 1 : 0;
    return block;
}

void Return(CountedBlock* block) { UtilitiesDllPerThreadStorage::GetSharedPointerPool().ReturnToPool(block); }

}  // namespace counted_block
