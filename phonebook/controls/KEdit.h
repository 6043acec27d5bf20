#pragma once
#include <windows.h>

#include <bitset>
#include <string>

#include "CKString.h"
#include "WindowSubclasser.h"

// A filter on an edit control that refuses characters outside an allowed set: typed ones with
// a beep, pasted ones (and those the control puts in by itself: undo, an input method) are left
// out with a beep. Only what the user puts in is filtered: a text the program sets (a stored
// value shown for editing) stays as it is, also when the field loses the focus, so a value that
// the user does not touch is never changed behind the user's back.
//
// The set is written in a small notation, read from left to right: "\x" stands for x; "a-z"
// stands for a to z by code (a hyphen first or last stands for itself; a range written
// downwards stands for its two ends only); every other character for itself; a "\" at the end
// ends the notation. Characters are whole UTF-16 code units.
class KEdit : private WindowSubclasser {
public:
    KEdit();  // empty set
    ~KEdit() override;

    // True for Ctrl+C, Backspace, Ctrl+X and Ctrl+Z (3, 8, 24, 26); false for Ctrl+V (22);
    // otherwise whether the character is in the set.
    virtual bool IsCharAllowed(wchar_t c) const;
    // Adds (add) or removes the characters of the notation.
    void AllowChars(const CKString& notation, bool add);
    // Adds the notation's characters, or every character when notation is null, then hooks the
    // dialog's control. False when the control could not be hooked.
    bool AttachEdit(int controlId, HWND dialog, const CKString* notation);

    HWND Edit() const { return m_edit; }

protected:
    // The refusal sound (MessageBeep(0xFFFFFFFF)).
    virtual void Beep();

private:
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    // The text with the characters outside the set left out; dropped tells whether any were.
    bool IsTextCharAllowed(wchar_t c) const;
    CKString Filtered(const wchar_t* text, bool singleLine, bool& dropped) const;
    LRESULT Paste(HWND window);
    LRESULT CallPreviousFiltered(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void FilterInserted(HWND window, const std::wstring& before, const std::wstring& after);

    std::bitset<0x10000> m_allowed;
    HWND m_edit = nullptr;
};
