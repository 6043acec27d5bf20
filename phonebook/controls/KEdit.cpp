#include "KEdit.h"

#include <string>

namespace {

constexpr wchar_t kCopy = 3, kBackspace = 8, kCut = 24, kUndo = 26, kPasteKey = 22;

// Reads the notation into the set: every character it names is added (or removed).
void ApplyNotation(const CKString& notation, std::bitset<0x10000>& set, bool add) {
    const std::wstring& text = notation.Std();
    const size_t length = text.size();
    wchar_t last = 0;  // the character taken just before
    for (size_t i = 0; i < length; ++i) {
        wchar_t c = text[i];
        if (c == L'\\') {
            if (i + 1 >= length) break;  // a backslash at the end ends the notation
            c = text[++i];
        } else if (c == L'-' && i > 0 && i + 1 < length) {
            // A range from the character before to the one after: the first is already in.
            wchar_t to = text[++i];
            if (to == L'\\') {
                if (i + 1 >= length) break;
                to = text[++i];
            }
            for (unsigned code = static_cast<unsigned>(last) + 1; code < to; ++code) set.set(code, add);
            set.set(to, add);  // a range written downwards stands for its two ends
            last = to;
            continue;
        }
        set.set(c, add);
        last = c;
    }
}

}  // namespace

KEdit::KEdit() = default;

KEdit::~KEdit() { Unhook(); }

bool KEdit::IsCharAllowed(wchar_t c) const {
    if (c == kCopy || c == kBackspace || c == kCut || c == kUndo) return true;
    if (c == kPasteKey) return false;
    return m_allowed.test(c);
}

void KEdit::AllowChars(const CKString& notation, bool add) { ApplyNotation(notation, m_allowed, add); }

bool KEdit::AttachEdit(int controlId, HWND dialog, const CKString* notation) {
    if (notation)
        AllowChars(*notation, true);
    else
        m_allowed.set();
    HWND edit = dialog ? GetDlgItem(dialog, controlId) : nullptr;
    if (!edit || !Hook(edit)) return false;
    m_edit = edit;
    return true;
}

void KEdit::Beep() { MessageBeep(0xFFFFFFFF); }

// The editing keys are let through as keystrokes; inside a text they count only when the set
// holds them.
bool KEdit::IsTextCharAllowed(wchar_t c) const {
    if (c == kCopy || c == kBackspace || c == kCut || c == kUndo || c == kPasteKey) return m_allowed.test(c);
    return IsCharAllowed(c);
}

CKString KEdit::Filtered(const wchar_t* text, bool singleLine, bool& dropped) const {
    CKString kept;
    dropped = false;
    for (const wchar_t* p = text; *p; ++p) {
        // A single-line field takes pasted text up to its first line break, as the control does.
        if (singleLine && (*p == L'\r' || *p == L'\n')) break;
        if (IsTextCharAllowed(*p))
            kept += *p;
        else
            dropped = true;
    }
    return kept;
}

namespace {

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

// Messages on which the control may put text in by itself: Shift+Insert and the other keys,
// the context menu's Paste, the middle button, an input method's result, undo.
bool MayInsertText(UINT message) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_CONTEXTMENU:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
    case WM_UNDO:
    case EM_UNDO:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Pastes the clipboard's text without the characters outside the set.
LRESULT KEdit::Paste(HWND window) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    if ((style & ES_READONLY) || !IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(window))
        return CallPreviousFiltered(window, WM_PASTE, 0, 0);
    CKString text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    bool dropped = false;
    const CKString kept = Filtered(text.GetString(), (style & ES_MULTILINE) == 0, dropped);
    if (!dropped) return CallPreviousFiltered(window, WM_PASTE, 0, 0);
    Beep();
    // Undoable like the control's own paste.
    if (!kept.IsEmpty()) CallPrevious(window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(kept.GetString()));
    return 0;
}

// The control changed its text by itself: the characters it put in that are outside the set
// are taken out again, the rest of the text stays as it was.
void KEdit::FilterInserted(HWND window, const std::wstring& before, const std::wstring& after) {
    size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
    size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const std::wstring inserted = after.substr(head, after.size() - head - tail);
    bool dropped = false;
    const CKString kept = Filtered(inserted.c_str(), false, dropped);
    if (!dropped) return;
    CallPrevious(window, EM_SETSEL, head, head + inserted.size());
    // Not undoable: undoing would bring the refused characters back.
    CallPrevious(window, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(kept.GetString()));
    Beep();
}

// The previous procedure, then the filter on whatever it put into the text.
LRESULT KEdit::CallPreviousFiltered(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const std::wstring before = WindowText(window);
    const LRESULT result = CallPrevious(window, message, wParam, lParam);
    if (!IsWindow(window)) return result;
    const std::wstring after = WindowText(window);
    if (after != before) FilterInserted(window, before, after);
    return result;
}

LRESULT KEdit::HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    m_edit = window;
    switch (message) {
    case WM_CHAR:
    case WM_IME_CHAR:
        if (!IsCharAllowed(static_cast<wchar_t>(wParam))) {
            Beep();
            return 1;
        }
        break;
    case WM_PASTE:
        return Paste(window);
    case EM_REPLACESEL: {
        // Text put in by another program: the same filter as a paste.
        const auto* text = reinterpret_cast<const wchar_t*>(lParam);
        if (!text) break;
        bool dropped = false;
        const CKString kept = Filtered(text, false, dropped);
        if (!dropped) break;
        Beep();
        return CallPrevious(window, message, wParam, reinterpret_cast<LPARAM>(kept.GetString()));
    }
    default:
        if (MayInsertText(message)) return CallPreviousFiltered(window, message, wParam, lParam);
        break;
    }
    return CallPrevious(window, message, wParam, lParam);
}
