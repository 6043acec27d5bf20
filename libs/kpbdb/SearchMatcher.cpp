/*
 * Decides whether a phonebook record fits the search tokens. SetCriteria replaces the token list,
 * reading wide or ANSI blocks and passing each text to AddToken, which stores it in lower case and
 * in a compact form of letters and digits. Matches brings the record's name, organization and fax
 * number into the same forms, so that plain unit comparison is enough. Both sides must go through
 * FoldCase and Compact, or equal texts would no longer compare equal.
 */
#include "SearchMatcher.h"

#include <windows.h>

#include "kpbdb/KpbdbTypes.h"

namespace kpbdb {
namespace {

constexpr int kMaxTokens = 64;  // a criteria array longer than this is not the application's

// ASCII is settled without a system call; Windows classifies the rest, so "ü" counts as a letter.
bool IsAlnum(wchar_t c) {
    if (c < 0x80) return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
    return IsCharAlphaNumericW(c) != FALSE;
}

// A word starts at a letter or digit that follows neither a letter, a digit nor an apostrophe
// ("O'Brien" is one word).
bool IsWordStart(const std::wstring& s, size_t i) {
    if (!IsAlnum(s[i])) return false;
    return i == 0 || (!IsAlnum(s[i - 1]) && s[i - 1] != L'\'');
}

// Text of a narrow book holds one ANSI byte per unit. One byte of 0x80 or more sends the whole
// text through the conversion, because in a double-byte code page a byte may only make sense with
// its neighbour. A narrow text must fit the kMaxExtraLength buffers.
std::wstring Widen(const Text& text, bool wideBook) {
    std::wstring out(text.length, L'\0');
    bool ascii = true;
    for (int i = 0; i < text.length; ++i) {
        out[i] = wchar_t(text.units[i]);
        if (text.units[i] >= 0x80) ascii = false;
    }
    if (wideBook || ascii) return out;
    char bytes[kMaxExtraLength];
    for (int i = 0; i < text.length; ++i) bytes[i] = char(text.units[i]);
    wchar_t wide[kMaxExtraLength];
    int n = MultiByteToWideChar(CP_ACP, 0, bytes, text.length, wide, kMaxExtraLength);
    return std::wstring(wide, n > 0 ? n : 0);
}

// Drops everything but letters and digits and notes where each word begins in the shortened text.
// "+49 30 1234" becomes "49301234" with the starts 0, 2 and 4.
std::wstring Compact(const std::wstring& s, std::vector<size_t>* wordStarts) {
    std::wstring out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!IsAlnum(s[i])) continue;
        if (wordStarts && IsWordStart(s, i)) wordStarts->push_back(out.size());
        out.push_back(s[i]);
    }
    return out;
}

bool MatchesWordStart(const std::wstring& folded, const std::wstring& token) {
    if (token.size() > folded.size()) return false;
    for (size_t i = 0; i + token.size() <= folded.size(); ++i)
        if (IsWordStart(folded, i) && folded.compare(i, token.size(), token) == 0) return true;
    return false;
}

}  // namespace

// CharLowerBuffW works in place and keeps the length; pure ASCII text never needs it.
std::wstring FoldCase(std::wstring text) {
    bool ascii = true;
    for (auto& c : text) {
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c + 32);
        else if (c >= 0x80)
            ascii = false;
    }
    if (!ascii && !text.empty()) CharLowerBuffW(text.data(), DWORD(text.size()));
    return text;
}

void SearchMatcher::AddToken(const std::wstring& token) {
    std::wstring text = token;
    while (!text.empty() && text.back() == L'*') text.pop_back();
    if (text.empty()) return;  // a bare "*" matches everything
    Token t;
    t.text = FoldCase(text);
    t.compact = Compact(t.text, nullptr);
    m_tokens.push_back(std::move(t));
}

void SearchMatcher::SetCriteria(SearchCriteria criteria, bool wideTokens) {
    m_tokens.clear();
    if (!criteria) return;
    for (int i = 0; i < kMaxTokens; ++i) {
        const SearchTokenBlock* block = criteria[i];
        // The array ends at the first null block or null token.
        if (!block || !block->token) break;
        std::wstring token;
        if (wideTokens) {
            const auto* p = static_cast<const wchar_t*>(block->token);
            // At most kSearchTokenUnits - 1 units are read, so a block without a terminator is not
            // overrun.
            for (int k = 0; k < kSearchTokenUnits - 1 && p[k]; ++k) token.push_back(p[k]);
        } else {
            const auto* p = static_cast<const char*>(block->token);
            int n = 0;
            while (n < kSearchTokenUnits - 1 && p[n]) ++n;
            wchar_t wide[kSearchTokenUnits];
            // MultiByteToWideChar treats a length of 0 as an error, so an empty token skips it.
            int w = n ? MultiByteToWideChar(CP_ACP, 0, p, n, wide, kSearchTokenUnits) : 0;
            token.assign(wide, w > 0 ? w : 0);
        }
        AddToken(token);
    }
}

bool SearchMatcher::Matches(const Record& record, bool wideBook) const {
    if (m_tokens.empty()) return true;
    const std::wstring name = FoldCase(Widen(record.Name(), wideBook));
    const std::wstring organization =
        FoldCase(Widen(record.fields[kFieldExtra + kExtraOrganization], wideBook));
    const std::wstring fax = FoldCase(Widen(record.Fax(), wideBook));
    std::vector<size_t> faxStarts;
    const std::wstring faxCompact = Compact(fax, &faxStarts);

    // Each token may match in a different field, but one that matches nowhere rejects the record.
    for (const auto& t : m_tokens) {
        if (MatchesWordStart(name, t.text) || MatchesWordStart(organization, t.text)) continue;
        bool inFax = false;
        // An empty compact text would compare equal at every start, so a token of punctuation
        // alone is not tried on the fax number.
        if (!t.compact.empty()) {
            // In "49301234" the token "301" matches at start 2, while "930" fails because position
            // 1 begins no digit group.
            for (size_t start : faxStarts)
                if (faxCompact.compare(start, t.compact.size(), t.compact) == 0 &&
                    start + t.compact.size() <= faxCompact.size()) {
                    inFax = true;
                    break;
                }
        }
        if (!inFax) return false;
    }
    return true;
}

}  // namespace kpbdb
