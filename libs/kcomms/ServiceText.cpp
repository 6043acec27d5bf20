/*
 * Cleans a text in one pass, then trims and cuts it, so dropped characters do not count towards
 * the limit.
 */
#include "ServiceText.h"

#include <string>

namespace {

bool IsControl(wchar_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F); }

// Embeddings and overrides (U+202A to U+202E) and isolates (U+2066 to U+2069).
bool IsDirectionControl(wchar_t ch) { return (ch >= 0x202A && ch <= 0x202E) || (ch >= 0x2066 && ch <= 0x2069); }

}  // namespace

CKString FormatServiceText(const CKString& text, bool multiLine) {
    CKString lines = text;
    // Pairs go first; otherwise a CR LF would become two line breaks.
    lines.Replace(L"\r\n", L"\n");
    lines.Replace(L'\r', L'\n');
    std::wstring kept;
    kept.reserve(lines.GetLength());
    for (int i = 0; i < lines.GetLength(); ++i) {
        wchar_t ch = lines.GetAt(i);
        if (ch == L'\n' || ch == L'\t') {
            kept += multiLine ? ch : L' ';
        } else if (!IsControl(ch) && !IsDirectionControl(ch)) {
            kept += ch;
        }
    }
    CKString shown(kept);
    shown.Trim();
    if (shown.GetLength() > kLongestServiceText) {
        int cut = kLongestServiceText;
        // A high surrogate at index 2047 would lose its partner at 2048, so the cut moves to 2047.
        if (shown.GetAt(cut - 1) >= 0xD800 && shown.GetAt(cut - 1) <= 0xDBFF) --cut;
        shown.Truncate(cut);
        // The cut may have left blanks at the new end.
        shown.TrimRight();
    }
    return shown;
}
