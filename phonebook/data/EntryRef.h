#pragma once
#include <cstddef>
#include <cstdint>

#include "PhonebookEntry.h"
#include "kpbdb/SearchCriteria.h"

// The block a counted reference points to, taken from the calling thread's 16-byte pool.
// The engine reads the search criteria through the same layout (SearchTokenBlock).
struct CountedBlock {
    void* object;
    int32_t referenceCount;
    uint8_t ownsObject;
    uint8_t padding[3];
};
static_assert(sizeof(CountedBlock) == 16);
static_assert(offsetof(CountedBlock, object) == offsetof(SearchTokenBlock, token));
static_assert(offsetof(CountedBlock, referenceCount) == offsetof(SearchTokenBlock, referenceCount));
static_assert(offsetof(CountedBlock, ownsObject) == offsetof(SearchTokenBlock, ownsObject));

namespace counted_block {
// Both take and give back blocks of the calling thread's pool, so a reference must be
// released on the thread that made it.
CountedBlock* Allocate(void* object, bool owns);
void Return(CountedBlock* block);
}  // namespace counted_block

// A counted shared reference: one pointer to a pool block. Copying adds 1; the last release
// deletes the object (when owned) and gives the block back. A reference to no object still has
// a block.
template <typename T>
class CountedRef {
public:
    CountedRef() : m_block(counted_block::Allocate(nullptr, false)) {}
    explicit CountedRef(T* object, bool owns = true) : m_block(counted_block::Allocate(object, owns)) {}
    CountedRef(const CountedRef& other) : m_block(other.m_block) {
        if (m_block) ++m_block->referenceCount;
    }
    CountedRef(CountedRef&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    CountedRef& operator=(const CountedRef& other) {
        if (m_block != other.m_block) {
            Release();
            m_block = other.m_block;
            if (m_block) ++m_block->referenceCount;
        }
        return *this;
    }
    CountedRef& operator=(CountedRef&& other) noexcept {
        if (this != &other) {
            Release();
            m_block = other.m_block;
            other.m_block = nullptr;
        }
        return *this;
    }
    ~CountedRef() { Release(); }

    T* get() const { return m_block ? static_cast<T*>(m_block->object) : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    int32_t UseCount() const { return m_block ? m_block->referenceCount : 0; }
    const CountedBlock* Block() const { return m_block; }

private:
    void Release() {
        if (!m_block) return;
        if (--m_block->referenceCount == 0) {
            if (m_block->ownsObject) delete static_cast<T*>(m_block->object);
            counted_block::Return(m_block);
        }
        m_block = nullptr;
    }
    CountedBlock* m_block;
};

using EntryRef = CountedRef<PhonebookEntry>;
static_assert(sizeof(EntryRef) == 8);
