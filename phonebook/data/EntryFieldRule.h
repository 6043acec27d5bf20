#pragma once
#include <windows.h>

#include <string>

#include "CKString.h"

// What a stored field of an entry may hold, whichever way the value came in (typed or pasted
// into the entry dialog, imported from delimited text). Every field is one line: a control
// character (a line break or a tab carried in by a quoted value of a text file) becomes a space,
// so the entry dialog and the lists show the value as it is stored. A name never holds the marks
// that the lists and the file format give a meaning ("|", "[" and "]").
namespace EntryFieldRule {

inline constexpr const wchar_t* kRefusedInNames = L"|[]";

inline bool IsControl(wchar_t c) { return c < L' ' || c == 0x7F; }

// The value with each control character turned into a space.
inline CKString OneLine(const CKString& value) {
    std::wstring line = value.Std();
    for (wchar_t& c : line)
        if (IsControl(c)) c = L' ';
    return CKString(line);
}

inline bool IsNameAllowed(const CKString& name) {
    for (const wchar_t* refused = kRefusedInNames; *refused; ++refused)
        if (name.Find(*refused) >= 0) return false;
    return true;
}

// Whether a book of the oldest format (text in the ANSI code page) can hold the text as it is:
// every character has its own byte sequence there, no "?" and no look-alike.
inline bool AnsiCodePageHolds(const CKString& text) {
    if (text.IsEmpty()) return true;
    BOOL usedDefault = FALSE;
    const int length = text.GetLength();
    const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.GetString(), length, nullptr, 0,
                                          nullptr, &usedDefault);
    if (bytes <= 0 || usedDefault) return false;
    // Code pages without best-fit tables still map some characters to look-alikes silently.
    const std::string encoded = text.GetAsMultiByte(CP_ACP);
    return CKString::FromMultiByte(encoded.data(), static_cast<int>(encoded.size()), CP_ACP) == text;
}

}  // namespace EntryFieldRule
