#include "MessageDialog.h"

#include "ModuleInstance.h"
#include "TextResourceLoader.h"
#include "resources/resource.h"

MessageDialog::MessageDialog(const CKString& caption, const CKString& message, const CKString& buttonText)
    : m_caption(caption), m_message(message), m_buttonText(buttonText) {}

INT_PTR MessageDialog::Run(HWND owner) { return Run(owner, TextResourceLoader::IsRightToLeftLanguage()); }

INT_PTR MessageDialog::Run(HWND owner, bool rightToLeft) {
    const UINT templateId = rightToLeft ? IDD_MESSAGE_RTL : IDD_MESSAGE;
    return DialogBoxParamW(GetModuleInstance(), MAKEINTRESOURCEW(templateId), owner,
                           &MessageDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK MessageDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        reinterpret_cast<MessageDialog*>(lParam)->OnInitDialog(window);
        return TRUE;
    }
    auto* self = reinterpret_cast<MessageDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return FALSE;
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_MESSAGE_BUTTON) {
                EndDialog(window, self->m_buttonResult);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            EndDialog(window, IDOK);
            return TRUE;
        case WM_NCDESTROY:
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            return FALSE;
        default:
            return FALSE;
    }
}

void MessageDialog::OnInitDialog(HWND window) {
    HICON warning = LoadIconW(nullptr, IDI_WARNING);
    SendDlgItemMessageW(window, IDC_MESSAGE_ICON, STM_SETICON, reinterpret_cast<WPARAM>(warning), 0);
    SetWindowTextW(window, m_caption.GetString());
    SetDlgItemTextW(window, IDC_MESSAGE_TEXT, m_message.GetString());
    SetDlgItemTextW(window, IDC_MESSAGE_BUTTON, m_buttonText.GetString());
}
