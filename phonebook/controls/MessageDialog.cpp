/*
 * Shows a warning text with one button in a modal window. Run picks the template by reading
 * direction, and WM_INITDIALOG fills its controls from the strings kept since construction. The
 * button and the close box each end the dialog, and the value given there is what the modal run
 * hands back.
 */
#include "MessageDialog.h"

#include "TextResourceLoader.h"
#include "resources/resource.h"

MessageDialog::MessageDialog(const CKString& caption, const CKString& message, const CKString& buttonText)
    : m_caption(caption), m_message(message), m_buttonText(buttonText) {}

INT_PTR MessageDialog::Run(HWND owner) { return Run(owner, TextResourceLoader::IsRightToLeftLanguage()); }

INT_PTR MessageDialog::Run(HWND owner, bool rightToLeft) {
    return RunModal(owner, rightToLeft ? IDD_MESSAGE_RTL : IDD_MESSAGE);
}

INT_PTR MessageDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return TRUE;
        case WM_COMMAND:
            // The low word is the control's id; the notification code in the high word is not
            // looked at.
            if (LOWORD(wParam) == IDC_MESSAGE_BUTTON) {
                EndDialog(Window(), m_buttonResult);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            EndDialog(Window(), IDOK);
            return TRUE;
        default:
            return FALSE;
    }
}

void MessageDialog::OnInitDialog() {
    HWND window = Window();
    // A null instance asks for the system's shared icon, which must not be destroyed, so no handle
    // is kept.
    HICON warning = LoadIconW(nullptr, IDI_WARNING);
    SendDlgItemMessageW(window, IDC_MESSAGE_ICON, STM_SETICON, reinterpret_cast<WPARAM>(warning), 0);
    SetWindowTextW(window, m_caption.GetString());
    SetDlgItemTextW(window, IDC_MESSAGE_TEXT, m_message.GetString());
    SetDlgItemTextW(window, IDC_MESSAGE_BUTTON, m_buttonText.GetString());
}
