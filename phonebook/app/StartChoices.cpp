#include "StartChoices.h"

#include <iterator>

#include "DefaultBookPath.h"
#include "MainWindowLayout.h"
#include "RegistryKey.h"
#include "TextResourceLoader.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

namespace {

CKString Text(UINT id) { return TextResourceLoader::LoadStringW(id); }

bool IsFile(const CKString& path) {
    const DWORD attributes = GetFileAttributesW(path.GetString());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

constexpr int kStartControls[] = {IDC_MAIN_START_TEXT, IDC_MAIN_START_DEFAULT, IDC_MAIN_START_OPEN,
                                  IDC_MAIN_START_NEW};

}  // namespace

void StartChoices::Attach(HWND window) {
    m_window = window;
    SetDlgItemTextW(window, IDC_MAIN_START_DEFAULT, Text(TextId::StartOpenDefaultBook).GetString());
    SetDlgItemTextW(window, IDC_MAIN_START_OPEN, Text(TextId::StartOpenBook).GetString());
    SetDlgItemTextW(window, IDC_MAIN_START_NEW, Text(TextId::StartNewBook).GetString());
}

void StartChoices::Update(bool bookOpen, bool canOpen, bool canCreate) {
    if (!m_window) return;
    m_defaultBook.Empty();
    CKString path;
    if (!bookOpen && DefaultBookPath(path, LoadLibraryW(L"userenv.dll")) && IsFile(path)) m_defaultBook = path;
    const bool offerDefault = !m_defaultBook.IsEmpty() && canOpen;
    SetDlgItemTextW(m_window, IDC_MAIN_START_TEXT,
                    Text(offerDefault ? TextId::StartNoBookWithDefault : TextId::StartNoBook).GetString());
    const bool shown[] = {!bookOpen, !bookOpen && offerDefault, !bookOpen && canOpen, !bookOpen && canCreate};
    HWND focus = GetFocus();
    bool focusHidden = false;
    for (size_t i = 0; i < std::size(kStartControls); ++i) {
        HWND control = GetDlgItem(m_window, kStartControls[i]);
        focusHidden = focusHidden || (control == focus && !shown[i]);
        ShowWindow(control, shown[i] ? SW_SHOW : SW_HIDE);
    }
    HWND list = GetDlgItem(m_window, IDC_MAIN_LIST);
    ShowWindow(list, bookOpen ? SW_SHOW : SW_HIDE);
    // The keyboard focus never stays on a control that went away.
    if (focusHidden || (focus == list && !bookOpen)) {
        HWND next = GetNextDlgTabItem(m_window, nullptr, FALSE);
        if (next) SendMessageW(m_window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
    }
}

StartChoices::Choice StartChoices::ChoiceOf(UINT controlId) {
    switch (controlId) {
        case IDC_MAIN_START_DEFAULT:
            return Choice::DefaultBook;
        case IDC_MAIN_START_OPEN:
            return Choice::OpenBook;
        case IDC_MAIN_START_NEW:
            return Choice::NewBook;
        default:
            return Choice::None;
    }
}

CKString StartChoices::LastBook() {
    RegistryKey key;
    if (!RegistryKey::OpenRegistryKey(key, HKEY_CURRENT_USER, MainWindowLayout::KeyPath(), KEY_READ))
        return CKString();
    const CKString path = key.GetStringValue(kLastBookValue, CKString());
    return IsFile(path) ? path : CKString();
}

bool StartChoices::RememberBook(const CKString& path) {
    RegistryKey key;
    if (!RegistryKey::CreateRegistryKey(key, HKEY_CURRENT_USER, MainWindowLayout::KeyPath(), KEY_READ | KEY_SET_VALUE)) return false;
    return key.SetStringValue(kLastBookValue, path);
}
