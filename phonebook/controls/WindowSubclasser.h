#pragma once
#include <windows.h>

// Specialises a control by replacing its window procedure. The object lives in the control's
// user data while it is hooked; the previous procedure is put back by Unhook, on destruction,
// or when the window goes first (WM_NCDESTROY).
//
// The previous procedure is put back only while the window exists and its procedure is still
// ours: when something hooked the window after us (a tooltip watching its mouse messages), our
// procedure stays in the chain, without the object, and passes every message on to the
// procedure it replaced until the window goes.
class WindowSubclasser {
public:
    WindowSubclasser() = default;
    virtual ~WindowSubclasser();
    WindowSubclasser(const WindowSubclasser&) = delete;
    WindowSubclasser& operator=(const WindowSubclasser&) = delete;

    // False when the window is already hooked by this object or has no procedure to replace.
    bool Hook(HWND window);
    void Unhook();
    bool IsHooked() const { return m_previous != nullptr; }
    HWND HookedWindow() const { return m_hooked; }

protected:
    // Every message of a hooked window; the default hands it to the previous procedure.
    virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT CallPrevious(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_hooked = nullptr;
    WNDPROC m_previous = nullptr;
};
