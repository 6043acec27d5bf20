/*
 * Ties a C++ object to a dialog window through the window's user data and routes the dialog's
 * messages to the virtual HandleMessage. RunModal and CreateModeless pass the object as the
 * creation parameter; Dispatch stores it on WM_INITDIALOG and looks it up for later messages. The
 * answer given before that is fixed when Procedure picks one of two static procedures, so it must
 * be set before the dialog is created.
 */
#include "DialogBase.h"

#include "ModuleInstance.h"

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
        // Set before HandleMessage runs, so a WM_INITDIALOG handler can already use Window() and
        // SetMessageResult.
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
    } else {
        self = FromWindow(window);
        if (!self) return beforeInit;
    }
    // The handler runs first, while Window() is still valid. The object is written to afterwards,
    // so a handler must not delete it during this message.
    if (message == WM_NCDESTROY) {
        const INT_PTR answer = self->HandleMessage(message, wParam, lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->m_window = nullptr;
        return answer;
    }
    return self->HandleMessage(message, wParam, lParam);
}
