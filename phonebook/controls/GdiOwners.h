#pragma once
#include <windows.h>

#include <utility>

#include "UniqueHandle.h"

// Owners for the GDI objects and states that drawing code makes, so that every path puts back
// what it selected and deletes what it made.

struct MemoryDcTraits {
    static HDC Empty() { return nullptr; }
    static void Close(HDC dc) { ::DeleteDC(dc); }
};
// A memory device context (CreateCompatibleDC).
using UniqueMemoryDc = UniqueResource<HDC, MemoryDcTraits>;

// A device context of a window (GetDC), released with the object.
class WindowDc {
public:
    explicit WindowDc(HWND window) : m_window(window), m_dc(::GetDC(window)) {}
    ~WindowDc() {
        if (m_dc) ::ReleaseDC(m_window, m_dc);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const { return m_dc; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HWND m_window;
    HDC m_dc;
};

// Selects an object into a device context and selects the previous one back with the object.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(dc && object ? ::SelectObject(dc, object) : nullptr) {}
    ~SelectedObject() {
        if (m_previous && m_previous != HGDI_ERROR) ::SelectObject(m_dc, m_previous);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    bool ok() const { return m_previous && m_previous != HGDI_ERROR; }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};
