#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <set>

#include "BitmapButton.h"
#include "CKString.h"
#include "CPhonebook.h"
#include "DialogBase.h"
#include "GdiOwners.h"
#include "KEdit.h"
#include "ListViewUIControl.h"
#include "Observer.h"
#include "PlaceholderField.h"
#include "TransparentPicture.h"

// The modal dialog in which a group is created or renamed and given its members. The member
// list is a working copy: nothing is written until OK, which writes the name, then the
// removals, then the additions.
//
// The opener builds it with the group's id (0 for a new group), prepares it, runs it, and
// destroys it; destroying it releases the binding's scratch record and gives the model back
// its main list as the current list.
class CPhonebookGroupDlg : public DialogBase, public Observer {
public:
    explicit CPhonebookGroupDlg(uint16_t groupId);
    ~CPhonebookGroupDlg() override;

    // The opener's word that the book must not be changed (a shared book, a read-only
    // request): the group is only viewed, as in a read-only book. Set before Prepare.
    void SetViewOnly(bool on) { m_viewOnly = on; }
    // Takes the model and the mode, and the read-only flag from the model (or the opener's
    // view-only word); makes the scratch record ready. For an existing group the model's selected row must be
    // a group, which is read into the scratch record. False: the dialog is not to be shown.
    bool Prepare(CPhonebook& model, bool addMode);
    // Runs modally (right-to-left when the text language is); -1 when not prepared.
    INT_PTR Run(HWND owner);

    void Notify(int subjectId) override;

    uint16_t GroupId() const { return m_groupId; }
    bool IsAddMode() const { return m_addMode; }
    bool IsReadOnly() const { return m_readOnly; }
    bool IsRightToLeft() const { return m_rtl; }
    CPhonebook* Model() const { return m_model; }
    // The member list while the dialog is up; each row carries its entry's id.
    ListViewUIControl* MemberList() const { return m_memberList.get(); }
    // Add and remove as the member list and the book allow.
    void UpdateButtons();

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();
    void FillMembers();
    void OnCommand(UINT id, UINT code);
    void OnNameChanged();
    void OnAdd();
    void OnRemove();
    void OnOk();
    void ViewSelectedMember();
    // Writes the membership of the list: removals of the members the user took out, then every
    // row. The number of refused changes.
    unsigned WriteMembers();
    void FocusName();
    void LetGoOfModel();
    CKString NameText() const;

    uint16_t m_groupId;
    CPhonebook* m_model = nullptr;
    bool m_addMode = false;
    bool m_readOnly = false;
    bool m_viewOnly = false;
    bool m_prepared = false;
    bool m_rtl;
    CKString m_placeholder;
    CKString m_nameAtStart;  // an existing group's name as the book holds it
    // The members listed when the dialog came up: only these can have been taken out by the user.
    std::set<uint16_t> m_listedAtStart;

    std::unique_ptr<ListViewUIControl> m_memberList;
    KEdit m_nameFilter;
    PlaceholderField m_namePlaceholder;  // above the filter; unhooked first
    BitmapButton m_addButton, m_removeButton, m_helpButton;
    UniqueGdiObject m_pictureBitmap;
    TransparentPicture m_picture;
};
