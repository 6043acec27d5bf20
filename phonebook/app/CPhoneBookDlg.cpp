#include "CPhoneBookDlg.h"

#include <string>

#include "ButtonTooltip.h"
#include "ModuleInstance.h"
#include "TextResourceLoader.h"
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

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

constexpr int kSearchLimit = 100;

CKString Text(UINT id) { return TextResourceLoader::LoadStringW(id); }

CKString WindowTextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int read = GetWindowTextW(window, text.data(), length + 1);
    text.resize(read > 0 ? static_cast<size_t>(read) : 0);
    return CKString(text);
}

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

OpenBookState CPhoneBookDlg::OpenBook() const {
    return m_commands ? m_commands->OpenBook() : OpenBookState{m_state.bookKind, false};
}

bool CPhoneBookDlg::IsCommandAvailable(UINT command) const {
    return m_commands && m_commands->IsAvailable(command);
}

void CPhoneBookDlg::OpenItemDialog(ItemDialog which) {
    if (m_commands) m_commands->OpenItemDialog(which);
}

bool CPhoneBookDlg::CanChangeBook() const { return m_commands && m_commands->CanChangeBook(); }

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
            if ((wParam & 0xFFF0) == IDM_ABOUT && m_commands) m_commands->About();
            return FALSE;  // every system command also gets the default processing
        case WM_SIZE:
            m_layout.OnSize(wParam);
            return FALSE;
        case WM_GETMINMAXINFO:
            m_layout.OnGetMinMaxInfo(*reinterpret_cast<MINMAXINFO*>(lParam));
            return SetMessageResult(0);
        case WM_DPICHANGED:
            // Handled here, so the dialog manager leaves the controls to the layout.
            m_layout.OnDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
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
    m_start.Attach(window);
    m_layout.Initialize(window);
    m_layout.SetButtons(m_buttons, kButtonCount);

    m_mainList = std::make_unique<ListViewUIControl>(static_cast<uint16_t>(IDC_MAIN_LIST));
    m_mainList->Attach(window);
    m_mainList->AddObserver(this);
    m_model = std::make_unique<CPhonebook>(window);
    m_model->AttachMainList(m_mainList.get());
    m_layout.SetList(m_mainList.get());
    m_layout.RestorePlacement();
    m_layout.FitListColumns();
    m_files = std::make_unique<BookFileCommands>(window, *m_model, m_state, [this] { AfterFileCommand(); });
    m_commands = std::make_unique<MainDialogCommands>(window, *m_model, *m_mainList, m_state, *m_files);

    // The buttons' tooltips are made when the mouse first comes over the window (MakeTooltips).
    m_tooltipsMade = false;

    m_closeCaption = Text(TextId::CloseButton);
    SetDlgItemTextW(window, IDC_MAIN_CLOSE, m_closeCaption.GetString());
    // Names for screen readers: the label in front of the search box, the list's own text.
    SetDlgItemTextW(window, IDC_MAIN_SEARCH_LABEL, Text(TextId::SearchLabel).GetString());
    SetDlgItemTextW(window, IDC_MAIN_LIST, Text(TextId::MainListName).GetString());

    if (!m_state.bookPath.IsEmpty()) {
        m_state.bookKind = OpenBookState::kLocalBook;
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
        m_state.bookKind = OpenBookState::kNoBook;
        EnableWindow(GetDlgItem(window, IDC_MAIN_NEW_ENTRY), FALSE);
        EnableWindow(GetDlgItem(window, IDC_MAIN_NEW_GROUP), FALSE);
    }
    SetTitle();
    UpdateStartChoices();
}

void CPhoneBookDlg::UpdateStartChoices() {
    m_start.Update(!m_state.bookPath.IsEmpty(), IsCommandAvailable(ID_FILE_OPEN), IsCommandAvailable(ID_FILE_NEW));
}

void CPhoneBookDlg::OnStartChoice(StartChoices::Choice choice) {
    switch (choice) {
        case StartChoices::Choice::DefaultBook:
            if (m_files && !m_start.DefaultBook().IsEmpty()) m_files->OpenBookFile(m_start.DefaultBook());
            break;
        case StartChoices::Choice::OpenBook:
            RunCommand(ID_FILE_OPEN);
            break;
        case StartChoices::Choice::NewBook:
            RunCommand(ID_FILE_NEW);
            break;
        default:
            break;
    }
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
    m_layout.FitListColumns();
    // Button 1410 is drawn only while the book is read-only.
    ShowPersonalBookButton();
    if (m_personalButton) InvalidateRect(m_personalButton, nullptr, TRUE);
    UpdateStartChoices();
    // The next start without a book path opens this book again. A shared book is the driver's to
    // name, not the user's own.
    if (m_rememberBooks && m_state.bookKind == OpenBookState::kLocalBook && !m_state.bookPath.IsEmpty() &&
        StartChoices::LastBook().Compare(m_state.bookPath) != 0)
        StartChoices::RememberBook(m_state.bookPath);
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
    if (code == BN_CLICKED && IsWindowEnabled(control)) OnButton(id);
}

void CPhoneBookDlg::OnButton(UINT id) {
    if (id == IDC_MAIN_CLOSE) {
        SendMessageW(Window(), WM_CLOSE, 0, 0);
        return;
    }
    if (const StartChoices::Choice choice = StartChoices::ChoiceOf(id); choice != StartChoices::Choice::None) {
        OnStartChoice(choice);
        return;
    }
    if (!m_commands) return;
    switch (id) {
        case IDC_MAIN_EDIT:
            m_commands->OpenItemDialog(ItemDialog::SelectedRow);
            break;
        case IDC_MAIN_DELETE:
            m_commands->Delete();
            break;
        case IDC_MAIN_NEW_ENTRY:
            m_commands->OpenItemDialog(ItemDialog::NewEntry);
            break;
        case IDC_MAIN_NEW_GROUP:
            m_commands->OpenItemDialog(ItemDialog::NewGroup);
            break;
        case IDC_HELP_BUTTON:
            m_commands->Help();
            break;
        case IDC_MAIN_FILE_COMMANDS:
            m_commands->ShowFileMenu(GetDlgItem(Window(), IDC_MAIN_FILE_COMMANDS));
            break;
        case IDC_MAIN_ADD_TO_PERSONAL:
            m_commands->AddToPersonalBook();
            break;
        default:
            return;
    }
    AfterCommand();
}

void CPhoneBookDlg::RunCommand(UINT command) {
    if (!m_commands) return;
    m_commands->Run(command);
    if (command != ID_FILE_MENU) AfterCommand();
}

// What a command changed (rows deleted, another book) may change what the buttons offer, and a
// list filled anew has its columns back at their first widths.
void CPhoneBookDlg::AfterCommand() {
    UpdateSelectionButtons();
    m_layout.FitListColumns();
}

void CPhoneBookDlg::SearchChanged() {
    if (!m_searchReady || !m_model) return;
    m_model->SetSearchText(WindowTextOf(GetDlgItem(Window(), IDC_MAIN_SEARCH)));
    m_model->Reload(true);
    // A search that finds nothing leaves no row to tell of the selection it took away.
    UpdateSelectionButtons();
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
    if (!m_personalButton || !m_commands) return;
    const bool show = !m_commands->IsBookWritable();
    const bool shown = (GetWindowLongPtrW(m_personalButton, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown != show) ShowWindow(m_personalButton, show ? SW_SHOW : SW_HIDE);
}

// Called for the list's notifications: the buttons' handles are kept, and only a change of
// state goes to the window system.
void CPhoneBookDlg::UpdateSelectionButtons() {
    if (!Window() || !m_mainList || !m_commands) return;
    const int selected = m_commands->SelectedCount();
    auto enable = [](HWND button, bool on) {
        if (button && (IsWindowEnabled(button) != FALSE) != on) EnableWindow(button, on ? TRUE : FALSE);
    };
    enable(m_editButton, selected == 1 && m_state.editable);
    enable(m_deleteButton, selected >= 1 && m_state.editable);
    enable(m_personalButton, selected >= 1 && m_commands->CanAddToPersonalBook());
}

void CPhoneBookDlg::Notify(int subjectId) {
    if (!m_mainList || !m_model || !m_commands || subjectId != m_mainList->SubjectId()) return;
    if (m_mainList->WasActivated() && m_mainList->SelectedCount() > 0)
        m_commands->OpenItemDialog(ItemDialog::SelectedRow);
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
    if (m_files && m_commands && m_files->CanOpen() && DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        std::wstring name(static_cast<size_t>(length) + 1, L'\0');
        const UINT read = DragQueryFileW(drop, 0, name.data(), length + 1);
        name.resize(read <= length ? read : 0);
        if (!name.empty()) {
            m_commands->OpenDroppedBook(CKString(name));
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
    m_layout.SavePlacement();
    if (HWND owner = GetWindow(window, GW_OWNER)) PostMessageW(owner, WM_CLOSE, 0, 0);
    DestroyWindow(window);
}

// The commands, the file commands, the main list and then the model go with the window.
void CPhoneBookDlg::ReleaseBook() {
    m_searchReady = false;
    m_editButton = m_deleteButton = m_personalButton = nullptr;
    m_layout.Release();
    m_commands.reset();
    m_files.reset();
    m_mainList.reset();
    m_model.reset();
}
