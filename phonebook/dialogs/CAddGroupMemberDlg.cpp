/*
 * Lets the user gather a group's members in a working list next to a searchable view of the book,
 * and copies them to the group dialog's list on OK. Initialisation saves the model's two lists,
 * selector and search text, then attaches this dialog's own list controls, so the model's search
 * and reload work on the rows shown here. List events come back through Notify, which opens an
 * activated entry and refreshes the buttons. The model is handed pointers to controls owned here,
 * so its saved state must be put back before those controls are destroyed.
 */
#include "CAddGroupMemberDlg.h"

#include <commctrl.h>

#include <string>

#include "ButtonTooltip.h"
#include "CPhonebookEntryDlg.h"
#include "CPhonebookGroupDlg.h"
#include "HelpLauncher.h"
#include "ModuleInstance.h"
#include "TextResourceLoader.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

namespace {

// The values given to SetCurrentList: 1 makes the main list current, which is the search list
// during this dialog's run, and 0 the second list, the chosen members.
constexpr int kMainListSelector = 1;
constexpr int kSecondListSelector = 0;

CKString Text(UINT id) { return TextResourceLoader::LoadStringW(id); }

// The zero sizes without LR_DEFAULTSIZE keep the bitmap's own size. Without LR_SHARED the caller
// owns the handle, so the constructor puts each result into a UniqueGdiObject.
HGDIOBJ LoadPicture(UINT id) {
    return LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0);
}

}  // namespace

// The picture objects get plain handles, while the UniqueGdiObject members keep the bitmaps for
// the life of the dialog. Those members are declared before the pictures, so they are destroyed
// after them.
CAddGroupMemberDlg::CAddGroupMemberDlg(CPhonebookGroupDlg& groupDialog, CPhonebook& model)
    : m_groupDialog(groupDialog), m_model(model), m_rtl(TextResourceLoader::IsRightToLeftLanguage()) {
    m_bookBitmap.reset(LoadPicture(IDB_ADD_MEMBERS_PICTURE));
    m_groupBitmap.reset(LoadPicture(IDB_GROUP_PICTURE));
    m_bookPicture.SetBitmap(static_cast<HBITMAP>(m_bookBitmap.get()));
    m_groupPicture.SetBitmap(static_cast<HBITMAP>(m_groupBitmap.get()));
    m_bookPicture.SetTransparentColor(BitmapButton::kTransparentColor);
    m_groupPicture.SetTransparentColor(BitmapButton::kTransparentColor);
}

// The body runs before the members are destroyed, so both list controls still exist when the model
// lets go of them. If WM_DESTROY has already given the model back, the second call does nothing.
CAddGroupMemberDlg::~CAddGroupMemberDlg() {
    if (HWND window = Window()) DestroyWindow(window);
    GiveBackModel();
}

INT_PTR CAddGroupMemberDlg::Run(HWND owner) {
    return RunModal(owner, m_rtl ? IDD_ADD_MEMBERS_RTL : IDD_ADD_MEMBERS);
}

// Called both from WM_DESTROY and from the destructor. The flag lets only the first call after a
// borrow act: a later one would overwrite whatever the model was given in the meantime. It also
// keeps a dialog that was never initialised from handing the model its empty defaults.
void CAddGroupMemberDlg::GiveBackModel() {
    if (!m_borrowed) return;
    m_borrowed = false;
    m_model.RestoreMainList(m_previousMainList);
    m_model.AttachSecondList(m_previousSecondList);
    m_model.SetCurrentList(m_previousSelector);
    // What the user typed here filtered only this dialog's list.
    m_model.SetSearchText(m_previousSearchText);
}

// ---------------------------------------------------------------------------------------------
// Messages

INT_PTR CAddGroupMemberDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return TRUE;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_NOTIFY: {
            // Each list control gets only the notifications sent under its own control id.
            // Notifications can arrive before the controls have been created, hence the pointer
            // checks.
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (!header) return FALSE;
            if (header->idFrom == IDC_ADD_MEMBERS_BOOK && m_searchList)
                m_searchList->HandleNotify(WM_NOTIFY, header);
            else if (header->idFrom == IDC_ADD_MEMBERS_CHOSEN && m_chosenList)
                m_chosenList->HandleNotify(WM_NOTIFY, header);
            return FALSE;
        }
        case WM_DRAWITEM:
            return BitmapButton::DrawOneOf(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                                           {&m_addButton, &m_removeButton, &m_helpButton});
        case WM_PAINT:
            TransparentPicture::PaintDialog(Window(), {{m_bookPicture, IDC_ADD_MEMBERS_BOOK_PICTURE},
                                                       {m_groupPicture, IDC_ADD_MEMBERS_GROUP_PICTURE}});
            return TRUE;
        case WM_CLOSE:
            EndDialog(Window(), IDCANCEL);
            return TRUE;
        case WM_DESTROY:
            // The lists go with the window: the model gets its own back first.
            GiveBackModel();
            return FALSE;
        default:
            return FALSE;
    }
}

// The order matters: the model's state is saved before the first attach replaces it, and the
// buttons are set only when both lists exist and are filled.
void CAddGroupMemberDlg::OnInitDialog() {
    HWND window = Window();
    m_previousMainList = m_model.MainList();
    m_previousSecondList = m_model.SecondList();
    m_previousSelector = m_model.CurrentListSelector();
    m_previousSearchText = m_model.SearchText();
    m_borrowed = true;

    // The field shows the text the list is filtered by: the model's search text, or the text
    // that stands for everything when there is none. Putting it there runs no search.
    m_searchActive = false;
    const CKString searchText =
        m_previousSearchText.IsBlank() ? Text(TextId::MemberSearchStartText) : m_previousSearchText;
    // Setting the text sends EN_CHANGE before the call returns, and OnSearchChanged would take
    // that for typing. With the flag off, the start text never becomes a search for itself.
    SetDlgItemTextW(window, IDC_ADD_MEMBERS_SEARCH, searchText.GetString());
    m_searchActive = true;
    SetWindowTextW(window, Text(TextId::AddMembersTitle).GetString());
    SetDlgItemTextW(window, IDC_ADD_MEMBERS_ADD, Text(TextId::AddToChosenButton).GetString());
    SetDlgItemTextW(window, IDC_ADD_MEMBERS_REMOVE, Text(TextId::RemoveMembers).GetString());
    SetDlgItemTextW(window, IDC_ADD_MEMBERS_CHOSEN_LABEL, Text(TextId::ChosenMembersLabel).GetString());
    SetDlgItemTextW(window, IDOK, Text(TextId::OkButton).GetString());
    SetDlgItemTextW(window, IDCANCEL, Text(TextId::CancelButton).GetString());

    m_searchList = std::make_unique<ListViewUIControl>(static_cast<uint16_t>(IDC_ADD_MEMBERS_BOOK));
    m_searchList->Attach(window);
    m_searchList->AddObserver(this);
    // Attached before the reload, so that the rows go to this dialog's list and not to the one the
    // model had before.
    m_model.AttachMainList(m_searchList.get());
    m_model.Reload(false);

    m_chosenList = std::make_unique<ListViewUIControl>(static_cast<uint16_t>(IDC_ADD_MEMBERS_CHOSEN));
    m_chosenList->Attach(window);
    m_chosenList->AddObserver(this);
    m_model.AttachSecondList(m_chosenList.get());
    // The copied rows need the columns to show more than their first text. If the group dialog has
    // no member list, the chosen list starts empty.
    m_model.SetupColumns(*m_chosenList);
    if (ListViewUIControl* members = m_groupDialog.MemberList())
        CPhonebook::CopyAllItems(*members, *m_chosenList);

    m_addButton.SetImages(IDB_ADD_TO_CHOSEN, IDB_ADD_TO_CHOSEN_DISABLED);
    m_removeButton.SetImages(IDB_REMOVE_MEMBERS, IDB_REMOVE_MEMBERS_DISABLED);
    m_helpButton.SetImages(IDB_HELP, 0);
    m_addButton.Attach(window, GetDlgItem(window, IDC_ADD_MEMBERS_ADD));
    m_removeButton.Attach(window, GetDlgItem(window, IDC_ADD_MEMBERS_REMOVE));
    m_helpButton.Attach(window, GetDlgItem(window, IDC_HELP_BUTTON));
    SetDlgItemTextW(window, IDC_HELP_BUTTON, Text(TextId::Help).GetString());

    UpdateButtons();
    AddButtonTooltip(window, IDC_ADD_MEMBERS_ADD, Text(TextId::AddToChosenTooltip));
    AddButtonTooltip(window, IDC_ADD_MEMBERS_REMOVE, Text(TextId::RemoveMembers));
    // Set last: while the lists are being filled, Notify may refresh the buttons but cannot open
    // an entry.
    m_initialised = true;
}

// Each button follows the selection of its own list: with two rows selected above and none below,
// adding is enabled and removing disabled. EnableWindow is called only when the state differs,
// which spares needless repainting at each selection change.
void CAddGroupMemberDlg::UpdateButtons() {
    HWND window = Window();
    if (!window) return;
    auto enable = [window](int id, bool on) {
        HWND button = GetDlgItem(window, id);
        if (button && (IsWindowEnabled(button) != FALSE) != on) EnableWindow(button, on ? TRUE : FALSE);
    };
    enable(IDC_ADD_MEMBERS_ADD, m_searchList && m_searchList->SelectedCount() > 0);
    enable(IDC_ADD_MEMBERS_REMOVE, m_chosenList && m_chosenList->SelectedCount() > 0);
}

// A subject id that belongs to neither list is ignored. The selection is checked before viewing
// because ViewSelected works on the selected row.
void CAddGroupMemberDlg::Notify(int subjectId) {
    ListViewUIControl* list = nullptr;
    if (m_searchList && subjectId == m_searchList->SubjectId()) list = m_searchList.get();
    if (m_chosenList && subjectId == m_chosenList->SubjectId()) list = m_chosenList.get();
    if (!list) return;
    if (list->WasActivated() && m_initialised && list->SelectedCount() > 0) ViewSelected(*list);
    UpdateButtons();
}

// The entry dialog shows the row of the list that was double-clicked: for its run that list is
// the model's current list.
void CAddGroupMemberDlg::ViewSelected(ListViewUIControl& list) {
    const int previous = m_model.CurrentListSelector();
    m_model.SetCurrentList(&list == m_searchList.get() ? kMainListSelector : kSecondListSelector);
    // Asked only after the switch, since the answer is that of the current list. No selection, or
    // a row that is not an entry, opens nothing.
    const int selected = m_model.SelectedIndex();
    if (selected >= 0 && m_model.IsEntryItem(selected)) {
        CPhonebookEntryDlg entry(m_model);
        // Viewing cannot change the book, but the entry dialog's previous and next buttons still
        // work and select other rows through the model.
        entry.SetReadOnly(true);
        entry.Run(Window());
    }
    m_model.SetCurrentList(previous);
}

void CAddGroupMemberDlg::OnCommand(UINT id, UINT code) {
    switch (id) {
        case IDC_ADD_MEMBERS_SEARCH:
            if (code == EN_CHANGE) OnSearchChanged();
            break;
        case IDC_ADD_MEMBERS_ADD:
            if (code == BN_CLICKED) OnAdd();
            break;
        case IDC_ADD_MEMBERS_REMOVE:
            if (code == BN_CLICKED) OnRemove();
            break;
        case IDOK:
            OnOk();
            break;
        case IDCANCEL:
            EndDialog(Window(), IDCANCEL);
            break;
        case IDC_HELP_BUTTON:
            if (code == BN_CLICKED) OpenHelpTopic(L"db_add_to_group");
            break;
        default:
            break;
    }
}

void CAddGroupMemberDlg::OnSearchChanged() {
    if (!m_searchActive || !m_searchList) return;
    HWND field = GetDlgItem(Window(), IDC_ADD_MEMBERS_SEARCH);
    const int length = GetWindowTextLengthW(field);
    // One character more than the length, for the terminating null. The resize then keeps the
    // number of characters really copied, which can be smaller than the length reported.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(field, text.data(), length + 1)));
    m_model.SetSearchText(CKString(text.c_str()));
    m_model.Reload(false);
    // The reload may have taken the selected rows away, so the add button has to be set again.
    UpdateButtons();
}

void CAddGroupMemberDlg::OnAdd() {
    if (!m_searchList || !m_chosenList) return;
    ListViewUIControl& search = *m_searchList;
    ListViewUIControl& chosen = *m_chosenList;
    // NextSelected includes the index it is given, so the walk goes on at index + 1 and ends at a
    // negative result. With rows 2 and 5 selected it finds 2, then 5 from 3 on, then nothing from
    // 6 on.
    for (int index = search.NextSelected(0); index >= 0; index = search.NextSelected(index + 1)) {
        // Deselected before the duplicate check, so that a row already chosen loses its selection
        // too.
        ListView_SetItemState(search.Window(), index, 0, LVIS_SELECTED);
        // Entries are matched by the low 16 bits of the item data. An id already in the chosen
        // list is skipped, including one copied earlier in this loop.
        if (CPhonebook::ContainsId(static_cast<uint16_t>(search.GetItemData(index)), chosen)) continue;
        search.CopyItemTo(index, chosen);
        InvalidateRect(chosen.Window(), nullptr, TRUE);
    }
    UpdateButtons();
}

void CAddGroupMemberDlg::OnRemove() {
    if (!m_chosenList) return;
    m_chosenList->DeleteSelectedItems();
    UpdateButtons();
}

// The member list is emptied first because the whole working copy replaces it: members 3 and 7
// with 7 and 9 chosen become 7 and 9, not four rows. Without a member list the dialog still closes
// with IDOK.
void CAddGroupMemberDlg::OnOk() {
    if (ListViewUIControl* members = m_groupDialog.MemberList(); members && m_chosenList) {
        members->DeleteAllItems();
        CPhonebook::CopyAllItems(*m_chosenList, *members);
        members->SetRedraw(true);
    }
    EndDialog(Window(), IDOK);
}
