#include "CPhoneBookDlg.h"

#include <algorithm>
#include <string>

#include "AboutBox.h"
#include "ButtonTooltip.h"
#include "CPhonebookEntryDlg.h"
#include "CPhonebookGroupDlg.h"
#include "CImportExportDlg.h"
#include "GdiOwners.h"
#include "HelpLauncher.h"
#include "ModuleInstance.h"
#include "RegistryKey.h"
#include "Startup.h"
#include "TextResourceLoader.h"
#include "UniqueHandle.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

namespace {

// The image buttons: images, tooltip and window text. In the order their tooltips are made.
struct ImageButton {
    int id;
    UINT normalImage;
    UINT disabledImage;  // 0: none
    UINT text;
};
constexpr ImageButton kImageButtons[CPhoneBookDlg::kButtonCount] = {
    {IDC_MAIN_EDIT, IDB_EDIT, IDB_EDIT_DISABLED, TextId::OpenSelectedTooltip},
    {IDC_MAIN_NEW_ENTRY, IDB_NEW_ENTRY, IDB_NEW_ENTRY_DISABLED, TextId::NewEntry},
    {IDC_MAIN_NEW_GROUP, IDB_NEW_GROUP, IDB_NEW_GROUP_DISABLED, TextId::NewGroup},
    {IDC_MAIN_DELETE, IDB_DELETE, IDB_DELETE_DISABLED, TextId::DeleteTooltip},
    {IDC_HELP_BUTTON, IDB_HELP, 0, TextId::Help},
    {IDC_MAIN_FILE_COMMANDS, IDB_FILE_COMMANDS, IDB_FILE_COMMANDS_DISABLED, TextId::FileCommandsTooltip},
    {IDC_MAIN_ADD_TO_PERSONAL, IDB_ADD_TO_PERSONAL, IDB_ADD_TO_PERSONAL_DISABLED,
     TextId::AddToPersonalPhoneBook},
};

// The file menu of button 1409, in its order.
struct FileMenuItem {
    UINT command;
    UINT text;
};
constexpr FileMenuItem kFileMenu[] = {
    {ID_FILE_NEW, TextId::MenuNewBook},        {ID_FILE_OPEN, TextId::MenuOpenBook},
    {ID_FILE_SAVE_AS, TextId::MenuSaveBookAs}, {ID_FILE_IMPORT, TextId::MenuImport},
    {ID_FILE_EXPORT, TextId::MenuExport},
};

// Which edges each control follows when the window is sized; the others keep their distance
// from the top-left corner (the top-right one in the mirrored dialog, whose coordinates run
// from the right).
enum Follow : unsigned { kFollowLeftAndRight = 1, kFollowTopAndBottom = 2, kFollowRight = 4, kFollowBottom = 8 };
struct ControlFollows {
    int id;
    unsigned follow;
};
constexpr ControlFollows kControlFollows[] = {
    {IDC_MAIN_SEARCH_LABEL, 0},
    {IDC_MAIN_SEARCH, kFollowLeftAndRight},
    {IDC_MAIN_FILE_COMMANDS, kFollowRight},
    {IDC_MAIN_LIST, kFollowLeftAndRight | kFollowTopAndBottom},
    {IDC_HELP_BUTTON, kFollowBottom},
    {IDC_MAIN_NEW_ENTRY, kFollowBottom},
    {IDC_MAIN_NEW_GROUP, kFollowBottom},
    {IDC_MAIN_EDIT, kFollowBottom},
    {IDC_MAIN_DELETE, kFollowBottom},
    {IDC_MAIN_ADD_TO_PERSONAL, kFollowBottom},
    {IDC_MAIN_CLOSE, kFollowRight | kFollowBottom},
};

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

constexpr int kSearchLimit = 100;
// The window's size, which holds the controls with the usual dialog font: the template's width
// and its controls down to the row of buttons with a margin below, in dialog units.
constexpr int kWindowWidth = 364;
constexpr int kWindowHeight = 268;
constexpr int kControlsWidthUnits = 238;
constexpr int kControlsHeightUnits = 150;
constexpr wchar_t kHelpTopic[] = L"wi_fax_phonebook";
constexpr wchar_t kSizeKeyBase[] = L"Software\\Korvia\\";

struct MenuTraits {
    static HMENU Empty() { return nullptr; }
    static void Close(HMENU menu) { ::DestroyMenu(menu); }
};
using UniqueMenu = UniqueResource<HMENU, MenuTraits>;

CKString Text(UINT id) { return TextResourceLoader::LoadStringW(id); }

CKString WindowTextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int read = GetWindowTextW(window, text.data(), length + 1);
    text.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return CKString(text);
}

// The full form of a path, for telling whether two paths name the same file.
std::wstring FullPath(const CKString& path) {
    const DWORD size = GetFullPathNameW(path.GetString(), 0, nullptr, nullptr);
    if (size == 0) return path.Std();
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.GetString(), size, full.data(), nullptr);
    full.resize(length < size ? length : 0);
    return full.empty() ? path.Std() : full;
}

bool SamePath(const CKString& a, const CKString& b) {
    const std::wstring first = FullPath(a);
    const std::wstring second = FullPath(b);
    return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

// One REG_DWORD under HKEY_CURRENT_USER; the key is made when it does not exist. Failures are
// ignored: the size is a convenience for whoever reads it.
void WriteUserDword(const CKString& keyPath, const wchar_t* name, DWORD value) {
    UniqueRegKey key;
    LONG result =
        RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.GetString(), 0, KEY_READ | KEY_SET_VALUE, key.put());
    if (result == ERROR_FILE_NOT_FOUND)
        result = RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    if (result != ERROR_SUCCESS || !key) return;
    RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// A REG_DWORD under HKEY_CURRENT_USER; 0 when it is not there.
LONG ReadUserLong(const CKString& keyPath, const wchar_t* name) {
    RegistryKey key;
    if (!RegistryKey::OpenRegistryKey(key, HKEY_CURRENT_USER, keyPath, KEY_READ)) return 0;
    return key.GetLongValue(name, 0);
}

CKString SizeKeyPath() { return CKString(kSizeKeyBase) + WindowClassName(); }

// A control's rectangle in the dialog's client coordinates (mirrored ones in a mirrored dialog).
RECT ClientRectOf(HWND dialog, HWND control) {
    RECT rect = {};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    if (rect.left > rect.right) std::swap(rect.left, rect.right);
    return rect;
}

LONG Scaled(LONG value, int to, int from) { return MulDiv(value, to, from); }

}  // namespace

CPhoneBookDlg::CPhoneBookDlg() {
    // Until WM_INITDIALOG binds the object, the dialog answers every message as handled.
    SetAnswerBeforeInit(TRUE);
    m_state.rightToLeft = TextResourceLoader::IsRightToLeftLanguage();
    m_icon = LoadIconW(GetModuleInstance(), MAKEINTRESOURCEW(IDI_KPBOOK));
    m_smallIcon = static_cast<HICON>(LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(IDI_KPBOOK), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                LR_SHARED));
    if (!m_smallIcon) m_smallIcon = m_icon;
}

CPhoneBookDlg::~CPhoneBookDlg() {
    // The window goes first, and with it the model and the list it uses.
    if (HWND window = Window()) DestroyWindow(window);
    ReleaseBook();
}

HWND CPhoneBookDlg::Create(HWND owner) {
    return CreateModeless(owner, m_state.rightToLeft ? IDD_MAIN_RTL : IDD_MAIN);
}

// ---------------------------------------------------------------------------------------------
// Messages

INT_PTR CPhoneBookDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return TRUE;  // the dialog manager gives the focus to the search box
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header && header->idFrom == IDC_MAIN_LIST && m_mainList) {
                OnListNotify(header);
                // Emptying the list need not tell of every row it removes.
                if (header->code == LVN_DELETEALLITEMS) return SetMessageResult(TRUE);
            }
            return FALSE;
        }
        case WM_SETCURSOR:
            // The mouse is over the window or one of its controls (a control hands this message
            // to its parent first): the tooltips are made now, before its first move over a
            // button reaches that button.
            MakeTooltips();
            return FALSE;
        case WM_DRAWITEM:
            return OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) ? TRUE : FALSE;
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return SetMessageResult(0);
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == IDM_ABOUT) AboutCommand();
            return FALSE;  // every system command also gets the default processing
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) LayOutControls();
            return FALSE;
        case WM_GETMINMAXINFO:
            if (m_minSize.cx > 0) {
                auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
                limits->ptMinTrackSize = {m_minSize.cx, m_minSize.cy};
            }
            return SetMessageResult(0);
        case WM_DPICHANGED:
            OnDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return SetMessageResult(0);
        case WM_CLOSE:
            OnClose();
            return TRUE;
        case WM_DESTROY:
            ReleaseBook();
            return FALSE;
        default:
            return FALSE;
    }
}

void CPhoneBookDlg::OnInitDialog() {
    HWND window = Window();
    m_editButton = GetDlgItem(window, IDC_MAIN_EDIT);
    m_deleteButton = GetDlgItem(window, IDC_MAIN_DELETE);
    m_personalButton = GetDlgItem(window, IDC_MAIN_ADD_TO_PERSONAL);
    SendDlgItemMessageW(window, IDC_MAIN_SEARCH, EM_LIMITTEXT, kSearchLimit, 0);
    SetUpButtons();

    const CKString about = Text(TextId::AboutMenuItem);
    if (!about.IsEmpty()) {
        HMENU systemMenu = GetSystemMenu(window, FALSE);
        AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(systemMenu, MF_STRING, IDM_ABOUT, about.GetString());
    }

    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
    const SIZE size = WindowSize();
    SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    {
        WindowDc dc(window);
        if (dc) m_dpi = GetDeviceCaps(dc.get(), LOGPIXELSX);
    }
    RecordLayout();

    m_mainList = std::make_unique<ListViewUIControl>(static_cast<uint16_t>(IDC_MAIN_LIST));
    m_mainList->Attach(window);
    m_mainList->AddObserver(this);
    m_model = std::make_unique<CPhonebook>(window);
    m_model->AttachMainList(m_mainList.get());
    RestoreWindowSize();
    FitListColumns();
    m_files = std::make_unique<BookFileCommands>(window, *m_model, m_state, [this] { AfterFileCommand(); });

    // The buttons' tooltips are made when the mouse first comes over the window (MakeTooltips).
    m_tooltipsMade = false;

    m_closeCaption = Text(TextId::CloseButton);
    SetDlgItemTextW(window, IDC_MAIN_CLOSE, m_closeCaption.GetString());
    // Names for screen readers: the label in front of the search box, the list's own text.
    SetDlgItemTextW(window, IDC_MAIN_SEARCH_LABEL, Text(TextId::SearchLabel).GetString());
    SetDlgItemTextW(window, IDC_MAIN_LIST, Text(TextId::MainListName).GetString());

    if (!m_state.bookPath.IsEmpty()) {
        m_state.bookKind = 1;
        const CKString path = m_state.bookPath;
        m_state.bookPath.Empty();
        if (m_files->OpenBookFile(path)) {
            // The fill put the rows in name order: only the name column's next click is noted.
            m_model->NoteSortedByColumn(0);
            if (ListViewUIControl* list = m_model->CurrentList()) list->ClearSelection();
        }
    } else {
        // The search box's first text and the image buttons' texts; opening a book sets them
        // when it ends, as every file command does.
        SetControlTexts();
        m_state.bookKind = 0;
        EnableWindow(GetDlgItem(window, IDC_MAIN_NEW_ENTRY), FALSE);
        EnableWindow(GetDlgItem(window, IDC_MAIN_NEW_GROUP), FALSE);
    }
    SetTitle();
}

// The first size: 364 by 268 pixels, or larger where the dialog's units come out larger (a
// screen of more than 100 %, another font standing in for "MS Shell Dlg"): it always holds every
// control, and the window is never made smaller than this.
SIZE CPhoneBookDlg::WindowSize() const {
    HWND window = Window();
    RECT controls = {0, 0, kControlsWidthUnits, kControlsHeightUnits};
    MapDialogRect(window, &controls);
    AdjustWindowRectEx(&controls, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    const LONG width = controls.right - controls.left;
    const LONG height = controls.bottom - controls.top;
    return {width > kWindowWidth ? width : kWindowWidth, height > kWindowHeight ? height : kWindowHeight};
}

void CPhoneBookDlg::RecordLayout() {
    HWND window = Window();
    RECT frame = {}, client = {};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    m_minSize = {frame.right - frame.left, frame.bottom - frame.top};
    m_placements.clear();
    for (const ControlFollows& control : kControlFollows) {
        HWND item = GetDlgItem(window, control.id);
        if (!item) continue;
        const RECT r = ClientRectOf(window, item);
        m_placements.push_back({control.id,
                                {r.left, r.top, client.right - r.right, client.bottom - r.bottom},
                                {r.right - r.left, r.bottom - r.top}});
    }
}

// Each control keeps its distance from the edges it follows; a control that follows both
// edges of a direction stretches between them.
void CPhoneBookDlg::LayOutControls() {
    HWND window = Window();
    RECT client = {};
    if (m_placements.empty() || !GetClientRect(window, &client)) return;
    HDWP positions = BeginDeferWindowPos(static_cast<int>(m_placements.size()));
    for (const Placement& placement : m_placements) {
        HWND item = GetDlgItem(window, placement.id);
        if (!item) continue;
        unsigned follow = 0;
        for (const ControlFollows& control : kControlFollows)
            if (control.id == placement.id) follow = control.follow;
        const RECT& m = placement.margins;
        LONG x = m.left, width = placement.size.cx;
        if (follow & kFollowLeftAndRight) width = std::max(1L, client.right - m.right - m.left);
        else if (follow & kFollowRight) x = client.right - m.right - width;
        LONG y = m.top, height = placement.size.cy;
        if (follow & kFollowTopAndBottom) height = std::max(1L, client.bottom - m.bottom - m.top);
        else if (follow & kFollowBottom) y = client.bottom - m.bottom - height;
        if (positions)
            positions = DeferWindowPos(positions, item, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (positions) EndDeferWindowPos(positions);
    InvalidateRect(window, nullptr, TRUE);
    FitListColumns();
}

// The size written at the last close, never smaller than the first size and never larger than
// the work area of the window's screen.
void CPhoneBookDlg::RestoreWindowSize() {
    HWND window = Window();
    const CKString keyPath = SizeKeyPath();
    const LONG savedWidth = ReadUserLong(keyPath, L"InitSize_X");
    const LONG savedHeight = ReadUserLong(keyPath, L"InitSize_Y");
    if (savedWidth <= 0 || savedHeight <= 0) return;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& work = monitor.rcWork;
    const LONG width = std::max(m_minSize.cx, std::min(savedWidth, work.right - work.left));
    const LONG height = std::max(m_minSize.cy, std::min(savedHeight, work.bottom - work.top));
    RECT frame = {};
    GetWindowRect(window, &frame);
    // Moved back onto the work area where the larger window would leave it.
    const LONG x = std::max(work.left, std::min(frame.left, work.right - width));
    const LONG y = std::max(work.top, std::min(frame.top, work.bottom - height));
    SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Another screen scale: the window takes the rectangle the system suggests, the distances and
// the first size scale with the screen, and the image buttons draw their pictures anew for
// their new size.
void CPhoneBookDlg::OnDpiChanged(int dpi, const RECT& suggested) {
    if (dpi <= 0 || m_dpi <= 0) return;
    for (Placement& placement : m_placements) {
        RECT& m = placement.margins;
        m = {Scaled(m.left, dpi, m_dpi), Scaled(m.top, dpi, m_dpi), Scaled(m.right, dpi, m_dpi),
             Scaled(m.bottom, dpi, m_dpi)};
        placement.size = {Scaled(placement.size.cx, dpi, m_dpi), Scaled(placement.size.cy, dpi, m_dpi)};
    }
    m_minSize = {Scaled(m_minSize.cx, dpi, m_dpi), Scaled(m_minSize.cy, dpi, m_dpi)};
    m_dpi = dpi;
    SetWindowPos(Window(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    LayOutControls();
    for (BitmapButton& button : m_buttons) button.Rescale();
}

void CPhoneBookDlg::FitListColumns() {
    if (m_mainList) m_mainList->FitColumnsToWidth();
}

// Each image button's tooltip, in the order of the table. They are made on the way of the mouse
// to a button rather than with the window: a tooltip is a window of its own, and only a pointing
// user ever sees one.
void CPhoneBookDlg::MakeTooltips() {
    HWND window = Window();
    if (m_tooltipsMade || !window) return;
    m_tooltipsMade = true;
    for (const ImageButton& button : kImageButtons) AddButtonTooltip(window, button.id, Text(button.text));
}

void CPhoneBookDlg::SetUpButtons() {
    HWND window = Window();
    for (int i = 0; i < kButtonCount; ++i) {
        m_buttons[i].SetImages(kImageButtons[i].normalImage, kImageButtons[i].disabledImage);
        m_buttons[i].Attach(window, GetDlgItem(window, kImageButtons[i].id));
    }
}

// The search box's starting text and the window texts of the image buttons. Setting the search
// box's text here never starts a search.
void CPhoneBookDlg::SetControlTexts() {
    HWND window = Window();
    m_searchReady = false;
    SetDlgItemTextW(window, IDC_MAIN_SEARCH, Text(TextId::SearchBoxStartText).GetString());
    for (const ImageButton& button : kImageButtons)
        SetDlgItemTextW(window, button.id, Text(button.text).GetString());
    m_searchReady = true;
}

void CPhoneBookDlg::SetTitle() {
    SetWindowTextW(Window(),
                   Text(IsBookReadOnly() ? TextId::MainTitleReadOnly : TextId::MainTitle).GetString());
}

// A file command has opened, made or copied a book (or was cancelled). The search box starts
// again from its first text; a filter still applied from the text it showed before goes too, so
// the list shows what the box says.
void CPhoneBookDlg::AfterFileCommand() {
    if (!Window()) return;
    SetControlTexts();
    if (m_model && !m_model->SearchText().IsBlank()) {
        m_model->SetSearchText(WindowTextOf(GetDlgItem(Window(), IDC_MAIN_SEARCH)));
        m_model->Reload(true);
    }
    SetTitle();
    FitListColumns();
    // Button 1410 is drawn only while the book is read-only.
    ShowPersonalBookButton();
    if (m_personalButton) InvalidateRect(m_personalButton, nullptr, TRUE);
}

// ---------------------------------------------------------------------------------------------
// Commands

void CPhoneBookDlg::OnCommand(UINT id, UINT code, HWND control) {
    if (!control) {
        // Enter on a row of the list opens it; elsewhere Enter and Esc do nothing (the dialog
        // has no OK or Cancel button).
        if (id == IDOK) {
            if (m_mainList && GetFocus() == m_mainList->Window() && IsCommandAvailable(ID_EDIT_SELECTED))
                RunCommand(ID_EDIT_SELECTED);
            return;
        }
        // Accelerator keys (and commands sent without a control) act only while available.
        if (IsCommandAvailable(id)) RunCommand(id);
        return;
    }
    if (id == IDC_MAIN_SEARCH) {
        if (code == EN_CHANGE) SearchChanged();
        return;
    }
    if (code != BN_CLICKED || !IsWindowEnabled(control)) return;
    switch (id) {
        case IDC_MAIN_EDIT:
            OpenItemDialog(ItemDialog::SelectedRow);
            break;
        case IDC_MAIN_DELETE:
            DeleteCommand();
            break;
        case IDC_MAIN_NEW_ENTRY:
            OpenItemDialog(ItemDialog::NewEntry);
            break;
        case IDC_MAIN_NEW_GROUP:
            OpenItemDialog(ItemDialog::NewGroup);
            break;
        case IDC_HELP_BUTTON:
            HelpCommand();
            break;
        case IDC_MAIN_FILE_COMMANDS:
            ShowFileMenu();
            break;
        case IDC_MAIN_ADD_TO_PERSONAL:
            AddToPersonalBookCommand();
            break;
        case IDC_MAIN_CLOSE:
            SendMessageW(Window(), WM_CLOSE, 0, 0);
            return;
        default:
            return;
    }
    // What a command changed (rows deleted, another book) may change what the buttons offer,
    // and a list filled anew has its columns back at their first widths.
    UpdateSelectionButtons();
    FitListColumns();
}

bool CPhoneBookDlg::IsCommandAvailable(UINT command) const {
    if (!m_model || !m_files) return false;
    switch (command) {
        case ID_FILE_NEW:
            return m_files->CanCreate();
        case ID_FILE_OPEN:
            return m_files->CanOpen();
        case ID_FILE_SAVE_AS:
            return m_files->CanSaveAs();
        case ID_FILE_IMPORT:
            return m_state.editable && IsBookOpen();
        case ID_FILE_EXPORT:
            return IsBookOpen() && m_mainList && m_mainList->ItemCount() >= 1;
        case ID_EDIT_SELECTED:
            return SelectedCount() == 1;
        case ID_DELETE_SELECTED:
            return SelectedCount() >= 1 && m_state.editable;
        case ID_NEW_ENTRY:
        case ID_NEW_GROUP:
            return m_state.editable && IsBookOpen();
        case ID_HELP_TOPIC:
            return HelpAvailable();
        case ID_FILE_MENU:
            return true;
        default:
            return false;
    }
}

void CPhoneBookDlg::RunCommand(UINT command) {
    switch (command) {
        case ID_FILE_NEW:
            m_files->NewBookCommand();
            break;
        case ID_FILE_OPEN:
            m_files->OpenBookCommand();
            break;
        case ID_FILE_SAVE_AS:
            m_files->SaveBookAsCommand();
            break;
        case ID_FILE_IMPORT:
            ImportCommand();
            break;
        case ID_FILE_EXPORT:
            ExportCommand();
            break;
        case ID_EDIT_SELECTED:
            OpenItemDialog(ItemDialog::SelectedRow);
            break;
        case ID_DELETE_SELECTED:
            DeleteCommand();
            break;
        case ID_NEW_ENTRY:
            OpenItemDialog(ItemDialog::NewEntry);
            break;
        case ID_NEW_GROUP:
            OpenItemDialog(ItemDialog::NewGroup);
            break;
        case ID_HELP_TOPIC:
            HelpCommand();
            break;
        case ID_FILE_MENU:
            ShowFileMenu();
            return;
        default:
            return;
    }
    UpdateSelectionButtons();
    FitListColumns();
}

void CPhoneBookDlg::SearchChanged() {
    if (!m_searchReady || !m_model) return;
    m_model->SetSearchText(WindowTextOf(GetDlgItem(Window(), IDC_MAIN_SEARCH)));
    m_model->Reload(true);
    // A search that finds nothing leaves no row to tell of the selection it took away.
    UpdateSelectionButtons();
}

void CPhoneBookDlg::ShowFileMenu() {
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    for (const FileMenuItem& item : kFileMenu) {
        const UINT state = IsCommandAvailable(item.command) ? MF_ENABLED : MF_GRAYED;
        AppendMenuW(menu.get(), MF_STRING | state, item.command, Text(item.text).GetString());
    }
    RECT button = {};
    GetWindowRect(GetDlgItem(Window(), IDC_MAIN_FILE_COMMANDS), &button);
    const UINT chosen =
        static_cast<UINT>(TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD,
                                         button.left, button.bottom, 0, Window(), nullptr));
    menu.reset();
    if (chosen != 0 && IsCommandAvailable(chosen)) RunCommand(chosen);
}

bool CPhoneBookDlg::CanChangeBook() const { return IsBookOpen() && m_state.editable && !IsBookReadOnly(); }

void CPhoneBookDlg::OpenItemDialog(ItemDialog which) {
    if (!m_model || !IsBookOpen()) return;
    const bool viewOnly = !CanChangeBook();
    switch (which) {
        case ItemDialog::SelectedRow:
            OpenSelectedRow(viewOnly);
            break;
        case ItemDialog::NewEntry:
            if (!viewOnly) NewEntryCommand();
            break;
        case ItemDialog::NewGroup:
            if (!viewOnly) NewGroupCommand();
            break;
    }
}

// The entry dialog (for an entry) or the group dialog (for a group), in view mode when the book
// may not be changed; a group row whose item data is 255 is never opened.
void CPhoneBookDlg::OpenSelectedRow(bool viewOnly) {
    if (!m_model || SelectedCount() != 1) return;
    const int index = m_model->SelectedIndex();
    if (m_model->IsEntryItem(index)) {
        auto entry = std::make_unique<CPhonebookEntryDlg>(*m_model);
        entry->SetReadOnly(viewOnly);
        entry->SetMainDialog(this);
        entry->Run(Window());
    } else {
        ListViewUIControl* list = m_model->CurrentList();
        const LPARAM data = list ? list->GetItemData(index) : ListViewUIControl::kNoItemData;
        if ((data & 0xFFFF) == 255) return;
        auto group = std::make_unique<CPhonebookGroupDlg>(static_cast<uint16_t>(data));
        group->SetViewOnly(viewOnly);
        if (group->Prepare(*m_model, false)) group->Run(Window());
        m_model->SetCurrentList(1);
    }
    m_model->Reload(true);
    m_model->SetCurrentList(1);
}

void CPhoneBookDlg::DeleteCommand() {
    if (!m_model || SelectedCount() < 1 || !m_state.editable) return;
    m_model->DeleteSelected();
}

// A full book refuses the new entry with the storage binding's message.
void CPhoneBookDlg::NewEntryCommand() {
    if (!m_model) return;
    if (m_model->DB().CheckCapacity(m_model->ItemCount(), true)) return;
    auto entry = std::make_unique<CPhonebookEntryDlg>(*m_model);
    entry->SetAddMode(true);
    entry->SetMainDialog(this);
    entry->Run(Window());
    m_model->AttachMainList(m_mainList.get());
    m_model->Reload(true);
}

// As a new entry: a full book is refused before the group dialog opens.
void CPhoneBookDlg::NewGroupCommand() {
    if (!m_model) return;
    if (m_model->DB().CheckCapacity(m_model->ItemCount(), true)) return;
    auto group = std::make_unique<CPhonebookGroupDlg>(uint16_t(0));
    if (group->Prepare(*m_model, true)) group->Run(Window());
    m_model->AttachMainList(m_mainList.get());
    m_model->Reload(true);
}

// A full book refuses an import before the import dialog opens. The list is read again after
// the dialog, whatever it ended with: an import refused part way has added entries already.
void CPhoneBookDlg::ImportCommand() {
    if (!m_model) return;
    const int capacity = m_model->DB().Capacity();
    if (m_model->ItemCount() == capacity) {
        const CKString message = FormatText<TextId::PhoneBookFullMessage>(static_cast<unsigned>(capacity));
        const CKString caption = Text(TextId::PhoneBookFullCaption);
        MessageBoxW(Window(), message.GetString(), caption.GetString(),
                    MB_OK | MB_ICONWARNING | (m_state.rightToLeft ? MB_RTLREADING : 0));
        return;
    }
    {
        CImportExportDlg import(CImportExportDlg::kImport, *m_model, m_model->DB().UseWide(), capacity);
        import.SetPicture(IDB_IMPORT_PICTURE);
        import.Run(Window());
    }
    m_model->AttachMainList(m_mainList.get());
    m_model->Reload(true);
}

// Exports the entries the main list shows.
void CPhoneBookDlg::ExportCommand() {
    if (!m_model) return;
    {
        CImportExportDlg exportDialog(CImportExportDlg::kExport, *m_model, m_model->DB().UseWide(),
                                      m_model->DB().Capacity());
        exportDialog.SetPicture(IDB_EXPORT_PICTURE);
        exportDialog.Run(Window());
    }
    m_model->AttachMainList(m_mainList.get());
    m_model->Reload(true);
}

void CPhoneBookDlg::AddToPersonalBookCommand() {
    if (!m_model || !CanAddToPersonalBook()) return;
    m_model->CopySelectedTo(m_state.bookPath, m_state.personalBookPath);
}

void CPhoneBookDlg::HelpCommand() { OpenHelpTopic(kHelpTopic); }

void CPhoneBookDlg::AboutCommand() {
    AboutBox about;
    about.Run(Window(), m_state.rightToLeft);
}

// ---------------------------------------------------------------------------------------------
// The list, the buttons, drops

void CPhoneBookDlg::OnListNotify(const NMHDR* header) {
    // Delete on the list deletes the selected rows, as the delete command does (and only when it
    // may); it runs after the notification, not inside it.
    if (header->code == LVN_KEYDOWN && reinterpret_cast<const NMLVKEYDOWN*>(header)->wVKey == VK_DELETE)
        PostMessageW(Window(), WM_COMMAND, MAKEWPARAM(ID_DELETE_SELECTED, 1), 0);
    if (MayChangeButtons(header->code)) {
        UpdateSelectionButtons();
        ShowPersonalBookButton();
    }
    m_mainList->HandleNotify(WM_NOTIFY, header);
}

// A list being filled tells of every row it takes, and one being emptied row by row of every
// row it lets go; neither changes the selection the buttons follow (a row goes in unselected,
// one going out is told of while it is still there, and whoever deletes rows sets the buttons
// afterwards), nor does a change that is only about to happen. Every other notification
// brings the buttons up to date.
bool CPhoneBookDlg::MayChangeButtons(UINT code) {
    return code != LVN_INSERTITEM && code != LVN_DELETEITEM && code != LVN_ITEMCHANGING;
}

// A writable book has no use for the personal-book button: it is hidden, and shown again when a
// read-only book is opened later in the same run.
void CPhoneBookDlg::ShowPersonalBookButton() {
    if (!m_personalButton) return;
    const bool show = !IsBookWritable();
    const bool shown = (GetWindowLongPtrW(m_personalButton, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown != show) ShowWindow(m_personalButton, show ? SW_SHOW : SW_HIDE);
}

// Called for the list's notifications: the buttons' handles are kept, and only a change of
// state goes to the window system.
void CPhoneBookDlg::UpdateSelectionButtons() {
    if (!Window() || !m_mainList) return;
    const int selected = SelectedCount();
    auto enable = [](HWND button, bool on) {
        if (button && (IsWindowEnabled(button) != FALSE) != on) EnableWindow(button, on ? TRUE : FALSE);
    };
    enable(m_editButton, selected == 1 && m_state.editable);
    enable(m_deleteButton, selected >= 1 && m_state.editable);
    enable(m_personalButton, selected >= 1 && CanAddToPersonalBook());
}

void CPhoneBookDlg::Notify(int subjectId) {
    if (!m_mainList || !m_model || subjectId != m_mainList->SubjectId()) return;
    if (m_mainList->WasActivated() && m_mainList->SelectedCount() > 0)
        OpenItemDialog(ItemDialog::SelectedRow);
    else if (m_mainList->ColumnClicked())
        m_model->SortByColumn(m_mainList->ClickedColumn());
}

bool CPhoneBookDlg::OnDrawItem(const DRAWITEMSTRUCT& item) {
    BitmapButton* button = ButtonFor(item.CtlID);
    if (!button) return false;
    if (item.CtlID == IDC_MAIN_ADD_TO_PERSONAL && !IsBookReadOnly()) return true;
    button->Draw(item);
    return true;
}

BitmapButton* CPhoneBookDlg::ButtonFor(UINT controlId) {
    for (int i = 0; i < kButtonCount; ++i)
        if (static_cast<UINT>(kImageButtons[i].id) == controlId) return &m_buttons[i];
    return nullptr;
}

// One dropped file is opened like the Open command; nothing is opened while opening books is
// not offered (-t).
void CPhoneBookDlg::OnDropFiles(HDROP drop) {
    if (m_files && m_files->CanOpen() && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        std::wstring name(static_cast<size_t>(length) + 1, L'\0');
        const UINT read = DragQueryFileW(drop, 0, name.data(), length + 1);
        name.resize(read <= length ? read : 0);
        if (!name.empty()) {
            m_files->OpenBookFile(CKString(name));
            UpdateSelectionButtons();
        }
    }
    DragFinish(drop);
}

// ---------------------------------------------------------------------------------------------
// Close

// Closing asks nothing and saves nothing: the engine has stored every change when it was made.
// The window is destroyed here, before the model and the list it uses, so no message still
// queued for it (an accelerator, a change of the search box) can reach them afterwards.
void CPhoneBookDlg::OnClose() {
    HWND window = Window();
    WriteWindowSize();
    if (HWND owner = GetWindow(window, GW_OWNER)) PostMessageW(owner, WM_CLOSE, 0, 0);
    DestroyWindow(window);
}

void CPhoneBookDlg::WriteWindowSize() {
    RECT frame = {};
    if (!GetWindowRect(Window(), &frame)) return;
    const CKString keyPath = SizeKeyPath();
    WriteUserDword(keyPath, L"InitSize_X", static_cast<DWORD>(frame.right - frame.left));
    WriteUserDword(keyPath, L"InitSize_Y", static_cast<DWORD>(frame.bottom - frame.top));
}

// The file commands, the main list and then the model go with the window.
void CPhoneBookDlg::ReleaseBook() {
    m_searchReady = false;
    m_editButton = m_deleteButton = m_personalButton = nullptr;
    m_files.reset();
    m_mainList.reset();
    m_model.reset();
}

// ---------------------------------------------------------------------------------------------
// Values the rules read

int CPhoneBookDlg::SelectedCount() const { return m_mainList ? m_mainList->SelectedCount() : 0; }

bool CPhoneBookDlg::IsBookOpen() const { return m_model && m_model->IsOpen(); }

bool CPhoneBookDlg::IsBookReadOnly() const { return IsBookOpen() && m_model->DB().IsReadOnly(); }

bool CPhoneBookDlg::IsBookWritable() const { return IsBookOpen() && !m_model->DB().IsReadOnly(); }

bool CPhoneBookDlg::CanAddToPersonalBook() const {
    return !m_state.personalBookPath.IsBlank() && !m_state.bookPath.IsEmpty() &&
           !SamePath(m_state.personalBookPath, m_state.bookPath);
}
