/*
 * Runs the modal dialog that creates, edits or views a group: Prepare binds the phone book model
 * and reads the group, Run shows the window, and OnInitDialog fills a member list that the model
 * treats as its second list. Events come back two ways, window messages through HandleMessage and
 * list events through Notify. Adding and removing members changes rows in that list, and OnOk
 * later compares the rows with the stored membership and writes the differences in one batch with
 * the name. The model's current list is shared state: it points at the member list while the
 * dialog is up and must return to the main list afterwards.
 */
#include "CPhonebookGroupDlg.h"

#include <commctrl.h>

#include <set>
#include <string>
#include <vector>

#include "ButtonTooltip.h"
#include "CAddGroupMemberDlg.h"
#include "CPhonebookEntryDlg.h"
#include "EntryFieldRule.h"
#include "HelpLauncher.h"
#include "ModuleInstance.h"
#include "TextResourceLoader.h"
#include "WriteBatch.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

namespace {

// Limits what the user can type; EM_LIMITTEXT does not cut text set by the program, so a longer
// stored name still shows whole.
constexpr int kNameLimit = 29;
// Selectors for SetCurrentlist: they decide which list the model's row numbers refer to, so a row
// index is meaningful only together with the list that was current when it was taken.
constexpr int kMainListSelector = 1;
constexpr int kSecondListSelector = 0;

CKString Text(UINT id) { return TextResourceLoader::LoadStringW(id); }

}  // namespace

CPhonebookGroupDlg::CPhonebookGroupDlg(uint16_t groupId)
    : m_groupId(groupId),
      m_rtl(TextResourceLoader::IsRightToLeftLanguage()),
      m_placeholder(Text(TextId::RequiredFieldPlaceholder)) {
    // The bitmap is owned by m_pictureBitmap and m_picture works with its handle. Members are
    // destroyed in reverse order of declaration, so the picture goes before the bitmap it draws.
    m_pictureBitmap.reset(
        LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(IDB_GROUP_PICTURE), IMAGE_BITMAP, 0, 0, 0));
    m_picture.SetBitmap(static_cast<HBITMAP>(m_pictureBitmap.get()));
    m_picture.SetTransparentColor(BitmapButton::kTransparentColor);
}

// The window is destroyed first, while this class's HandleMessage can still receive WM_DESTROY and
// the members it uses exist. LetGoOfModel is called again for the case where there was no window
// left to destroy. The model is null when Prepare was not called.
CPhonebookGroupDlg::~CPhonebookGroupDlg() {
    if (HWND window = Window()) DestroyWindow(window);
    LetGoOfModel();
    if (m_model) m_model->DB().ReleaseScratchRecords();
}

// The member list goes with the dialog: the model no longer shows anything in it.
void CPhonebookGroupDlg::LetGoOfModel() {
    // Makes repeated calls harmless: once the first call has detached the list, SecondList no
    // longer matches and the next call returns here. A different list attached in the meantime is
    // left alone too.
    if (!m_model || !m_memberList || m_model->SecondList() != m_memberList.get()) return;
    m_model->AttachSecondList(nullptr);
    m_model->SetCurrentList(kMainListSelector);
}

// The read-only flag is computed here once, so SetViewOnly has no effect on it afterwards. For an
// existing group the model's current list must still be the one holding the group's row, because
// SelectedIndex is read from it.
bool CPhonebookGroupDlg::Prepare(CPhonebook& model, bool addMode) {
    m_model = &model;
    m_addMode = addMode;
    m_readOnly = m_viewOnly || model.DB().IsReadOnly();
    model.DB().NewScratchRecord();
    // Cleared before the checks, so that a failed Prepare after an earlier successful one still
    // makes Run return -1.
    m_prepared = false;
    if (!addMode) {
        const int selected = model.SelectedIndex();
        if (selected < 0 || model.IsEntryItem(selected) || !model.ReadGroupAt(selected)) return false;
    }
    m_prepared = true;
    return true;
}

INT_PTR CPhonebookGroupDlg::Run(HWND owner) {
    if (!m_prepared) return -1;
    return RunModal(owner, m_rtl ? IDD_GROUP_RTL : IDD_GROUP);
}

// ---------------------------------------------------------------------------------------------
// Messages

INT_PTR CPhonebookGroupDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return TRUE;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // The control is created in OnInitDialog, so notifications that arrive earlier find no
            // list and are dropped. What the list makes of the others reaches this dialog through
            // Notify.
            if (header && header->idFrom == IDC_GROUP_MEMBERS && m_memberList)
                m_memberList->HandleNotify(WM_NOTIFY, header);
            return FALSE;
        }
        case WM_DRAWITEM:
            return BitmapButton::DrawOneOf(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                                           {&m_addButton, &m_removeButton, &m_helpButton});
        case WM_PAINT:
            TransparentPicture::PaintDialog(Window(), {{m_picture, IDC_GROUP_PICTURE}});
            return TRUE;
        case WM_CLOSE:
            EndDialog(Window(), IDCANCEL);
            return TRUE;
        // A window gets WM_DESTROY before its children are destroyed, so the model drops the
        // member list while the list control still exists.
        case WM_DESTROY:
            LetGoOfModel();
            return FALSE;
        default:
            return FALSE;
    }
}

void CPhonebookGroupDlg::OnInitDialog() {
    HWND window = Window();
    SetWindowTextW(window, Text(m_addMode ? TextId::NewGroup : TextId::GroupDialogTitle).GetString());
    SetDlgItemTextW(window, IDC_GROUP_NAME_LABEL, Text(TextId::GroupNameLabel).GetString());
    SetDlgItemTextW(window, IDC_GROUP_NAME, m_placeholder.GetString());
    SetDlgItemTextW(window, IDOK, Text(TextId::OkButton).GetString());
    SetDlgItemTextW(window, IDCANCEL, Text(TextId::CancelButton).GetString());
    // A new group starts without a name, so OK starts disabled; for an existing group FillMembers
    // calls OnNameChanged, which enables it once the stored name is in the field.
    EnableWindow(GetDlgItem(window, IDOK), FALSE);

    if (m_readOnly) {
        EnableWindow(GetDlgItem(window, IDC_GROUP_NAME), FALSE);
    } else {
        SendDlgItemMessageW(window, IDC_GROUP_NAME, EM_LIMITTEXT, kNameLimit, 0);
        // The filter has to be hooked before the placeholder, which must sit above it to keep the
        // placeholder text away from it. OnOk asks the same filter again, so the refused
        // characters are listed in this one place.
        m_nameFilter.AttachEdit(IDC_GROUP_NAME, window, nullptr);
        m_nameFilter.AllowChars(L"|[]", false);
        m_namePlaceholder.Attach(window, IDC_GROUP_NAME, m_placeholder);
    }

    m_memberList = std::make_unique<ListViewUIControl>(static_cast<uint16_t>(IDC_GROUP_MEMBERS));
    m_memberList->Attach(window);
    m_memberList->AddObserver(this);

    m_addButton.SetImages(IDB_ADD_MEMBERS, IDB_ADD_MEMBERS_DISABLED);
    m_removeButton.SetImages(IDB_REMOVE_MEMBERS, IDB_REMOVE_MEMBERS_DISABLED);
    m_helpButton.SetImages(IDB_HELP, 0);
    m_addButton.Attach(window, GetDlgItem(window, IDC_GROUP_ADD));
    m_removeButton.Attach(window, GetDlgItem(window, IDC_GROUP_REMOVE));
    m_helpButton.Attach(window, GetDlgItem(window, IDC_HELP_BUTTON));
    SetDlgItemTextW(window, IDC_GROUP_ADD, Text(TextId::AddMembers).GetString());
    SetDlgItemTextW(window, IDC_GROUP_REMOVE, Text(TextId::RemoveMembers).GetString());
    SetDlgItemTextW(window, IDC_HELP_BUTTON, Text(TextId::Help).GetString());

    // The list must be attached and observed before it is filled, and UpdateButtons needs its
    // selection state.
    FillMembers();
    UpdateButtons();
    // From here on row calls such as SelectedIndex in ViewSelectedMember mean the member list.
    // LetGoOfModel switches back to the main list.
    m_model->SetCurrentList(kSecondListSelector);

    AddButtonTooltip(window, IDC_GROUP_ADD, Text(TextId::AddMembers));
    AddButtonTooltip(window, IDC_GROUP_REMOVE, Text(TextId::RemoveMembers));
}

void CPhonebookGroupDlg::FillMembers() {
    ListViewUIControl& members = *m_memberList;
    m_model->AttachSecondList(&members);
    m_model->SetupColumns(members);
    if (m_addMode) {
        // The entries selected in the main list, in their order (each copy goes to the top,
        // so they are copied from the last up); groups have no fax number and stay behind.
        if (ListViewUIControl* main = m_model->MainList()) {
            std::vector<int> selected;
            for (int index = main->NextSelected(0); index >= 0; index = main->NextSelected(index + 1))
                selected.push_back(index);
            // The row numbers collected above belong to the main list, so that list has to be
            // current while GetItemFax reads them; the earlier choice is then restored.
            const int previous = m_model->CurrentListSelector();
            m_model->SetCurrentList(kMainListSelector);
            // With rows 2, 5 and 7 selected, the copies are made in the order 7, 5, 2, and the
            // member list reads 2, 5, 7 from the top.
            for (auto it = selected.rbegin(); it != selected.rend(); ++it)
                if (!m_model->GetItemFax(*it).IsEmpty()) main->CopyItemTo(*it, members);
            m_model->SetCurrentList(previous);
        }
    } else {
        const int selected = m_model->SelectedIndex();
        // Kept as the reference for OnOk, which compares the field with it to tell whether the
        // user changed the name.
        m_nameAtStart = m_model->GetItemName(selected);
        SetDlgItemTextW(Window(), IDC_GROUP_NAME, m_nameAtStart.GetString());
        OnNameChanged();
        // The scratch record was filled by ReadGroupAt in Prepare. A group without members skips
        // the refill and its list stays empty.
        const EngineRecord* scratch = m_model->DB().ScratchRecord();
        if (scratch && scratch->MemberCount() > 0) {
            m_model->DB().ListGroupMembers(m_model->WorkingList());
            m_model->Refill(false);
        }
    }
    // Must run after the filling: WriteMembers takes a stored member as removed only if its id is
    // in this snapshot and no longer in the list.
    for (int index = 0; index < members.ItemCount(); ++index)
        m_listedAtStart.insert(static_cast<uint16_t>(members.GetItemData(index)));
}

void CPhonebookGroupDlg::UpdateButtons() {
    HWND window = Window();
    if (!window) return;
    HWND add = GetDlgItem(window, IDC_GROUP_ADD);
    HWND remove = GetDlgItem(window, IDC_GROUP_REMOVE);
    if (m_readOnly) {
        ShowWindow(add, SW_HIDE);
        ShowWindow(remove, SW_HIDE);
        return;
    }
    const bool anySelected = m_memberList && m_memberList->SelectedCount() > 0;
    if (!IsWindowEnabled(add)) EnableWindow(add, TRUE);
    // Compares the present state with the wanted one first, so EnableWindow is called only on a
    // real change.
    if ((IsWindowEnabled(remove) != FALSE) != anySelected) EnableWindow(remove, anySelected ? TRUE : FALSE);
}

void CPhonebookGroupDlg::Notify(int subjectId) {
    if (!m_memberList || subjectId != m_memberList->SubjectId()) return;
    // Activation is tested first, so an activation that also changed the selection opens the
    // member and does not go on to UpdateButtons.
    if (m_memberList->WasActivated()) {
        if (m_memberList->SelectedCount() > 0) ViewSelectedMember();
    } else if (m_memberList->SelectionChanged()) {
        UpdateButtons();
    } else if (m_memberList->ColumnClicked()) {
        m_model->SortByColumn(m_memberList->ClickedColumn());
    }
}

// The entry dialog works on the same model, whose current list is now the member list, so its
// previous and next buttons walk the group's members. Rows that are not entries are ignored.
void CPhonebookGroupDlg::ViewSelectedMember() {
    const int selected = m_model->SelectedIndex();
    if (selected < 0 || !m_model->IsEntryItem(selected)) return;
    CPhonebookEntryDlg entry(*m_model);
    entry.SetReadOnly(true);
    entry.Run(Window());
}

void CPhonebookGroupDlg::OnCommand(UINT id, UINT code) {
    switch (id) {
        case IDC_GROUP_NAME:
            if (code == EN_CHANGE) OnNameChanged();
            break;
        case IDC_GROUP_ADD:
            if (code == BN_CLICKED) OnAdd();
            break;
        case IDC_GROUP_REMOVE:
            if (code == BN_CLICKED) OnRemove();
            break;
        // No notification code is tested here or for IDCANCEL, since the dialog manager also sends
        // these ids for Enter and Esc.
        case IDOK:
            OnOk();
            break;
        case IDCANCEL:
            EndDialog(Window(), IDCANCEL);
            break;
        case IDC_HELP_BUTTON:
            if (code == BN_CLICKED) OpenHelpTopic(m_addMode ? L"db_new_book_group" : L"db_book_group");
            break;
        default:
            break;
    }
}

CKString CPhonebookGroupDlg::NameText() const {
    HWND name = GetDlgItem(Window(), IDC_GROUP_NAME);
    const int length = name ? GetWindowTextLengthW(name) : 0;
    if (length <= 0) return CKString();
    // One place more than the length, for the terminator: a name of 5 characters needs 6. The
    // count returned by GetWindowTextW is used for the result because GetWindowTextLengthW may
    // report more than is really there.
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(name, buffer.data(), length + 1);
    return CKString(buffer.c_str(), got);
}

void CPhonebookGroupDlg::OnNameChanged() {
    const bool named = !PlaceholderField::IsNotGiven(NameText(), m_placeholder);
    HWND ok = GetDlgItem(Window(), IDOK);
    if ((IsWindowEnabled(ok) != FALSE) != named) EnableWindow(ok, named ? TRUE : FALSE);
}

void CPhonebookGroupDlg::OnAdd() {
    if (m_readOnly) return;
    {
        // The inner block destroys the add dialog, which holds references to this dialog and the
        // model, before the buttons are updated.
        CAddGroupMemberDlg add(*this, *m_model);
        add.Run(Window());
    }
    UpdateButtons();
}

void CPhonebookGroupDlg::OnRemove() {
    if (m_readOnly || !m_memberList) return;
    // Takes rows out of the working list; the book changes when OnOk calls WriteMembers, so Cancel
    // leaves the membership as it was.
    m_memberList->DeleteSelectedItems();
    UpdateButtons();
}

void CPhonebookGroupDlg::FocusName() {
    if (HWND name = GetDlgItem(Window(), IDC_GROUP_NAME))
        SendMessageW(Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(name), TRUE);
}

void CPhonebookGroupDlg::OnOk() {
    // A read-only book takes no change: OK only closes.
    if (m_readOnly) {
        EndDialog(Window(), IDOK);
        return;
    }
    // Enter reaches here while OK is disabled too: a name still showing the placeholder is no
    // name; characters the filter refuses never reach the book.
    CKString name;
    const CKString shown = NameText();
    // An untouched name bypasses the filter, so a stored name with refused characters survives.
    // "Team [A]" left alone stays as it is, but edited to "Team [A] 2" it becomes "Team A 2".
    const bool nameKept = !m_addMode && shown.Compare(m_nameAtStart.GetString()) == 0;
    if (nameKept) {
        name = m_nameAtStart;  // the name as the book holds it: nothing to rename
    } else if (!PlaceholderField::IsNotGiven(shown, m_placeholder)) {
        const CKString line = EntryFieldRule::OneLine(shown);
        for (int i = 0; i < line.GetLength(); ++i)
            if (m_nameFilter.IsCharAllowed(line.GetAt(i))) name += line.GetAt(i);
        // Filtering can leave nothing but spaces: "[ ]" is not blank as typed but becomes " ",
        // which must count as missing.
        if (name.IsBlank()) name.Empty();
    }
    if (name.IsEmpty()) {
        MessageBeep(MB_ICONWARNING);
        MessageBoxW(Window(), Text(TextId::GroupNameMissingMessage).GetString(),
                    Text(TextId::MissingValueCaption).GetString(),
                    MB_OK | MB_ICONWARNING | (m_rtl ? MB_RTLREADING : 0));
        FocusName();
        return;
    }
    PhonebookDB& db = m_model->DB();
    // The group and its members are one write, so that a failure cannot leave a group without
    // its members. Nothing is asked or shown while the batch holds the book's lock: a refusal
    // is shown once the batch is dropped, a failed write by the batch's end.
    bool named = true;
    int answer = kpbdb::kResultOk;
    unsigned refused = 0;
    {
        WriteBatch batch(db);
        // CreateGroup is given m_groupId to fill in, and WriteMembers needs that id for its
        // additions, so the group has to be created first.
        if (m_addMode)
            named = db.CreateGroup(name, &m_groupId, false, &answer);
        else if (!nameKept && name.Compare(m_nameAtStart.GetString()) != 0)  // only a name the user changed
            named = db.RenameGroup(name, false, &answer);
        if (named)
            refused = WriteMembers();
        else
            batch.Discard();
    }
    // The batch has ended here, so message boxes may be shown. A refused name leaves the dialog
    // open, with the member list intact for another try.
    if (!named) {
        if (m_addMode && db.ScratchRecord())
            db.ShowAddRefusal(*db.ScratchRecord(), answer);
        else if (!m_addMode && answer == kpbdb::kResultExists)
            db.ShowGroupNameTaken(name);
        FocusName();
        return;
    }
    // Refused members do not undo the save: the name and the accepted changes stay, the user is
    // told how many were refused, and the dialog closes with IDOK.
    if (refused > 0) {
        const CKString message = FormatText<TextId::GroupMembersNotSaved>(name, refused);
        MessageBeep(MB_ICONWARNING);
        MessageBoxW(Window(), message.GetString(), Text(TextId::GroupMembersNotSavedCaption).GetString(),
                    MB_OK | MB_ICONWARNING | (m_rtl ? MB_RTLREADING : 0));
    }
    EndDialog(Window(), IDOK);
}

// Compares three sets of ids: stored, listed at the start, and listed now. With stored 3, 4, 9, of
// which 3 and 4 were listed, and 4 and 7 listed now, 3 is removed and 7 added; 4 is unchanged and
// 9 is kept because the user never saw it.
unsigned CPhonebookGroupDlg::WriteMembers() {
    PhonebookDB& db = m_model->DB();
    ListViewUIControl& members = *m_memberList;
    unsigned refused = 0;
    // Only what the user changed is written: members taken out of the list, rows that are not
    // members yet. Members that were never listed (a fax number the list does not show) stay.
    const std::vector<uint16_t> stored = m_addMode ? std::vector<uint16_t>() : db.CurrentGroupMemberIds();
    const std::set<uint16_t> memberIds(stored.begin(), stored.end());
    std::vector<uint16_t> listed;
    listed.reserve(members.ItemCount());
    for (int index = 0; index < members.ItemCount(); ++index)
        listed.push_back(static_cast<uint16_t>(members.GetItemData(index)));
    const std::set<uint16_t> listedIds(listed.begin(), listed.end());
    for (uint16_t id : stored) {
        if (!m_listedAtStart.count(id) || listedIds.count(id)) continue;
        // A refusal is counted and the loop goes on, so one refused member does not hold up the
        // others.
        if (db.RemoveMember(m_groupId, id) != 0) ++refused;
    }
    // Walks the vector and not the set, so members are added in the order of the list and not by
    // id.
    for (uint16_t id : listed) {
        if (memberIds.count(id)) continue;
        if (db.AddMember(m_groupId, id) != 0) ++refused;
    }
    return refused;
}
