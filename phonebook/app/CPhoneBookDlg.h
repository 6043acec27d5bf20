#pragma once
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <vector>

#include "BitmapButton.h"
#include "BookFileCommands.h"
#include "CKString.h"
#include "CPhonebook.h"
#include "DialogBase.h"
#include "ListViewUIControl.h"
#include "Observer.h"

// The window the user works in: the search box, the list of the open book, the row of image
// buttons, the file-commands button with its popup menu and the Close button. A modeless dialog
// owned by the hidden main window. It owns the model and the main list from initialisation to
// close, decides which commands are available and hands each to the code that does the work.
class CPhoneBookDlg : public DialogBase, public Observer {
public:
    static constexpr int kButtonCount = 7;

    CPhoneBookDlg();
    ~CPhoneBookDlg() override;

    // Start-up sets these before the window exists.
    void SetBookPath(const CKString& path) { m_state.bookPath = path; }
    void SetPersonalBookPath(const CKString& path) { m_state.personalBookPath = path; }
    void SetNoFileCommands(bool on) { m_state.noFileCommands = on; }
    void SetReadOnlyRequest(bool on) { m_state.readOnlyRequest = on; }

    // Creates the dialog, not yet shown, owned by the given window: the right-to-left template
    // when the text language is right-to-left. Null on failure.
    HWND Create(HWND owner);

    // From the main list (Observer).
    void Notify(int subjectId) override;

    // What the other windows read.
    int BookKind() const { return m_state.bookKind; }
    bool IsEditable() const { return m_state.editable; }
    bool IsRightToLeft() const { return m_state.rightToLeft; }
    const CKString& BookPath() const { return m_state.bookPath; }
    CPhonebook* Model() const { return m_model.get(); }

    // Whether a command of the accelerators or the file menu can be carried out now.
    bool IsCommandAvailable(UINT command) const;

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
    // The open book may be changed from this window.
    bool CanChangeBook() const;

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();
    SIZE WindowSize() const;
    // Sizing: the places of the controls at the first size, kept as distances from the edges
    // they follow; the list takes the room the window gains.
    void RecordLayout();
    void LayOutControls();
    void RestoreWindowSize();
    void OnDpiChanged(int dpi, const RECT& suggested);
    void FitListColumns();
    void SetUpButtons();
    void MakeTooltips();
    void SetControlTexts();
    void SetTitle();
    void AfterFileCommand();
    void OnCommand(UINT id, UINT code, HWND control);
    void RunCommand(UINT command);
    void OnListNotify(const NMHDR* header);
    static bool MayChangeButtons(UINT code);
    void UpdateSelectionButtons();
    bool OnDrawItem(const DRAWITEMSTRUCT& item);
    void OnDropFiles(HDROP drop);
    void OnClose();
    void WriteWindowSize();
    void ReleaseBook();

    void SearchChanged();
    void ShowFileMenu();
    void OpenSelectedRow(bool viewOnly);
    void DeleteCommand();
    void NewEntryCommand();
    void NewGroupCommand();
    // Button 1410 is shown while the book is read-only and hidden otherwise.
    void ShowPersonalBookButton();
    void ImportCommand();
    void ExportCommand();
    void AddToPersonalBookCommand();
    void HelpCommand();
    void AboutCommand();

    int SelectedCount() const;
    bool IsBookOpen() const;
    // The storage binding holds the open book read-only / read-write.
    bool IsBookReadOnly() const;
    bool IsBookWritable() const;
    // There is a personal book to copy to, and it is not the open book.
    bool CanAddToPersonalBook() const;
    BitmapButton* ButtonFor(UINT controlId);

    CKString m_closeCaption;
    HICON m_icon = nullptr;
    HICON m_smallIcon = nullptr;
    std::unique_ptr<CPhonebook> m_model;
    std::unique_ptr<ListViewUIControl> m_mainList;
    // The book path, the personal book path, both command-line flags, the book kind, the editable
    // flag and the right-to-left flag, shared with the file commands that set them.
    MainDialogBookState m_state;
    std::unique_ptr<BookFileCommands> m_files;
    bool m_searchReady = false;
    bool m_tooltipsMade = false;
    BitmapButton m_buttons[kButtonCount];
    // The buttons that follow the selection; the personal-book button is hidden while the book
    // is writable.
    HWND m_editButton = nullptr;
    HWND m_deleteButton = nullptr;
    HWND m_personalButton = nullptr;
    // The first size of the window (it never gets smaller), the screen scale it was laid out
    // for, and each control's distances from the client area's edges then.
    struct Placement {
        int id;
        RECT margins;  // left, top, right and bottom distances from the client area's edges
        SIZE size;
    };
    SIZE m_minSize = {0, 0};
    int m_dpi = 96;
    std::vector<Placement> m_placements;
};
