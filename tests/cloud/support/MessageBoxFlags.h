#pragma once
#include <windows.h>

#include <vector>

// Records the flags of every MessageBoxW call that this program's own code makes (through the
// program's import table), then shows the box as usual. Wine draws every box alike whatever its
// reading order, so the flags are the way to tell. One recorder at a time.
class MessageBoxFlags {
public:
    MessageBoxFlags();
    ~MessageBoxFlags();
    MessageBoxFlags(const MessageBoxFlags&) = delete;
    MessageBoxFlags& operator=(const MessageBoxFlags&) = delete;

    bool Installed() const { return m_slot != nullptr; }
    std::vector<UINT> Flags() const;

private:
    static int WINAPI Recording(HWND owner, LPCWSTR text, LPCWSTR caption, UINT flags);
    void** m_slot;
    void* m_original;
};
