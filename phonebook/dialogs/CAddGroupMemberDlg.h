#pragma once
#include <windows.h>

#include <memory>

#include "BitmapButton.h"
#include "CKString.h"
#include "CPhonebook.h"
#include "DialogBase.h"
#include "GdiOwners.h"
#include "ListViewUIControl.h"
#include "Observer.h"
#include "TransparentPicture.h"

class CPhonebookGroupDlg;

// The modal dialog in which the user picks a group's members: the book's entries above,
// narrowed by a search field, and the chosen members below, a working copy of the group
// dialog's member list that replaces it only on OK. Nothing is written to the book here.
//
// For its run it borrows the model's lists: the search list is the main list and the chosen
// list the second list. When it closes, the model's main list, second list, current list and
// search text are again those of before.
class CAddGroupMemberDlg : public DialogBase, public Observer {
public:
    CAddGroupMemberDlg(CPhonebookGroupDlg& groupDialog, CPhonebook& model);
    ~CAddGroupMemberDlg() override;

    // Runs modally (right-to-left when the text language is).
    INT_PTR Run(HWND owner);

    void Notify(int subjectId) override;

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();
    void OnCommand(UINT id, UINT code);
    void OnSearchChanged();
    void OnAdd();
    void OnRemove();
    void OnOk();
    void ViewSelected(ListViewUIControl& list);
    void UpdateButtons();
    // The model's lists and search text as they were before the run.
    void GiveBackModel();

    CPhonebookGroupDlg& m_groupDialog;
    CPhonebook& m_model;
    std::unique_ptr<ListViewUIControl> m_searchList;
    std::unique_ptr<ListViewUIControl> m_chosenList;
    bool m_searchActive = false;
    bool m_initialised = false;
    bool m_rtl;

    // What the model had before the run.
    bool m_borrowed = false;
    ListViewUIControl* m_previousMainList = nullptr;
    ListViewUIControl* m_previousSecondList = nullptr;
    int m_previousSelector = 1;
    CKString m_previousSearchText;

    BitmapButton m_addButton, m_removeButton, m_helpButton;
    UniqueGdiObject m_bookBitmap, m_groupBitmap;
    TransparentPicture m_bookPicture, m_groupPicture;
};
