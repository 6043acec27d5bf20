/*
 * Shows a modal message whose texts are loaded from their resource ids only when the dialog opens,
 * and which ends with the same result however it is closed.
 */
#include "ValidationMessageDlg.h"

#include "TextResourceLoader.h"
#include "resources/resource.h"

ValidationMessageDlg::ValidationMessageDlg(UINT captionId, UINT messageId, UINT buttonId, HICON icon)
    : m_captionId(captionId), m_messageId(messageId), m_buttonId(buttonId), m_icon(icon) {}

INT_PTR ValidationMessageDlg::Run(HWND owner, bool rightToLeft) {
    return RunModal(owner, rightToLeft ? IDD_VALIDATION_RTL : IDD_VALIDATION);
}

CKString ValidationMessageDlg::WithLineBreaks(const CKString& text) {
    CKString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text.GetAt(i);
        // A line feed gets a carriage return only if none precedes it: "a\nb" becomes "a\r\nb",
        // while "a\r\nb" stays as it is. The test for index 0 comes first, so the character before
        // the start is never read.
        if (c == L'\n' && (i == 0 || text.GetAt(i - 1) != L'\r')) out += L'\r';
        out += c;
    }
    return out;
}

INT_PTR ValidationMessageDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return TRUE;  // the focus goes to the button
        case WM_COMMAND:
            // The one button, Esc, Enter and the close box all close the message.
            if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
                // Both ids end with IDCANCEL, so the caller learns only that the message was
                // closed.
                EndDialog(Window(), IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

void ValidationMessageDlg::OnInitDialog() {
    HWND window = Window();
    SetWindowTextW(window, TextResourceLoader::LoadStringW(m_captionId).GetString());
    SetDlgItemTextW(window, IDC_VALIDATION_TEXT,
                    WithLineBreaks(TextResourceLoader::LoadStringW(m_messageId)).GetString());
    SetDlgItemTextW(window, IDCANCEL, TextResourceLoader::LoadStringW(m_buttonId).GetString());
    // Without an icon the control keeps what the template gave it.
    if (m_icon)
        SendDlgItemMessageW(window, IDC_VALIDATION_ICON, STM_SETICON, reinterpret_cast<WPARAM>(m_icon), 0);
}
