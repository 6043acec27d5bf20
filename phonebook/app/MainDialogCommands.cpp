#include "MainDialogCommands.h"

#include <algorithm>
#include <memory>
#include <string>

#include "AboutBox.h"
#include "CImportExportDlg.h"
#include "CPhonebookEntryDlg.h"
#include "CPhonebookGroupDlg.h"
#include "HelpLauncher.h"
#include "TextResourceLoader.h"
#include "UniqueHandle.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

namespace {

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

constexpr wchar_t kHelpTopic[] = L"wi_fax_phonebook";

struct MenuTraits {
    static HMENU Empty() { return nullptr; }
    static void Close(HMENU menu) { ::DestroyMenu(menu); }
};
using UniqueMenu = UniqueResource<HMENU, MenuTraits>;

CKString Text(UINT id) { return TextResourceLoader::LoadStringW(id); }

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

// Engine ids are 16 bits wide; the item data may carry more.
bool SameId(LPARAM a, LPARAM b) { return (a & 0xFFFF) == (b & 0xFFFF); }

}  // namespace

MainDialogCommands::MainDialogCommands(HWND window, CPhonebook& model, ListViewUIControl& list,
                                       MainDialogBookState& state, BookFileCommands& files)
    : m_window(window), m_model(model), m_list(list), m_state(state), m_files(files) {}

bool MainDialogCommands::IsAvailable(UINT command) const {
    switch (command) {
        case ID_FILE_NEW:
            return m_files.CanCreate();
        case ID_FILE_OPEN:
            return m_files.CanOpen();
        case ID_FILE_SAVE_AS:
            return m_files.CanSaveAs();
        case ID_FILE_IMPORT:
            return m_state.editable && IsBookOpen();
        case ID_FILE_EXPORT:
            return IsBookOpen() && m_list.ItemCount() >= 1;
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

void MainDialogCommands::Run(UINT command) {
    switch (command) {
        case ID_FILE_NEW:
        case ID_FILE_OPEN:
        case ID_FILE_SAVE_AS:
            RunFileCommand(command);
            break;
        case ID_FILE_IMPORT:
            Import();
            break;
        case ID_FILE_EXPORT:
            Export();
            break;
        case ID_EDIT_SELECTED:
            OpenItemDialog(ItemDialog::SelectedRow);
            break;
        case ID_DELETE_SELECTED:
            Delete();
            break;
        case ID_NEW_ENTRY:
            OpenItemDialog(ItemDialog::NewEntry);
            break;
        case ID_NEW_GROUP:
            OpenItemDialog(ItemDialog::NewGroup);
            break;
        case ID_HELP_TOPIC:
            Help();
            break;
        case ID_FILE_MENU:
            ShowFileMenu(GetDlgItem(m_window, IDC_MAIN_FILE_COMMANDS));
            break;
        default:
            break;
    }
}

// The file dialogs, the conversion question and the messages of a book that cannot be opened
// all belong to the main window; the list has the focus when they are done.
void MainDialogCommands::RunFileCommand(UINT command) {
    if (command == ID_FILE_NEW) m_files.NewBookCommand();
    if (command == ID_FILE_OPEN) m_files.OpenBookCommand();
    if (command == ID_FILE_SAVE_AS) m_files.SaveBookAsCommand();
    ReturnFocusToList(ListViewUIControl::kNoItemData);
}

void MainDialogCommands::OpenDroppedBook(const CKString& path) {
    m_files.OpenBookFile(path);
    ReturnFocusToList(ListViewUIControl::kNoItemData);
}

void MainDialogCommands::ShowFileMenu(HWND button) {
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    for (const FileMenuItem& item : kFileMenu) {
        const UINT state = IsAvailable(item.command) ? MF_ENABLED : MF_GRAYED;
        AppendMenuW(menu.get(), MF_STRING | state, item.command, Text(item.text).GetString());
    }
    RECT place = {};
    GetWindowRect(button, &place);
    const UINT chosen =
        static_cast<UINT>(TrackPopupMenu(menu.get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD,
                                         place.left, place.bottom, 0, m_window, nullptr));
    menu.reset();
    if (chosen != 0 && IsAvailable(chosen)) Run(chosen);
}

bool MainDialogCommands::CanChangeBook() const { return IsBookOpen() && m_state.editable && !IsBookReadOnly(); }

void MainDialogCommands::OpenItemDialog(ItemDialog which) {
    if (!IsBookOpen()) return;
    const bool viewOnly = !CanChangeBook();
    switch (which) {
        case ItemDialog::SelectedRow:
            OpenSelectedRow(viewOnly);
            break;
        case ItemDialog::NewEntry:
            if (!viewOnly) NewEntry();
            break;
        case ItemDialog::NewGroup:
            if (!viewOnly) NewGroup();
            break;
    }
}

// The entry dialog (for an entry) or the group dialog (for a group), in view mode when the book
// may not be changed; a group row whose item data is 255 is never opened. The row keeps the
// focus afterwards, also where previous and next showed other entries.
void MainDialogCommands::OpenSelectedRow(bool viewOnly) {
    if (SelectedCount() != 1) return;
    const int index = m_model.SelectedIndex();
    const LPARAM rowId = SelectedRowId();
    if (m_model.IsEntryItem(index)) {
        auto entry = std::make_unique<CPhonebookEntryDlg>(m_model);
        entry->SetReadOnly(viewOnly);
        entry->SetOpenBook(OpenBook());
        entry->Run(m_window);
    } else {
        ListViewUIControl* list = m_model.CurrentList();
        const LPARAM data = list ? list->GetItemData(index) : ListViewUIControl::kNoItemData;
        if ((data & 0xFFFF) == 255) return;
        auto group = std::make_unique<CPhonebookGroupDlg>(static_cast<uint16_t>(data));
        group->SetViewOnly(viewOnly);
        if (group->Prepare(m_model, false)) group->Run(m_window);
        m_model.SetCurrentList(1);
    }
    m_model.Reload(true);
    m_model.SetCurrentList(1);
    ReturnFocusToList(rowId);
}

// Rows that go take their focus with them: it stays where they were.
void MainDialogCommands::Delete() {
    if (SelectedCount() < 1 || !m_state.editable) return;
    const int first = m_list.NextSelected(0);
    m_model.DeleteSelected();
    ReturnFocusToList(ListViewUIControl::kNoItemData, first);
}

// A full book refuses the new entry with the storage binding's message.
void MainDialogCommands::NewEntry() {
    if (m_model.DB().CheckCapacity(m_model.ItemCount(), true)) return;
    const std::vector<LPARAM> before = RowIds();
    auto entry = std::make_unique<CPhonebookEntryDlg>(m_model);
    entry->SetAddMode(true);
    entry->SetOpenBook(OpenBook());
    entry->Run(m_window);
    m_model.AttachMainList(&m_list);
    m_model.Reload(true);
    ReturnFocusToList(NewRowId(before));
}

// As a new entry: a full book is refused before the group dialog opens.
void MainDialogCommands::NewGroup() {
    if (m_model.DB().CheckCapacity(m_model.ItemCount(), true)) return;
    const std::vector<LPARAM> before = RowIds();
    auto group = std::make_unique<CPhonebookGroupDlg>(uint16_t(0));
    if (group->Prepare(m_model, true)) group->Run(m_window);
    m_model.AttachMainList(&m_list);
    m_model.Reload(true);
    ReturnFocusToList(NewRowId(before));
}

// A full book refuses an import before the import dialog opens. The list is read again after
// the dialog, whatever it ended with: an import refused part way has added entries already.
void MainDialogCommands::Import() {
    const int capacity = m_model.DB().Capacity();
    if (m_model.ItemCount() == capacity) {
        const CKString message = FormatText<TextId::PhoneBookFullMessage>(static_cast<unsigned>(capacity));
        const CKString caption = Text(TextId::PhoneBookFullCaption);
        MessageBoxW(m_window, message.GetString(), caption.GetString(),
                    MB_OK | MB_ICONWARNING | (m_state.rightToLeft ? MB_RTLREADING : 0));
        ReturnFocusToList(SelectedRowId());
        return;
    }
    {
        CImportExportDlg import(CImportExportDlg::kImport, m_model, m_model.DB().UseWide(), capacity);
        import.SetPicture(IDB_IMPORT_PICTURE);
        import.Run(m_window);
    }
    m_model.AttachMainList(&m_list);
    m_model.Reload(true);
    ReturnFocusToList(ListViewUIControl::kNoItemData);
}

// Exports the entries the main list shows.
void MainDialogCommands::Export() {
    const LPARAM rowId = SelectedRowId();
    {
        CImportExportDlg exportDialog(CImportExportDlg::kExport, m_model, m_model.DB().UseWide(),
                                      m_model.DB().Capacity());
        exportDialog.SetPicture(IDB_EXPORT_PICTURE);
        exportDialog.Run(m_window);
    }
    m_model.AttachMainList(&m_list);
    m_model.Reload(true);
    ReturnFocusToList(rowId);
}

void MainDialogCommands::AddToPersonalBook() {
    if (!CanAddToPersonalBook()) return;
    m_model.CopySelectedTo(m_state.bookPath, m_state.personalBookPath);
}

void MainDialogCommands::Help() { OpenHelpTopic(kHelpTopic); }

void MainDialogCommands::About() {
    const LPARAM rowId = SelectedRowId();
    AboutBox about;
    about.Run(m_window, m_state.rightToLeft);
    ReturnFocusToList(rowId);
}

bool MainDialogCommands::CanAddToPersonalBook() const {
    return !m_state.personalBookPath.IsBlank() && !m_state.bookPath.IsEmpty() &&
           !SamePath(m_state.personalBookPath, m_state.bookPath);
}

// ---------------------------------------------------------------------------------------------
// The focus after a dialog

std::vector<LPARAM> MainDialogCommands::RowIds() const {
    std::vector<LPARAM> ids;
    for (int i = 0; i < m_list.ItemCount(); ++i) ids.push_back(m_list.GetItemData(i));
    return ids;
}

LPARAM MainDialogCommands::SelectedRowId() const {
    return m_list.SelectedCount() == 1 ? m_list.GetItemData(m_list.NextSelected(0)) : ListViewUIControl::kNoItemData;
}

LPARAM MainDialogCommands::NewRowId(const std::vector<LPARAM>& before) const {
    LPARAM found = ListViewUIControl::kNoItemData;
    for (int i = 0; i < m_list.ItemCount(); ++i) {
        const LPARAM id = m_list.GetItemData(i);
        if (std::any_of(before.begin(), before.end(), [id](LPARAM old) { return SameId(old, id); })) continue;
        if (found != ListViewUIControl::kNoItemData) return ListViewUIControl::kNoItemData;  // more than one
        found = id;
    }
    return found;
}

void MainDialogCommands::ReturnFocusToList(LPARAM rowId, int fallbackIndex) {
    HWND list = m_list.Window();
    if (!list || !IsWindow(m_window)) return;
    const int count = m_list.ItemCount();
    int row = -1;
    if (rowId != ListViewUIControl::kNoItemData)
        for (int i = 0; i < count && row < 0; ++i)
            if (SameId(m_list.GetItemData(i), rowId)) row = i;
    if (row >= 0) {
        m_list.ClearSelection();
        m_list.SelectItem(row);
    } else {
        row = m_list.NextSelected(0);
    }
    // A row that went leaves the focus mark where it was, on no selection.
    if (row < 0 && count > 0) row = std::min(std::max(fallbackIndex, 0), count - 1);
    if (row >= 0) {
        ListView_SetItemState(list, row, LVIS_FOCUSED, LVIS_FOCUSED);
        ListView_EnsureVisible(list, row, FALSE);
    }
    // Posted, as the dialog manager asks of code that runs while other messages may still set
    // the focus: the button whose click opened the dialog is still in its click.
    PostMessageW(m_window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
}
