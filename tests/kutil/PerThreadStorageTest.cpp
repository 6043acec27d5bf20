/*
 * Checks that the context stack and the shared pointer pool belong to the calling thread, and that
 * a fixed-size pool hands out zeroed, aligned, distinct blocks and takes them back. The thread
 * tests compare what a second thread gets with what the first one holds, joining it before they
 * look at the result.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "FixedBlockSizeMemoryPool.h"
#include "UtilitiesDllPerThreadStorage.h"

TEST(ExecutionContextStack, ScopesPushAndPopPerThread) {
    ExecutionContextStack& mine = UtilitiesDllPerThreadStorage::GetExecutionContextStack();
    // Depths are measured from here, so the test doesn't depend on the stack being empty at its
    // start.
    int depth = mine.GetDepth();
    {
        ExecutionContextScope scope(L"Outer");
        ExecutionContextScope inner(L"Inner");
        EXPECT_EQ(mine.GetDepth(), depth + 2);
        // Positions count from 0 at the bottom: Outer lands at depth, Inner at depth + 1.
        EXPECT_EQ(mine.GetAt(depth + 1), L"Inner");
        int otherDepth = -1;
        std::thread([&] { otherDepth = UtilitiesDllPerThreadStorage::GetExecutionContextStack().GetDepth(); }).join();
        EXPECT_EQ(otherDepth, 0);
    }
    EXPECT_EQ(mine.GetDepth(), depth);
    mine.Pop();  // popping an empty stack is harmless
}

TEST(FixedBlockSizeMemoryPool, HandsOutDistinctZeroedBlocksAndReusesReturnedOnes) {
    FixedBlockSizeMemoryPool pool(16, 4);
    EXPECT_GE(pool.GetBlockSize(), 16u);
    std::set<void*> blocks;
    for (int i = 0; i < 10; ++i) {  // more than one chunk
        auto* block = static_cast<unsigned char*>(pool.AllocateFromPool());
        ASSERT_NE(block, nullptr);
        for (size_t b = 0; b < 16; ++b) EXPECT_EQ(block[b], 0);
        // Dirties the block, so that an overlap with a later block, or reuse without clearing,
        // shows up in the zero checks.
        memset(block, 0xAB, 16);
        EXPECT_TRUE(blocks.insert(block).second);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
    }
    EXPECT_EQ(pool.GetBlocksInUse(), 10u);
    void* returned = *blocks.begin();
    pool.ReturnToPool(returned);
    // Returning null must leave the count alone: 10 - 1 = 9.
    pool.ReturnToPool(nullptr);
    EXPECT_EQ(pool.GetBlocksInUse(), 9u);
    void* again = pool.AllocateFromPool();
    EXPECT_EQ(again, returned);
    EXPECT_EQ(static_cast<unsigned char*>(again)[0], 0);  // zeroed again
}

TEST(FixedBlockSizeMemoryPool, EachThreadHasItsOwnSharedPointerPool) {
    FixedBlockSizeMemoryPool* mine = &UtilitiesDllPerThreadStorage::GetSharedPointerPool();
    EXPECT_EQ(mine, &UtilitiesDllPerThreadStorage::GetSharedPointerPool());
    EXPECT_GE(mine->GetBlockSize(), kSharedPointerBlockSize);
    FixedBlockSizeMemoryPool* theirs = nullptr;
    std::thread([&] {
        theirs = &UtilitiesDllPerThreadStorage::GetSharedPointerPool();
        void* block = theirs->AllocateFromPool();  // still out when the thread and its pool end
        EXPECT_NE(block, nullptr);
    }).join();
    // Compares addresses only; the other pool ended with its thread, so theirs must not be
    // dereferenced here.
    EXPECT_NE(theirs, mine);
}
