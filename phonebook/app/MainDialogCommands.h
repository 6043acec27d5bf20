#pragma once
#include <windows.h>

#include <vector>

#include "BookFileCommands.h"
#include "CKString.h"
#include "CPhonebook.h"
#include "ListViewUIControl.h"
#include "OpenBookState.h"

// The commands of the main window and when each is available: the file commands, the entry and
// group dialogs, delete, import and export, the copy to the personal book, help and the about
// box. Every dialog a command opens is owned by the main window; when it closes, the keyboard
// focus goes back to the list, on the row the dialog was about. Made when the main window has
// its model, list and file commands, and gone before them.
class MainDialogCommands {
public:
    MainDialogCommands(HWND window, CPhonebook& model, ListViewUIControl& list, MainDialogBookState& state,
                       BookFileCommands& files);
    MainDialogCommands(const MainDialogCommands&) = delete;
    MainDialogCommands& operator=(const MainDialogCommands&) = delete;

    // Whether a command of the accelerators or the file menu can be carried out now.
    bool IsAvailable(UINT command) const;
    // Carries out a command of the accelerators or the file menu; the caller has asked whether
    // it is available.
    void Run(UINT command);

    // The ways into the entry and group dialogs.
    enum class ItemDialog {
        SelectedRow,  // the selected row: edit button, Ctrl+E, Enter on the list, double click
        NewEntry,     // new-entry button, Ctrl+R
        NewGroup,     // new-group button, Ctrl+G
    };
    // Every way into the entry and group dialogs goes through here. The book's editability
    // decides the mode: a book that may not be changed (shared, opened on a read-only request,
    // or held read-only) shows its rows in view mode and takes no new entry or group.
    void OpenItemDialog(ItemDialog which);
    void Delete();
    void AddToPersonalBook();
    void Help();
    void About();
    void ShowFileMenu(HWND button);
    // A book dropped on the window, opened as the Open command opens one.
    void OpenDroppedBook(const CKString& path);

    // The open book may be changed from this window.
    bool CanChangeBook() const;
    OpenBookState OpenBook() const { return {m_state.bookKind, CanChangeBook()}; }
    int SelectedCount() const { return m_list.SelectedCount(); }
    bool IsBookOpen() const { return m_model.IsOpen(); }
    // The storage binding holds the open book read-only / read-write.
    bool IsBookReadOnly() const { return IsBookOpen() && m_model.DB().IsReadOnly(); }
    bool IsBookWritable() const { return IsBookOpen() && !m_model.DB().IsReadOnly(); }
    // There is a personal book to copy to, and it is not the open book.
    bool CanAddToPersonalBook() const;

private:
    void OpenSelectedRow(bool viewOnly);
    void NewEntry();
    void NewGroup();
    void Import();
    void Export();
    void RunFileCommand(UINT command);

    // The engine id of every row, and of the one selected row (kNoItemData when not one).
    std::vector<LPARAM> RowIds() const;
    LPARAM SelectedRowId() const;
    // The one row that a list filled anew holds and the earlier rows did not.
    LPARAM NewRowId(const std::vector<LPARAM>& before) const;
    // The keyboard focus goes to the list, on the row with this id when there is one (it is then
    // the one selected row), else on the first selected row, else (unselected) on the row at
    // fallbackIndex or the last row before it.
    void ReturnFocusToList(LPARAM rowId, int fallbackIndex = 0);

    HWND m_window;
    CPhonebook& m_model;
    ListViewUIControl& m_list;
    MainDialogBookState& m_state;
    BookFileCommands& m_files;
};
