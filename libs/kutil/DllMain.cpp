#include <windows.h>

#include "PerThreadSlot.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) return PerThreadSlotAttach() ? TRUE : FALSE;
    // At process exit the other threads were stopped wherever they were, perhaps inside kutil:
    // only a FreeLibrary releases the slot and the text library.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        PerThreadSlotDetach();
        ProcessTextLibraryDetach();
    }
    return TRUE;
}
