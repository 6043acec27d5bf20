/*
 * Checks whether a text has the shape of an e-mail address, without asking any server. The text is
 * split at its single @ and each half is tested by its own function. Characters beyond ASCII are
 * accepted in both halves, and lengths are counted in wchar_t units, not bytes.
 */
#include "KorviaUtilities.h"

#include <cwchar>

namespace {

bool IsAsciiLetterOrDigit(wchar_t ch) {
    return (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z') || (ch >= L'0' && ch <= L'9');
}

// The three values left out here pass no other test either, so an address containing one is
// refused.
bool IsBeyondAscii(wchar_t ch) { return ch >= 0x80 && ch != 0xA0 && ch != 0x3000 && ch != 0xFEFF; }

bool IsLocalPartCharacter(wchar_t ch) {
    // wcschr also finds the terminator, so a null character inside the text must be ruled out
    // first.
    return IsAsciiLetterOrDigit(ch) || IsBeyondAscii(ch) || (ch && std::wcschr(L"!#$%&'*+-/=?^_`{|}~", ch));
}

bool IsValidLocalPart(const std::wstring& local) {
    if (local.empty() || local.size() > 64) return false;
    if (local.front() == L'.' || local.back() == L'.' || local.find(L"..") != std::wstring::npos) return false;
    for (wchar_t ch : local)
        if (ch != L'.' && !IsLocalPartCharacter(ch)) return false;
    return true;
}

bool IsValidDomain(const std::wstring& domain) {
    if (domain.empty() || domain.size() > 253) return false;
    int labels = 0;
    size_t start = 0;
    std::wstring last;
    for (;;) {
        size_t dot = domain.find(L'.', start);
        std::wstring label = domain.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
        // An empty label comes from a dot at either end or from two in a row.
        if (label.empty() || label.size() > 63 || label.front() == L'-' || label.back() == L'-') return false;
        for (wchar_t ch : label)
            if (ch != L'-' && !IsAsciiLetterOrDigit(ch) && !IsBeyondAscii(ch)) return false;
        ++labels;
        last = label;
        if (dot == std::wstring::npos) break;
        start = dot + 1;
    }
    // A single label such as "localhost" is refused.
    if (labels < 2 || last.size() < 2) return false;
    for (wchar_t ch : last)
        if (!(ch >= L'0' && ch <= L'9')) return true;  // a top-level label is never all digits
    return false;
}

}  // namespace

bool KorviaUtilities::IsEmailAddressValid(const CKString& address) {
    const std::wstring& text = address.Std();
    // This limit is tighter than those of the two halves, which together would allow 64 + 1 + 253
    // = 318.
    if (text.size() > 254) return false;
    size_t at = text.find(L'@');
    if (at == std::wstring::npos || text.find(L'@', at + 1) != std::wstring::npos) return false;
    return IsValidLocalPart(text.substr(0, at)) && IsValidDomain(text.substr(at + 1));
}
