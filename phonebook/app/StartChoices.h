#pragma once
#include <windows.h>

#include "CKString.h"

// What the main window offers while no book is open: a line that says what to do, and buttons
// for the user's default book (when it exists), for opening a book and for making a new one,
// in the place of the list. And the book this user last had open, remembered under the user's
// key of the program so that a start without a book path opens it again.
class StartChoices {
public:
    // The buttons' commands.
    enum class Choice { None, DefaultBook, OpenBook, NewBook };

    // At WM_INITDIALOG: the controls' texts.
    void Attach(HWND window);
    // Shows the choices in the list's place when no book is open, else the list.
    void Update(bool bookOpen, bool canOpen, bool canCreate);
    // The choice of a button of the window; None for any other control.
    static Choice ChoiceOf(UINT controlId);
    // The default book's path when that book exists; empty otherwise.
    const CKString& DefaultBook() const { return m_defaultBook; }

    // The book this user last had open: empty when none is remembered or it no longer exists.
    static CKString LastBook();
    // Remembers the book for the next start; false when it cannot be written.
    static bool RememberBook(const CKString& path);

    static constexpr wchar_t kLastBookValue[] = L"LastBook";

private:
    HWND m_window = nullptr;
    CKString m_defaultBook;
};
