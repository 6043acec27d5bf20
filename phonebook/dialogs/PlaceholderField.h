#pragma once
#include <windows.h>

#include "CKString.h"

// The placeholder of a required edit field: a real text of the field ("...") that stands for
// "not given yet". It sits above the field's KEdit filter and keeps the placeholder out of the
// filter's reach: while the field shows it, losing the focus neither strips it nor beeps,
// whatever characters it is made of. Entering the field by a click selects the placeholder, as
// entering by Tab does, so typing replaces it.
//
// Hooked through the common controls' subclass chain, above whatever hooked the field before.
class PlaceholderField {
public:
    PlaceholderField() = default;
    ~PlaceholderField();
    PlaceholderField(const PlaceholderField&) = delete;
    PlaceholderField& operator=(const PlaceholderField&) = delete;

    // Hooks the dialog's edit control. False when it cannot be hooked.
    bool Attach(HWND dialog, int controlId, const CKString& placeholder);
    void Detach();

    // The text counts as not given: blank, or the placeholder (case ignored).
    static bool IsNotGiven(const CKString& text, const CKString& placeholder);

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR self);
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool ShowsPlaceholder(HWND window) const;

    HWND m_edit = nullptr;
    CKString m_placeholder;
    bool m_selectAfterClick = false;
};
