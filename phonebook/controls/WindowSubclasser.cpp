#include "WindowSubclasser.h"

namespace {

// The procedure our hook replaced, kept on the window itself so that our procedure can pass
// messages on when it is left in a chain after its object has gone.
const wchar_t kPreviousProcedure[] = L"Korvia.WindowSubclasser.Previous";

WNDPROC KeptPrevious(HWND window) {
    return reinterpret_cast<WNDPROC>(GetPropW(window, kPreviousProcedure));
}

}  // namespace

WindowSubclasser::~WindowSubclasser() { Unhook(); }

bool WindowSubclasser::Hook(HWND window) {
    if (!window || m_previous || !IsWindow(window)) return false;
    // Our procedure already sits in this window's chain (an earlier hook whose object has gone
    // while another procedure was above it): a second one would pass messages round in a loop.
    if (KeptPrevious(window)) return false;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    WNDPROC previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowSubclasser::SubclassProc)));
    if (!previous) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return false;
    }
    SetPropW(window, kPreviousProcedure, reinterpret_cast<HANDLE>(previous));
    m_hooked = window;
    m_previous = previous;
    return true;
}

void WindowSubclasser::Unhook() {
    if (!m_previous) return;
    HWND window = m_hooked;
    m_hooked = nullptr;
    m_previous = nullptr;
    if (!IsWindow(window)) return;  // gone, or the handle now names another window
    if (GetWindowLongPtrW(window, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    const auto ours = reinterpret_cast<LONG_PTR>(&WindowSubclasser::SubclassProc);
    if (GetWindowLongPtrW(window, GWLP_WNDPROC) == ours) {
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(KeptPrevious(window)));
        RemovePropW(window, kPreviousProcedure);
    }
    // Otherwise another procedure was put above ours: taking ours out would unhook that one
    // too. Ours stays, finds no object and passes everything on (SubclassProc).
}

LRESULT WindowSubclasser::HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallPrevious(window, message, wParam, lParam);
}

LRESULT WindowSubclasser::CallPrevious(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = m_previous ? m_previous : KeptPrevious(window);
    if (!previous) return DefWindowProcW(window, message, wParam, lParam);
    return CallWindowProcW(previous, window, message, wParam, lParam);
}

LRESULT CALLBACK WindowSubclasser::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<WindowSubclasser*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && (self->m_hooked != window || !self->m_previous)) self = nullptr;  // not ours
    if (message == WM_NCDESTROY) {
        // The window goes first: the object lets go of it, so nothing later reaches this
        // object through the window or the window through the object.
        WNDPROC previous = self ? self->m_previous : KeptPrevious(window);
        if (self) self->Unhook();
        RemovePropW(window, kPreviousProcedure);
        if (!previous) return DefWindowProcW(window, message, wParam, lParam);
        return CallWindowProcW(previous, window, message, wParam, lParam);
    }
    if (!self) {
        WNDPROC previous = KeptPrevious(window);
        if (!previous) return DefWindowProcW(window, message, wParam, lParam);
        return CallWindowProcW(previous, window, message, wParam, lParam);
    }
    return self->HandleWindowMessage(window, message, wParam, lParam);
}
