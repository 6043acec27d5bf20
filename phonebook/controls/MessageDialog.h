#pragma once
#include <windows.h>

#include "CKString.h"
#include "DialogBase.h"

// A modal message window with a warning icon, a text and one button, for messages longer than
// a message box holds comfortably.
class MessageDialog : public DialogBase {
public:
    MessageDialog(const CKString& caption, const CKString& message, const CKString& buttonText);
    ~MessageDialog() override = default;

    // What the button ends the dialog with (the close box always ends it with IDOK).
    void SetButtonResult(INT_PTR result) { m_buttonResult = result; }

    // Runs modally; the right-to-left template when the text language is right-to-left.
    // A negative result: the dialog could not be created.
    INT_PTR Run(HWND owner);
    INT_PTR Run(HWND owner, bool rightToLeft);

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();

    CKString m_caption;
    CKString m_message;
    CKString m_buttonText;
    INT_PTR m_buttonResult = IDOK;
};
