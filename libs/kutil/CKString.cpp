/*
 * Wraps a std::wstring in a string class with int lengths and positions, counted in UTF-16 units.
 * Null text pointers are mostly taken as empty text, counts are clamped to the string rather than
 * rejected, and a search that finds nothing returns -1. Narrow text passes through FromMultiByte
 * on the way in and GetAsMultiByte on the way out. Methods such as Trim and MakeLower change the
 * string itself and return it for chaining, while Left, Mid and Right return copies.
 */
#include "CKString.h"

#include <cwchar>
#include <vector>

namespace {

// C1_SPACE takes in tabs and line breaks as well as blanks. If the system call fails, the
// character counts as not white space.
bool IsWhiteSpace(wchar_t ch) {
    WORD type = 0;
    return GetStringTypeW(CT_CTYPE1, &ch, 1, &type) && (type & C1_SPACE) != 0;
}

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

int ClampCount(int value, int limit) { return value < 0 ? 0 : (value > limit ? limit : value); }

}  // namespace

CKString::CKString() = default;
CKString::CKString(const wchar_t* text) : m_text(text ? text : L"") {}
// The length is trusted as given: exactly that many units are copied, zeros included, so the
// caller must own them all. Zero or less gives an empty string.
CKString::CKString(const wchar_t* text, int length) {
    if (text && length > 0) m_text.assign(text, static_cast<size_t>(length));
}
CKString::CKString(const std::wstring& text) : m_text(text) {}
CKString::CKString(const char* narrowText) { *this = FromMultiByte(narrowText, -1, CP_ACP); }
CKString::CKString(const CKString& other) = default;
CKString::CKString(CKString&& other) noexcept = default;
CKString::~CKString() = default;
CKString& CKString::operator=(const CKString& other) = default;
CKString& CKString::operator=(CKString&& other) noexcept = default;
CKString& CKString::operator=(const wchar_t* text) {
    m_text = text ? text : L"";
    return *this;
}

// A negative length means zero-terminated text. The first conversion call only measures and the
// second fills the string. Since the length passed on leaves out the terminator, no stray zero
// ends up in the result. Text that cannot be converted gives an empty string.
CKString CKString::FromMultiByte(const char* text, int length, UINT codePage) {
    CKString result;
    if (!text) return result;
    if (length < 0) length = static_cast<int>(strlen(text));
    if (length == 0) return result;
    int needed = MultiByteToWideChar(codePage, 0, text, length, nullptr, 0);
    if (needed <= 0) return result;
    result.m_text.resize(static_cast<size_t>(needed));
    MultiByteToWideChar(codePage, 0, text, length, result.m_text.data(), needed);
    return result;
}

CKString CKString::FromUtf8(const char* text, int length) { return FromMultiByte(text, length, CP_UTF8); }

int CKString::GetLength() const { return static_cast<int>(m_text.size()); }
bool CKString::IsEmpty() const { return m_text.empty(); }
// An empty string counts as blank too.
bool CKString::IsBlank() const {
    for (wchar_t ch : m_text)
        if (!IsWhiteSpace(ch)) return false;
    return true;
}
void CKString::Empty() { m_text.clear(); }
const wchar_t* CKString::GetString() const { return m_text.c_str(); }
wchar_t CKString::GetAt(int index) const {
    return index >= 0 && index < GetLength() ? m_text[static_cast<size_t>(index)] : L'\0';
}
const std::wstring& CKString::Std() const { return m_text; }

void CKString::Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

// The old text is cleared before formatting, so no argument may point into this string.
// AppendFormat formats into a separate string first and does not have this limit.
void CKString::FormatV(const wchar_t* format, va_list args) {
    m_text.clear();
    if (!format) return;
    // The Microsoft C runtime's formatter: %s is a wide text in a wide format.
    std::vector<wchar_t> buffer(256);
    for (;;) {
        // Each attempt uses up its va_list, so every round works on a fresh copy.
        va_list copy;
        va_copy(copy, args);
        int written = _vsnwprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
        // _vsnwprintf returns a negative number when the text does not fit, and exactly the buffer
        // size when it fits without its terminator. Both cases go round again with a larger
        // buffer.
        if (written >= 0 && static_cast<size_t>(written) < buffer.size()) {
            m_text.assign(buffer.data(), static_cast<size_t>(written));
            return;
        }
        // The buffer grows from 256 to 1024 and so on up to 16,777,216 units. A formatting error
        // also returns a negative number and looks like a short buffer, so this limit is what ends
        // the loop; the string then stays empty.
        if (buffer.size() >= (1u << 24)) return;  // a format that never fits
        buffer.resize(buffer.size() * 4);
    }
}

void CKString::AppendFormat(const wchar_t* format, ...) {
    CKString more;
    va_list args;
    va_start(args, format);
    more.FormatV(format, args);
    va_end(args);
    m_text += more.m_text;
}

int CKString::Find(wchar_t ch, int start) const {
    if (start < 0) start = 0;
    if (start >= GetLength()) return -1;
    size_t at = m_text.find(ch, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

// Unlike the search for a character, a start equal to the length is allowed, because empty text is
// found there: in "abc", Find(L"", 3) returns 3.
int CKString::Find(const wchar_t* text, int start) const {
    if (!text) return -1;
    if (start < 0) start = 0;
    if (start > GetLength()) return -1;
    size_t at = m_text.find(text, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CKString::ReverseFind(wchar_t ch) const {
    size_t at = m_text.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

CKString CKString::Left(int count) const {
    return CKString(m_text.substr(0, static_cast<size_t>(ClampCount(count, GetLength()))));
}

CKString CKString::Mid(int first) const { return Mid(first, GetLength()); }

// The start is clamped first, then the count to what remains: Mid(3, 10) of "phone" gives "ne". A
// negative start becomes 0 without shortening the count, so Mid(-2, 3) gives "pho".
CKString CKString::Mid(int first, int count) const {
    first = ClampCount(first, GetLength());
    count = ClampCount(count, GetLength() - first);
    return CKString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CKString CKString::Right(int count) const {
    count = ClampCount(count, GetLength());
    return CKString(m_text.substr(m_text.size() - static_cast<size_t>(count)));
}

// Cutting the end first leaves TrimLeft fewer units to move.
CKString& CKString::Trim() { return TrimRight().TrimLeft(); }

CKString& CKString::TrimLeft() {
    size_t first = 0;
    while (first < m_text.size() && IsWhiteSpace(m_text[first])) ++first;
    m_text.erase(0, first);
    return *this;
}

CKString& CKString::TrimRight() {
    size_t end = m_text.size();
    while (end > 0 && IsWhiteSpace(m_text[end - 1])) --end;
    m_text.erase(end);
    return *this;
}

int CKString::Replace(const wchar_t* oldText, const wchar_t* newText) {
    if (!oldText || !*oldText) return 0;
    // Both texts are copied before the first change, so either pointer may point into this string.
    std::wstring from(oldText), to(newText ? newText : L"");
    int count = 0;
    // The search goes on behind the inserted text, so a replacement that contains the old text
    // cannot loop: "a" to "aa" turns "aba" into "aabaa" and returns 2.
    for (size_t at = m_text.find(from); at != std::wstring::npos; at = m_text.find(from, at + to.size())) {
        m_text.replace(at, from.size(), to);
        ++count;
    }
    return count;
}

int CKString::Replace(wchar_t oldChar, wchar_t newChar) {
    int count = 0;
    for (wchar_t& ch : m_text) {
        if (ch == oldChar) {
            ch = newChar;
            ++count;
        }
    }
    return count;
}

int CKString::Remove(wchar_t ch) {
    size_t before = m_text.size();
    std::erase(m_text, ch);
    return static_cast<int>(before - m_text.size());
}

CKString& CKString::MakeLower() {
    if (!m_text.empty()) CharLowerBuffW(m_text.data(), static_cast<DWORD>(m_text.size()));
    return *this;
}

CKString& CKString::MakeUpper() {
    if (!m_text.empty()) CharUpperBuffW(m_text.data(), static_cast<DWORD>(m_text.size()));
    return *this;
}

// A negative length leaves the string as it is, whereas Left with a negative count returns empty
// text.
CKString& CKString::Truncate(int length) {
    if (length >= 0 && length < GetLength()) m_text.resize(static_cast<size_t>(length));
    return *this;
}

int CKString::Compare(const wchar_t* text) const { return Sign(m_text.compare(text ? text : L"")); }

// CompareStringOrdinal returns 1, 2 or 3, and subtracting CSTR_EQUAL, which is 2, gives -1, 0 or 1
// as in Compare. Its 0 means failure, and then the case-sensitive comparison decides.
int CKString::CompareNoCase(const wchar_t* text) const {
    if (!text) text = L"";
    int result = CompareStringOrdinal(m_text.c_str(), GetLength(), text, -1, TRUE);
    return result == 0 ? Compare(text) : result - CSTR_EQUAL;
}

// Measures first and then converts, like FromMultiByte. The two last arguments must stay null,
// because WideCharToMultiByte rejects them for CP_UTF8.
std::string CKString::GetAsMultiByte(UINT codePage) const {
    std::string result;
    if (m_text.empty()) return result;
    int needed = WideCharToMultiByte(codePage, 0, m_text.c_str(), GetLength(), nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return result;
    result.resize(static_cast<size_t>(needed));
    WideCharToMultiByte(codePage, 0, m_text.c_str(), GetLength(), result.data(), needed, nullptr, nullptr);
    return result;
}

std::string CKString::GetAsUtf8() const { return GetAsMultiByte(CP_UTF8); }

CKString& CKString::operator+=(const CKString& text) {
    m_text += text.m_text;
    return *this;
}
CKString& CKString::operator+=(const wchar_t* text) {
    if (text) m_text += text;
    return *this;
}
CKString& CKString::operator+=(wchar_t ch) {
    m_text += ch;
    return *this;
}
CKString operator+(const CKString& a, const CKString& b) { return CKString(a.m_text + b.m_text); }
CKString operator+(const CKString& a, const wchar_t* b) { return CKString(a.m_text + (b ? b : L"")); }
CKString operator+(const wchar_t* a, const CKString& b) { return CKString((a ? a : L"") + b.m_text); }
bool CKString::operator==(const CKString& other) const { return m_text == other.m_text; }
bool CKString::operator==(const wchar_t* other) const { return m_text == (other ? other : L""); }
// Orders by unit value and so by case: "Z" comes before "a".
bool CKString::operator<(const CKString& other) const { return m_text < other.m_text; }
