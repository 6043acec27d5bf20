/*
 * Holds one phone book record in one of two layouts, wide or ANSI characters, fixed at
 * construction, and lets callers read and write it as CKString in both. The constructor allocates
 * the buffers for the extra fields and member ids and stores their addresses in the engine
 * structure, so these buffers have to keep their size and place while the record is in use.
 * Setters cut the text to fit and zero the rest of the field; getters stop at the first NUL or at
 * the field's end. Reset empties the record for reuse without allocating again.
 */
#include "EngineRecord.h"

#include <algorithm>
#include <cstring>

#include "kpbdb/KpbdbTypes.h"

namespace {

// The unit count bounds the scan, so a field filled to its last unit without a NUL is still read
// correctly.
CKString WideText(const wchar_t* text, int units) {
    int length = 0;
    while (length < units && text[length]) ++length;
    return CKString(text, length);
}

// A field of that many units, up to its first NUL, into a buffer of capacity units.
void CopyUnits(const wchar_t* text, int units, wchar_t* out, int capacity) {
    if (capacity <= 0) return;
    int length = 0;
    // One unit is kept back for the NUL: with capacity 4, "Smith" becomes "Smi".
    for (; length < units && length < capacity - 1 && text[length]; ++length) out[length] = text[length];
    out[length] = L'\0';
}

std::string NarrowBytes(const char* text, int units) {
    int length = 0;
    while (length < units && text[length]) ++length;
    return std::string(text, static_cast<size_t>(length));
}

void CopyWide(const CKString& text, int limit, wchar_t* buffer, int units) {
    // The units - 1 term keeps room for a terminator whatever limit the caller passes; a negative
    // limit gives an empty field.
    int length = std::min({text.GetLength(), limit, units - 1});
    if (length < 0) length = 0;
    // Clearing the whole field first supplies the terminator and removes the tail of a longer
    // earlier text.
    std::memset(buffer, 0, sizeof(wchar_t) * static_cast<size_t>(units));
    std::memcpy(buffer, text.GetString(), sizeof(wchar_t) * static_cast<size_t>(length));
}

void CopyNarrow(const CKString& text, int limit, char* buffer, int units) {
    // The cut is made in bytes after conversion, because one character may take two. At most units
    // - 1 bytes come back, so the copy below leaves a final NUL.
    std::string bytes = ToAnsi(text, std::min(limit, units - 1));
    std::memset(buffer, 0, static_cast<size_t>(units));
    std::memcpy(buffer, bytes.data(), bytes.size());
}

}  // namespace

// Converts to the ANSI code page and shortens the result to maxBytes. For a one-byte character
// followed by two double-byte ones (5 bytes), maxBytes 3 keeps 3 bytes, while maxBytes 2 keeps
// only 1, since the next character would end at 3.
std::string ToAnsi(const CKString& text, int maxBytes) {
    std::string bytes = text.GetAsMultiByte(CP_ACP);
    if (maxBytes < 0) maxBytes = 0;
    if (bytes.size() <= static_cast<size_t>(maxBytes)) return bytes;
    // Walk whole characters so a lead byte is never left without its trail byte.
    size_t end = 0;
    while (end < bytes.size()) {
        size_t next = end + (IsDBCSLeadByte(static_cast<BYTE>(bytes[end])) ? 2 : 1);
        if (next > static_cast<size_t>(maxBytes)) break;
        end = next;
    }
    bytes.resize(end);
    return bytes;
}

// m_members is sized from m_capacity, so m_capacity has to be declared before it: members are
// initialised in declaration order. Negative counts are treated as 0.
EngineRecord::EngineRecord(bool wide, int extraFieldCount, int capacity)
    : m_wide(wide),
      m_extraFieldCount(extraFieldCount > 0 ? extraFieldCount : 0),
      m_capacity(capacity > 0 ? capacity : 0),
      // Never smaller than the largest book, so a record made for a smaller book cannot be
      // overrun by a group read from a larger one.
      m_members(static_cast<size_t>(std::max(m_capacity, int(kpbdb::kCapacityCurrent))), 0) {
    if (m_wide) {
        m_wideExtras.assign(static_cast<size_t>(m_extraFieldCount),
                            std::vector<wchar_t>(kWideExtraFieldUnits, L'\0'));
        // The addresses are collected only once all buffers exist; resizing a buffer later would
        // leave the engine structure with a dangling pointer.
        for (auto& buffer : m_wideExtras) m_widePointers.push_back(buffer.data());
        m_widePbe.extraFields = m_extraFieldCount ? m_widePointers.data() : nullptr;
        m_widePbe.members = m_members.data();
    } else {
        m_narrowExtras.assign(static_cast<size_t>(m_extraFieldCount),
                              std::vector<char>(kNarrowExtraFieldBytes, '\0'));
        for (auto& buffer : m_narrowExtras) m_narrowPointers.push_back(buffer.data());
        m_narrowPbe.extraFields = m_extraFieldCount ? m_narrowPointers.data() : nullptr;
        m_narrowPbe.members = m_members.data();
    }
    Reset();
}

// The pointers to the extra fields and members stay as they are. Old member ids also remain in
// their buffer, but a memberCount of 0 hides them from MemberIds.
void EngineRecord::Reset() {
    if (m_wide) {
        m_widePbe.id = 0;
        m_widePbe.memberCount = 0;
        m_widePbe.kind = kpbdb::kKindEntry;
        std::memset(m_widePbe.name, 0, sizeof m_widePbe.name);
        std::memset(m_widePbe.faxNumber, 0, sizeof m_widePbe.faxNumber);
        for (auto& buffer : m_wideExtras) std::fill(buffer.begin(), buffer.end(), L'\0');
    } else {
        m_narrowPbe.id = 0;
        m_narrowPbe.memberCount = 0;
        m_narrowPbe.kind = kpbdb::kKindEntry;
        std::memset(m_narrowPbe.name, 0, sizeof m_narrowPbe.name);
        std::memset(m_narrowPbe.faxNumber, 0, sizeof m_narrowPbe.faxNumber);
        for (auto& buffer : m_narrowExtras) std::fill(buffer.begin(), buffer.end(), '\0');
    }
}

void EngineRecord::SetId(int16_t id) {
    if (m_wide)
        m_widePbe.id = id;
    else
        m_narrowPbe.id = id;
}

void EngineRecord::SetKind(uint8_t kind) {
    if (m_wide)
        m_widePbe.kind = kind;
    else
        m_narrowPbe.kind = kind;
}

bool EngineRecord::IsEntry() const { return Kind() == kpbdb::kKindEntry; }

std::vector<uint16_t> EngineRecord::MemberIds() const {
    // The count in the record is capped at the buffer size, so a larger value cannot make the copy
    // run past the end.
    const size_t count = std::min<size_t>(MemberCount(), m_members.size());
    return std::vector<uint16_t>(m_members.begin(), m_members.begin() + static_cast<std::ptrdiff_t>(count));
}

CKString EngineRecord::Name() const {
    if (m_wide) return WideText(m_widePbe.name, static_cast<int>(std::size(m_widePbe.name)));
    return CKString(NarrowName().c_str());
}

CKString EngineRecord::FaxNumber() const {
    if (m_wide) return WideText(m_widePbe.faxNumber, static_cast<int>(std::size(m_widePbe.faxNumber)));
    return CKString(NarrowFaxNumber().c_str());
}

CKString EngineRecord::Extra(int index) const {
    if (index < 0 || index >= m_extraFieldCount) return CKString();
    if (m_wide) return WideText(m_wideExtras[static_cast<size_t>(index)].data(), kWideExtraFieldUnits);
    return CKString(NarrowExtra(index).c_str());
}

// The wide form is copied straight from the field without a temporary string; the narrow form is
// converted first, and lstrcpynW then cuts it to capacity - 1 units plus the NUL.
void EngineRecord::CopyName(wchar_t* out, int capacity) const {
    if (m_wide)
        CopyUnits(m_widePbe.name, static_cast<int>(std::size(m_widePbe.name)), out, capacity);
    else
        lstrcpynW(out, Name().GetString(), capacity);
}

void EngineRecord::CopyFaxNumber(wchar_t* out, int capacity) const {
    if (m_wide)
        CopyUnits(m_widePbe.faxNumber, static_cast<int>(std::size(m_widePbe.faxNumber)), out, capacity);
    else
        lstrcpynW(out, FaxNumber().GetString(), capacity);
}

// A bad index takes the second branch in either form, where Extra returns an empty string, so out
// becomes empty instead of keeping its old content.
void EngineRecord::CopyExtra(int index, wchar_t* out, int capacity) const {
    if (m_wide && index >= 0 && index < m_extraFieldCount)
        CopyUnits(m_wideExtras[static_cast<size_t>(index)].data(), kWideExtraFieldUnits, out, capacity);
    else
        lstrcpynW(out, Extra(index).GetString(), capacity);
}

// The raw bytes exist only in the narrow form; a wide record gives an empty string, not a
// conversion.
std::string EngineRecord::NarrowName() const {
    return m_wide ? std::string()
                  : NarrowBytes(m_narrowPbe.name, static_cast<int>(std::size(m_narrowPbe.name)));
}

std::string EngineRecord::NarrowFaxNumber() const {
    return m_wide ? std::string()
                  : NarrowBytes(m_narrowPbe.faxNumber, static_cast<int>(std::size(m_narrowPbe.faxNumber)));
}

std::string EngineRecord::NarrowExtra(int index) const {
    if (m_wide || index < 0 || index >= m_extraFieldCount) return std::string();
    return NarrowBytes(m_narrowExtras[static_cast<size_t>(index)].data(), kNarrowExtraFieldBytes);
}

// The limit counts UTF-16 units in the wide form but bytes in the narrow one, so with double-byte
// characters the same limit can hold fewer of them in a narrow record.
void EngineRecord::SetName(const CKString& text, int limit) {
    if (m_wide)
        CopyWide(text, limit, m_widePbe.name, static_cast<int>(std::size(m_widePbe.name)));
    else
        CopyNarrow(text, limit, m_narrowPbe.name, static_cast<int>(std::size(m_narrowPbe.name)));
}

void EngineRecord::SetFaxNumber(const CKString& text, int limit) {
    if (m_wide)
        CopyWide(text, limit, m_widePbe.faxNumber, static_cast<int>(std::size(m_widePbe.faxNumber)));
    else
        CopyNarrow(text, limit, m_narrowPbe.faxNumber, static_cast<int>(std::size(m_narrowPbe.faxNumber)));
}

void EngineRecord::SetExtra(int index, const CKString& text, int limit) {
    // An index beyond the record's extra fields is ignored, so callers can set a field that this
    // record lacks without checking first.
    if (index < 0 || index >= m_extraFieldCount) return;
    if (m_wide)
        CopyWide(text, limit, m_wideExtras[static_cast<size_t>(index)].data(), kWideExtraFieldUnits);
    else
        CopyNarrow(text, limit, m_narrowExtras[static_cast<size_t>(index)].data(), kNarrowExtraFieldBytes);
}
