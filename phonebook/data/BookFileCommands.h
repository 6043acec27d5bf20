#pragma once
#include <windows.h>

#include <functional>

#include "CKString.h"

class CPhonebook;

// The items of the main dialog that the file commands read and write.
struct MainDialogBookState {
    CKString bookPath;          // the open book ("" when none)
    CKString personalBookPath;  // -p
    bool noFileCommands = false;    // -t
    bool readOnlyRequest = false;   // -^
    int bookKind = 0;               // 0 none, 1 local, 2 shared
    bool editable = true;
    bool rightToLeft = false;
};

// The New, Open and Save As commands of the main dialog and the opening of a book by path
// (command line, Open, a dropped file), with the offer to convert an old book. Works on the
// main dialog's model and items; enables the new-entry and new-group buttons (1398, 1399) of
// the main window by the editable flag. User-interface thread only.
class BookFileCommands {
public:
    // afterCommand: the main dialog refreshes its search box texts and its title.
    BookFileCommands(HWND mainWindow, CPhonebook& model, MainDialogBookState& state,
                     std::function<void()> afterCommand);

    void NewBookCommand();
    bool OpenBookCommand();
    void SaveBookAsCommand();
    // Opens the book, offering to convert an old one; falls back to the previous book when it
    // cannot be opened. Also enables or disables controls 1398/1399 of the main window.
    bool OpenBookFile(const CKString& path);

    // Availability, for the main dialog's menu and accelerators.
    bool CanCreate() const;
    bool CanOpen() const;
    bool CanSaveAs() const;

    // The kind a book gets from its recorded path: 2 (shared) on drives G: to Z:, on paths that
    // begin with two backslashes, or when a read-only open was requested; else 1 (local).
    static int BookKindForPath(const CKString& path, bool readOnlyRequest);
    // The name of the converted book: the path with the file name's extension replaced by
    // "kpb2" (appended when the file name has none).
    static CKString ConvertedBookName(const CKString& oldPath);

private:
    // Opens the book (offering to convert an old one when asked), shows it and sets kind and
    // editable flag; when it cannot be opened, the previous book comes back.
    bool OpenAndShow(const CKString& path, const CKString& previous, bool offerConversion);
    // Opens the previous book again and shows it; without one (or when it cannot be opened)
    // no book is open afterwards.
    bool ReopenPrevious(const CKString& path);
    // Kind and editable flag of a book just opened under its recorded path.
    void ApplyBookState(const CKString& recordedPath);
    // Controls 1398/1399: enabled when the open book may be changed.
    void EnableEntryButtons();
    void AfterCommand();
    // Warning box owned by the main window with the system's text for an error code.
    void ShowSystemError(DWORD error);
    int WarningBox(const CKString& text, const CKString& caption, UINT buttons);

    HWND m_mainWindow;
    CPhonebook& m_model;
    MainDialogBookState& m_state;
    std::function<void()> m_afterCommand;
};
