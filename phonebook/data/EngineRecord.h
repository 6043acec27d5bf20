#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "CKString.h"
#include "kpbdb/NarrowPBE.h"
#include "kpbdb/WidePBE.h"

// One engine record (the wide or the narrow PBE) with its buffers: the extra-field pointer
// array, one zeroed buffer per extra field, and a member buffer of capacity ids. The sizes are
// those of the book open when the record was made and are kept with it.
class EngineRecord {
public:
    // How long each text may be when it is stored, in characters (wide) or bytes (narrow),
    // without the NUL.
    struct Limits {
        int name;
        int faxNumber;
        int organization;
        int phoneNumber;
        int emailAddress;
        int mailbox;
    };
    // Every writer of the wide form, and FromEntry in the narrow form.
    static constexpr Limits kEntryLimits = {31, 46, 59, 46, 59, 3};
    // The narrow form filled from field texts.
    static constexpr Limits kNarrowFieldLimits = {31, 46, 59, 59, 59, 59};

    EngineRecord(bool wide, int extraFieldCount, int capacity);
    EngineRecord(const EngineRecord&) = delete;
    EngineRecord& operator=(const EngineRecord&) = delete;

    bool IsWide() const { return m_wide; }
    int ExtraFieldCount() const { return m_extraFieldCount; }
    int Capacity() const { return m_capacity; }
    WidePBE* Wide() { return m_wide ? &m_widePbe : nullptr; }
    NarrowPBE* Narrow() { return m_wide ? nullptr : &m_narrowPbe; }

    // Id and member count 0, kind 1, name, fax number and every extra buffer zeroed; the member
    // buffer is left as it is.
    void Reset();

    int16_t Id() const { return m_wide ? m_widePbe.id : m_narrowPbe.id; }
    void SetId(int16_t id);
    uint8_t Kind() const { return m_wide ? m_widePbe.kind : m_narrowPbe.kind; }
    void SetKind(uint8_t kind);
    bool IsEntry() const;
    uint16_t MemberCount() const { return m_wide ? m_widePbe.memberCount : m_narrowPbe.memberCount; }
    // The stored member ids, never more than the buffer holds.
    std::vector<uint16_t> MemberIds() const;

    // Texts as UTF-16 (narrow texts converted from the ANSI code page).
    CKString Name() const;
    CKString FaxNumber() const;
    CKString Extra(int index) const;  // empty for an index the book does not have
    // The same texts copied into a buffer of that many units as lstrcpynW copies them (at most
    // capacity - 1 characters and a NUL), the wide form without a string in between.
    void CopyName(wchar_t* out, int capacity) const;
    void CopyFaxNumber(wchar_t* out, int capacity) const;
    void CopyExtra(int index, wchar_t* out, int capacity) const;

    // Each setter keeps at most limit characters (wide) or limit bytes (narrow, ANSI).
    void SetName(const CKString& text, int limit);
    void SetFaxNumber(const CKString& text, int limit);
    void SetExtra(int index, const CKString& text, int limit);

    // Narrow form: the raw bytes of name, fax number or an extra field.
    std::string NarrowName() const;
    std::string NarrowFaxNumber() const;
    std::string NarrowExtra(int index) const;

private:
    bool m_wide;
    int m_extraFieldCount;
    int m_capacity;
    WidePBE m_widePbe{};
    NarrowPBE m_narrowPbe{};
    std::vector<std::vector<wchar_t>> m_wideExtras;
    std::vector<std::vector<char>> m_narrowExtras;
    std::vector<wchar_t*> m_widePointers;
    std::vector<char*> m_narrowPointers;
    std::vector<uint16_t> m_members;
};

// ANSI form of a text cut to at most maxBytes bytes, never inside a double-byte character.
std::string ToAnsi(const CKString& text, int maxBytes);
