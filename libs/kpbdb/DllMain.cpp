#include <windows.h>

#include "BookBatches.h"
#include "BookCache.h"
#include "ProcessObject.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    using kpbdb::ProcessObject;
    // An unload frees what the engine kept for the process. At process exit nothing is freed:
    // the other threads were stopped wherever they were, perhaps inside the engine, and the
    // memory goes with the process.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        ProcessObject<kpbdb::BookBatches>::FreeInstance();
        ProcessObject<kpbdb::BookCache>::FreeInstance();
    }
    return TRUE;
}
