/*
 * Counts the GDI objects and windows that belong to the current process. The GDI figure comes from
 * the system or, when that is zero, from a walk over the handle table found through the process
 * environment block. Windows are counted by enumeration, with both callbacks adding to one counter
 * passed through LPARAM.
 */
#include "GuiObjectCount.h"

#include <winternl.h>

namespace testcommon {

namespace {

// One entry of the process's GDI handle table, as Wine and Windows (x64) lay it out.
struct GdiHandleEntry {
    UINT64 object;
    ULONG owner;
    USHORT type;
    USHORT unique;
    UINT64 user;
};
// The table is indexed as an array, so a different entry size would misplace each entry after the
// first: 8 + 4 + 2 + 2 + 8 = 24 bytes.
static_assert(sizeof(GdiHandleEntry) == 24);
constexpr size_t kPebGdiHandleTable = 0xF8;
constexpr size_t kGdiHandleCount = 0x10000;

const BYTE* ProcessEnvironmentBlock() {
    using QueryFn = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic = {};
    if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0)
        return nullptr;
    return reinterpret_cast<const BYTE*>(basic.PebBaseAddress);
}

unsigned CountGdiHandlesInTable() {
    const BYTE* peb = ProcessEnvironmentBlock();
    if (!peb) return 0;
    // The block holds a pointer to the table at this offset, not the table itself.
    const auto* table = *reinterpret_cast<const GdiHandleEntry* const*>(peb + kPebGdiHandleTable);
    if (!table) return 0;
    unsigned count = 0;
    for (size_t i = 0; i < kGdiHandleCount; ++i)
        if (table[i].object != 0) ++count;
    return count;
}

BOOL CALLBACK CountChild(HWND, LPARAM counter) {
    ++*reinterpret_cast<unsigned*>(counter);
    return TRUE;
}

// EnumWindows also reports other processes' windows, so those are skipped. EnumChildWindows
// descends to grandchildren itself, so CountChild need not recurse: a window with two descendants
// adds 3.
BOOL CALLBACK CountTopLevel(HWND window, LPARAM counter) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId()) return TRUE;
    ++*reinterpret_cast<unsigned*>(counter);
    EnumChildWindows(window, CountChild, counter);
    return TRUE;
}

}  // namespace

GuiCounts CountGuiObjects() {
    GuiCounts counts = {};
    counts.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (counts.gdiObjects == 0) counts.gdiObjects = CountGdiHandlesInTable();
    EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&counts.windows));
    // Message-only windows (tooltips' helpers and the like) are not top-level windows.
    HWND messageWindow = nullptr;
    // Passing the previous window back in continues the search after it; null starts at the first.
    while ((messageWindow = FindWindowExW(HWND_MESSAGE, messageWindow, nullptr, nullptr)) != nullptr)
        CountTopLevel(messageWindow, reinterpret_cast<LPARAM>(&counts.windows));
    return counts;
}

}  // namespace testcommon
