#include "DialogBase.h"

#include "ModuleInstance.h"

namespace {

// A dialog opened from a shown window comes up centred on it, as far as the work area of that
// window's screen allows; one whose owner is hidden (the main dialog's) stays where the
// system put it.
void CenterOnOwner(HWND dialog) {
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (!owner || !IsWindowVisible(owner) || IsIconic(owner)) return;
    RECT ownerRect, dialogRect;
    if (!GetWindowRect(owner, &ownerRect) || !GetWindowRect(dialog, &dialogRect)) return;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& work = monitor.rcWork;
    const int width = dialogRect.right - dialogRect.left, height = dialogRect.bottom - dialogRect.top;
    int left = ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2;
    int top = ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2;
    // Kept on the screen: the right and bottom edges first, so a dialog larger than the work
    // area shows its top-left corner.
    if (left + width > work.right) left = work.right - width;
    if (top + height > work.bottom) top = work.bottom - height;
    if (left < work.left) left = work.left;
    if (top < work.top) top = work.top;
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

DialogBase::~DialogBase() {
    // The object goes before its window: unbind it so a queued message finds nothing.
    if (m_window && IsWindow(m_window) && FromWindow(m_window) == this)
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    m_window = nullptr;
}

DLGPROC DialogBase::Procedure() const {
    return m_answerBeforeInit ? &DialogBase::DialogProcHandledBeforeInit : &DialogBase::DialogProc;
}

INT_PTR DialogBase::RunModal(HWND owner, UINT templateId) {
    return DialogBoxParamW(GetModuleInstance(), MAKEINTRESOURCEW(templateId), owner, Procedure(),
                           reinterpret_cast<LPARAM>(this));
}

HWND DialogBase::CreateModeless(HWND owner, UINT templateId) {
    return CreateDialogParamW(GetModuleInstance(), MAKEINTRESOURCEW(templateId), owner, Procedure(),
                              reinterpret_cast<LPARAM>(this));
}

DialogBase* DialogBase::FromWindow(HWND window) {
    return reinterpret_cast<DialogBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

INT_PTR DialogBase::SetMessageResult(LRESULT result) {
    if (m_window) SetWindowLongPtrW(m_window, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CALLBACK DialogBase::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return Dispatch(window, message, wParam, lParam, FALSE);
}

INT_PTR CALLBACK DialogBase::DialogProcHandledBeforeInit(HWND window, UINT message, WPARAM wParam,
                                                          LPARAM lParam) {
    return Dispatch(window, message, wParam, lParam, TRUE);
}

INT_PTR DialogBase::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam, INT_PTR beforeInit) {
    DialogBase* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<DialogBase*>(lParam);
        if (!self) return beforeInit;
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        // Placed before the dialog's own start, which may move it further.
        CenterOnOwner(window);
    } else {
        self = FromWindow(window);
        if (!self) return beforeInit;
    }
    if (message == WM_NCDESTROY) {
        const INT_PTR answer = self->HandleMessage(message, wParam, lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->m_window = nullptr;
        return answer;
    }
    return self->HandleMessage(message, wParam, lParam);
}
