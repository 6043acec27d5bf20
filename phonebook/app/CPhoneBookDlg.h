#pragma once
#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "BitmapButton.h"
#include "BookFileCommands.h"
#include "CKString.h"
#include "CPhonebook.h"
#include "DialogBase.h"
#include "ListViewUIControl.h"
#include "MainDialogCommands.h"
#include "MainWindowLayout.h"
#include "Observer.h"
#include "StartChoices.h"
#include "OpenBookState.h"

// The window the user works in: the search box, the list of the open book, the row of image
// buttons, the file-commands button with its popup menu and the Close button. A modeless dialog
// owned by the hidden main window. It owns the model and the main list from initialisation to
// close; its messages go to the layout (size, place and scale) and to the commands (what each
// does and when it is available), the list's notifications, the search and file drops are its
// own.
class CPhoneBookDlg : public DialogBase, public Observer {
public:
    static constexpr int kButtonCount = 7;
    using ItemDialog = MainDialogCommands::ItemDialog;

    CPhoneBookDlg();
    ~CPhoneBookDlg() override;

    // Start-up sets these before the window exists.
    void SetBookPath(const CKString& path) { m_state.bookPath = path; }
    void SetPersonalBookPath(const CKString& path) { m_state.personalBookPath = path; }
    void SetNoFileCommands(bool on) { m_state.noFileCommands = on; }
    void SetReadOnlyRequest(bool on) { m_state.readOnlyRequest = on; }
    // A start without a book path: every book the user opens or makes is remembered for the
    // next such start.
    void SetRememberBooks(bool on) { m_rememberBooks = on; }
    // Tests stand in for the screens the window is put back on; before Create.
    void SetMonitors(MonitorQuery* monitors) { m_layout.SetMonitors(monitors); }

    // Creates the dialog, not yet shown, owned by the given window: the right-to-left template
    // when the text language is right-to-left. Null on failure.
    HWND Create(HWND owner);
    // How start-up shows the window: maximized when it was closed maximized.
    int FirstShowCommand() const { return m_layout.FirstShowCommand(); }

    // From the main list (Observer).
    void Notify(int subjectId) override;

    // What the other windows read.
    int BookKind() const { return m_state.bookKind; }
    bool IsEditable() const { return m_state.editable; }
    bool IsRightToLeft() const { return m_state.rightToLeft; }
    const CKString& BookPath() const { return m_state.bookPath; }
    CPhonebook* Model() const { return m_model.get(); }
    // The open book as the dialogs opened from here are told of it.
    OpenBookState OpenBook() const;

    // Whether a command of the accelerators or the file menu can be carried out now.
    bool IsCommandAvailable(UINT command) const;
    // Every way into the entry and group dialogs (see MainDialogCommands).
    void OpenItemDialog(ItemDialog which);
    // The open book may be changed from this window.
    bool CanChangeBook() const;

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();
    void SetUpButtons();
    void MakeTooltips();
    void SetControlTexts();
    void SetTitle();
    void AfterFileCommand();
    // The choices of a window without a book, or the list of the open one.
    void UpdateStartChoices();
    void OnStartChoice(StartChoices::Choice choice);
    void OnCommand(UINT id, UINT code, HWND control);
    void OnButton(UINT id);
    void RunCommand(UINT command);
    void AfterCommand();
    void OnListNotify(const NMHDR* header);
    static bool MayChangeButtons(UINT code);
    void UpdateSelectionButtons();
    bool OnDrawItem(const DRAWITEMSTRUCT& item);
    void OnDropFiles(HDROP drop);
    void OnClose();
    void ReleaseBook();
    void SearchChanged();
    // Button 1410 is shown while the book is read-only and hidden otherwise.
    void ShowPersonalBookButton();
    bool IsBookReadOnly() const { return m_commands && m_commands->IsBookReadOnly(); }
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
    std::unique_ptr<MainDialogCommands> m_commands;
    MainWindowLayout m_layout;
    StartChoices m_start;
    bool m_rememberBooks = false;
    bool m_searchReady = false;
    bool m_tooltipsMade = false;
    BitmapButton m_buttons[kButtonCount];
    // The buttons that follow the selection; the personal-book button is hidden while the book
    // is writable.
    HWND m_editButton = nullptr;
    HWND m_deleteButton = nullptr;
    HWND m_personalButton = nullptr;
};
