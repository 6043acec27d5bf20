#pragma once
#include <windows.h>

#include "BitmapButton.h"
#include "DialogBase.h"
#include "TransparentPicture.h"
#include "UniqueHandle.h"

class CPhonebook;

// The question whether to convert an old book to the current format. Ends with 6 (yes) or 7
// (no); there is no other way out of it.
class CConvertPhonebookDlg : public DialogBase {
public:
    CConvertPhonebookDlg(HWND owner, CPhonebook& model);
    ~CConvertPhonebookDlg() override = default;

    // Template 32798 when rightToLeft, else 245. 6 yes, 7 no, -1 when it could not be shown.
    INT_PTR Run(bool rightToLeft);

    static constexpr const wchar_t* kHelpTopic = L"db_convert_book";

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();

    HWND m_owner;
    CPhonebook& m_model;
    UniqueGdiObject m_pictureBitmap;  // bitmap 247
    TransparentPicture m_picture;
    BitmapButton m_helpButton;
};
