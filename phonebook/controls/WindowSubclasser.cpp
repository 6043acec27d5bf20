#include "WindowSubclasser.h"

WindowSubclasser::~WindowSubclasser() { Unhook(); }

bool WindowSubclasser::Hook(HWND window) {
    if (!window || m_previous) return false;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowSubclasser::SubclassProc)));
    if (!previous) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return false;
    }
    m_hooked = window;
    m_previous = previous;
    return true;
}

void WindowSubclasser::Unhook() {
    if (!m_previous) return;
    if (IsWindow(m_hooked)) {
        SetWindowLongPtrW(m_hooked, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
        SetWindowLongPtrW(m_hooked, GWLP_USERDATA, 0);
    }
    m_hooked = nullptr;
    m_previous = nullptr;
}

LRESULT WindowSubclasser::HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallPrevious(window, message, wParam, lParam);
}

LRESULT WindowSubclasser::CallPrevious(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_previous) return DefWindowProcW(window, message, wParam, lParam);
    return CallWindowProcW(m_previous, window, message, wParam, lParam);
}

LRESULT CALLBACK WindowSubclasser::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<WindowSubclasser*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || !self->m_previous) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The window goes first: put the old procedure back so nothing calls into this object.
        WNDPROC previous = self->m_previous;
        self->Unhook();
        return CallWindowProcW(previous, window, message, wParam, lParam);
    }
    return self->HandleWindowMessage(window, message, wParam, lParam);
}
