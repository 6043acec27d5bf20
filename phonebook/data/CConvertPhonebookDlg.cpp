#include "CConvertPhonebookDlg.h"

#include "HelpLauncher.h"
#include "ModuleInstance.h"
#include "TextResourceLoader.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

// LoadImageW without LR_SHARED gives a bitmap the program must delete, so m_pictureBitmap owns it.
// Being declared before m_picture, it is destroyed after it.
CConvertPhonebookDlg::CConvertPhonebookDlg(HWND owner, CPhonebook& model) : m_owner(owner), m_model(model) {
    m_pictureBitmap.reset(
        LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(IDB_CONVERT_PICTURE), IMAGE_BITMAP, 0, 0, 0));
    m_picture.SetBitmap(static_cast<HBITMAP>(m_pictureBitmap.get()));
    m_picture.SetTransparentColor(BitmapButton::kTransparentColor);
    m_helpButton.SetImages(IDB_HELP, 0);
}

INT_PTR CConvertPhonebookDlg::Run(bool rightToLeft) {
    return RunModal(m_owner, rightToLeft ? IDD_CONVERT_RTL : IDD_CONVERT);
}

INT_PTR CConvertPhonebookDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return TRUE;
        case WM_PAINT:
            TransparentPicture::PaintDialog(Window(), {{m_picture, IDC_CONVERT_PICTURE}});
            return TRUE;
        case WM_DRAWITEM:
            return BitmapButton::DrawOneOf(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), {&m_helpButton});
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDC_CONVERT_YES:
                case IDC_CONVERT_NO:
                    // The control id itself becomes the result of Run, which the caller compares
                    // with IDC_CONVERT_YES.
                    EndDialog(Window(), LOWORD(wParam));
                    return TRUE;
                case IDC_HELP_BUTTON:
                    OpenHelpTopic(kHelpTopic);
                    return TRUE;
                default:
                    // Esc and the close box (IDCANCEL) do not end the question: it needs an answer.
                    return TRUE;
            }
        // Claimed here because the default dialog procedure would turn it into an IDCANCEL
        // command.
        case WM_CLOSE:
            return TRUE;
        default:
            return FALSE;
    }
}

void CConvertPhonebookDlg::OnInitDialog() {
    HWND window = Window();
    SetWindowTextW(window, TextResourceLoader::LoadStringW(TextId::ConversionCaption).GetString());
    SetDlgItemTextW(window, IDC_CONVERT_QUESTION,
                    TextResourceLoader::LoadStringW(TextId::ConversionQuestionHeading).GetString());
    SetDlgItemTextW(window, IDC_CONVERT_DETAILS,
                    TextResourceLoader::LoadStringW(TextId::ConversionQuestionDetails).GetString());
    SetDlgItemTextW(window, IDC_CONVERT_YES, TextResourceLoader::LoadStringW(TextId::YesButton).GetString());
    SetDlgItemTextW(window, IDC_CONVERT_NO, TextResourceLoader::LoadStringW(TextId::NoButton).GetString());
    // The controls exist only from WM_INITDIALOG on, so the help button is attached here and not
    // in the constructor.
    if (HWND help = GetDlgItem(window, IDC_HELP_BUTTON)) m_helpButton.Attach(window, help);
}
