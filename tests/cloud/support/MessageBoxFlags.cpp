/*
 * Redirects this program's imported MessageBoxW to a function that notes the flags and then calls
 * the real one. The constructor finds the import slot and swaps the pointer, and the destructor
 * puts the old pointer back. The replacement has no object to work with, so the flags and the real
 * function's address are globals.
 */
#include "MessageBoxFlags.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::vector<UINT> g_flags;
decltype(&MessageBoxW) g_show = nullptr;

// The import table slot of user32's MessageBoxW in this program.
void** FindSlot() {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         module->Name; ++module) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + module->Name), "user32.dll") != 0) continue;
        // Once the program is loaded, the second table holds addresses; the names are found in the
        // first, so both are walked in step.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), "MessageBoxW") == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void Put(void** slot, void* value) {
    DWORD old = 0;
    // The import table may be write-protected, so its page is opened for the write and then given
    // its old protection.
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof(void*), old, &old);
}

}  // namespace

MessageBoxFlags::MessageBoxFlags() : m_slot(FindSlot()), m_original(nullptr) {
    if (!m_slot) return;
    std::lock_guard<std::mutex> hold(g_lock);
    g_flags.clear();
    m_original = *m_slot;
    // Set before the slot is changed, because Recording may be called from that moment on.
    g_show = reinterpret_cast<decltype(&MessageBoxW)>(m_original);
    Put(m_slot, reinterpret_cast<void*>(&Recording));
}

MessageBoxFlags::~MessageBoxFlags() {
    if (m_slot) Put(m_slot, m_original);
}

std::vector<UINT> MessageBoxFlags::Flags() const {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_flags;
}

int WINAPI MessageBoxFlags::Recording(HWND owner, LPCWSTR text, LPCWSTR caption, UINT flags) {
    {
        // Released before the box is shown: MessageBoxW returns when the box closes, and Flags
        // must be able to answer meanwhile.
        std::lock_guard<std::mutex> hold(g_lock);
        g_flags.push_back(flags);
    }
    return g_show(owner, text, caption, flags);
}
