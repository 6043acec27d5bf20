#pragma once
#include <windows.h>

#include "CKString.h"
#include "DialogBase.h"

// The entry dialog's message about a missing value: an icon, the message in a read-only
// multi-line field and one button that closes it. Texts are given by id.
class ValidationMessageDlg : public DialogBase {
public:
    // icon: a shared system icon (not destroyed), such as LoadIcon(nullptr, IDI_WARNING).
    ValidationMessageDlg(UINT captionId, UINT messageId, UINT buttonId, HICON icon);
    ~ValidationMessageDlg() override = default;

    // Runs modally (the right-to-left template when asked); IDCANCEL when closed.
    INT_PTR Run(HWND owner, bool rightToLeft);

    // The text with every lone line feed made a carriage return and line feed, as the
    // multi-line field needs them.
    static CKString WithLineBreaks(const CKString& text);

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();

    UINT m_captionId;
    UINT m_messageId;
    UINT m_buttonId;
    HICON m_icon;
};
