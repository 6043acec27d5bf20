/*
 * Gives each thread its own context stack and shared pointer pool, held together behind one
 * fiber-local slot. PerThreadSlotAttach has to succeed before either getter is called. A thread's
 * data is made on its first call and deleted by the slot's callback.
 */
#include "UtilitiesDllPerThreadStorage.h"

#include <windows.h>

#include "PerThreadSlot.h"

namespace {

struct PerThreadData {
    ExecutionContextStack contexts;
    FixedBlockSizeMemoryPool sharedPointerPool{kSharedPointerBlockSize};
};

// Frees a thread's data when the thread ends (and, for the unloading thread, with the library).
void WINAPI FreePerThreadData(void* data) { delete static_cast<PerThreadData*>(data); }

DWORD g_slot = FLS_OUT_OF_INDEXES;

PerThreadData& ThisThread() {
    void* data = FlsGetValue(g_slot);
    if (!data) {
        data = new PerThreadData();
        FlsSetValue(g_slot, data);
    }
    return *static_cast<PerThreadData*>(data);
}

}  // namespace

bool PerThreadSlotAttach() {
    g_slot = FlsAlloc(FreePerThreadData);
    return g_slot != FLS_OUT_OF_INDEXES;
}

void PerThreadSlotDetach() {
    if (g_slot != FLS_OUT_OF_INDEXES) FlsFree(g_slot);
    // Back to the unallocated marker, so a second detach does nothing.
    g_slot = FLS_OUT_OF_INDEXES;
}

ExecutionContextStack& UtilitiesDllPerThreadStorage::GetExecutionContextStack() { return ThisThread().contexts; }

FixedBlockSizeMemoryPool& UtilitiesDllPerThreadStorage::GetSharedPointerPool() {
    return ThisThread().sharedPointerPool;
}
