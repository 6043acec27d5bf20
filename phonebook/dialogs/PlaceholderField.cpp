/*
 * Keeps a placeholder text working in an edit control by hooking the control's messages. Attach
 * installs the hook with this object's address, and Procedure uses that address to reach
 * HandleMessage, which acts before or after passing each message down the chain. m_edit is set
 * only while the hook is in place, and the object has to outlive the hook, so the destructor
 * detaches.
 */
#include "PlaceholderField.h"

#include <commctrl.h>

#include <string>

namespace {

// Together with the procedure this identifies the hook, so installing and removing must use the
// same pair. Several fields can share it because each hook belongs to its own window.
constexpr UINT_PTR kSubclassId = 0x4B50;

CKString WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    CKString text;
    if (length <= 0) return text;
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, buffer.data(), length + 1);
    return CKString(buffer.c_str(), got);
}

}  // namespace

PlaceholderField::~PlaceholderField() { Detach(); }

bool PlaceholderField::Attach(HWND dialog, int controlId, const CKString& placeholder) {
    // Letting go first allows one object to be moved to another control. m_edit is set only after
    // the hook succeeds, so a failed call leaves the object detached.
    Detach();
    HWND edit = dialog ? GetDlgItem(dialog, controlId) : nullptr;
    if (!edit || !SetWindowSubclass(edit, &PlaceholderField::Procedure, kSubclassId,
                                    reinterpret_cast<DWORD_PTR>(this)))
        return false;
    m_edit = edit;
    m_placeholder = placeholder;
    return true;
}

void PlaceholderField::Detach() {
    if (!m_edit) return;
    if (IsWindow(m_edit)) RemoveWindowSubclass(m_edit, &PlaceholderField::Procedure, kSubclassId);
    m_edit = nullptr;
    m_selectAfterClick = false;
}

bool PlaceholderField::IsNotGiven(const CKString& text, const CKString& placeholder) {
    // An empty placeholder is never compared; then only blank text counts as not given.
    return text.IsBlank() || (!placeholder.IsEmpty() && text.CompareNoCase(placeholder.GetString()) == 0);
}

bool PlaceholderField::ShowsPlaceholder(HWND window) const {
    // Without the first test an empty field would match an empty placeholder. The text is read
    // afresh each time, so no flag can fall out of step with it.
    return !m_placeholder.IsEmpty() && WindowText(window).CompareNoCase(m_placeholder.GetString()) == 0;
}

LRESULT CALLBACK PlaceholderField::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                             UINT_PTR, DWORD_PTR self) {
    return reinterpret_cast<PlaceholderField*>(self)->HandleMessage(window, message, wParam, lParam);
}

LRESULT PlaceholderField::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KILLFOCUS: {
            if (!ShowsPlaceholder(window)) break;
            // The filter below sees an empty field and has nothing to strip; the placeholder
            // comes back as it was (the dialog's own focus-loss rule may already have put it).
            const CKString shown = WindowText(window);
            SetWindowTextW(window, L"");
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            // Handlers run by the call above may have destroyed the window or filled the field, so
            // only a live and still empty field gets the text back.
            if (IsWindow(window) && GetWindowTextLengthW(window) == 0)
                SetWindowTextW(window, shown.GetString());
            return result;
        }
        case WM_SETFOCUS: {
            // The edit handles the focus first, so that its own processing cannot undo the
            // selection made afterwards.
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            if (ShowsPlaceholder(window)) SendMessageW(window, EM_SETSEL, 0, -1);
            return result;
        }
        case WM_LBUTTONDOWN: {
            // A click that brings the focus: the click itself places the caret, so the
            // placeholder is selected when the button comes up.
            const bool hadFocus = GetFocus() == window;
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            m_selectAfterClick = !hadFocus && ShowsPlaceholder(window);
            return result;
        }
        case WM_LBUTTONUP: {
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            if (m_selectAfterClick) {
                m_selectAfterClick = false;
                DWORD start = 0, end = 0;
                SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                             reinterpret_cast<LPARAM>(&end));
                // Equal ends mean a plain click, and the whole placeholder is selected. A drag
                // over two characters gives 0 and 2, and the user's selection is kept.
                if (start == end && ShowsPlaceholder(window)) SendMessageW(window, EM_SETSEL, 0, -1);
            }
            return result;
        }
        case WM_NCDESTROY:
            // The last message the window gets: the hook is removed and m_edit cleared, so a later
            // Detach does nothing. The message still goes on to the rest of the chain.
            RemoveWindowSubclass(window, &PlaceholderField::Procedure, kSubclassId);
            m_edit = nullptr;
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}
