#include <windows.h>

#include "PerThreadSlot.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) return PerThreadSlotAttach() ? TRUE : FALSE;
    // At process exit the threads are gone already; only a FreeLibrary releases the slot.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) PerThreadSlotDetach();
    return TRUE;
}
