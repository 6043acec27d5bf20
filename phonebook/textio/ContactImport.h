#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CKString.h"
#include "ColumnMapping.h"

class CPhonebook;
class EngineRecord;

// Puts what an import reads into the open book and keeps count of what became of it: every
// record is checked as the entry dialog would check it, added quietly (the book's answer for an
// entry it holds already is counted, not shown), and a contact becomes one entry for each of its
// fax numbers, put into the groups it names (made when missing). The whole import is one write
// of the book, with a progress window that can cancel it; the summary says what was left out
// and why.
class ContactImport {
public:
    // The fields of one entry as an import gives them, in this order.
    enum class Field { Name, FirstName, LastName, FaxNumber, Organization, PhoneNumber, EmailAddress, Mailbox, Other };
    static constexpr int kFieldCount = 8;

    struct Counters {
        uint32_t recordCount = 0;     // records read (blank ones are not records)
        uint32_t importedCount = 0;   // entries added
        uint32_t invalidCount = 0;    // records the book cannot take as they are
        uint32_t duplicateCount = 0;  // entries the book holds already
        uint32_t fullCount = 0;       // records refused because the book is full
        uint32_t failedCount = 0;     // records the book could not store
        // Contacts (files read by their column names, address book files):
        uint32_t contactCount = 0;        // contacts read
        uint32_t severalFaxContacts = 0;  // contacts of more than one fax number
        uint32_t severalFaxEntries = 0;   // the entries made of them (one for each number)
        uint32_t withoutFaxCount = 0;     // contacts not imported for want of a fax number
        uint32_t valuesLeftOut = 0;       // values after the first in cells of several
        uint32_t groupsMade = 0;          // groups the import made
        uint32_t groupsNotMade = 0;       // group names that could not be made groups
    };

    enum class RecordOutcome { Blank, Imported, Invalid, Duplicate, Full, Failed };

    // How reading the source ended, step by step.
    enum class End { More, Done, Cancelled, ReadError, Refused };

    static constexpr DWORD kDefaultProgressDelayMs = 500;
    static constexpr DWORD kProgressPeriodMs = 50;
    // How many names of contacts without a fax number the summary lists.
    static constexpr size_t kWithoutFaxNamesShown = 10;

    ContactImport(CPhonebook& model, int capacity);
    ContactImport(const ContactImport&) = delete;
    ContactImport& operator=(const ContactImport&) = delete;

    void SetCapacity(int capacity) { m_capacity = capacity; }
    void SetImportGroups(bool importGroups) { m_importGroups = importGroups; }
    bool ImportGroups() const { return m_importGroups; }
    void SetProgressDelay(DWORD milliseconds) { m_progressDelayMs = milliseconds; }

    // Forgets the counts and groups of the import before.
    void Reset();
    // Reads with next until it ends, in one write of the book: kept when it ends with Done or
    // ReadError, discarded when Cancelled or Refused. The progress window (owned by owner)
    // follows the file's read position.
    End Run(HWND owner, HANDLE file, const std::function<End()>& next);

    // One entry of the values of a record that is not blank (indexed by Field; the name is made
    // of first and last name when empty); counts it.
    RecordOutcome AddRecord(CKString fields[kFieldCount]);
    // A record too long to be read: counted as one the book cannot take.
    void CountUnreadable();
    // One entry for each fax number of the contact; counts what became of it. The ids of the
    // entries made.
    std::vector<uint16_t> AddContact(const ColumnMapping::Contact& contact);
    // The entries into the group of the name (made when missing), when groups are imported.
    void AddToGroup(const std::wstring& name, const std::vector<uint16_t>& entryIds);

    const Counters& Counts() const { return m_counters; }
    // The summary of the last import: empty when every record was imported and nothing else is
    // worth saying; with contacts, it always says how many came in and what was made of them.
    CKString SummaryText() const;
    // The summary in a message dialog, when there is one.
    void ShowSummary(HWND owner) const;

    // The value as it would be stored: one line, trimmed (the fax number without its dashes).
    static CKString StoredValue(const std::wstring& value, Field field);

private:
    RecordOutcome AddEntry(const CKString fields[kFieldCount]);
    bool Fits(const CKString& value, int limit) const;
    // The id of the group of the name, made when the book has none; 0 when it cannot be had.
    uint16_t GroupId(const std::wstring& name);

    CPhonebook& m_model;
    int m_capacity;
    bool m_importGroups = true;
    DWORD m_progressDelayMs = kDefaultProgressDelayMs;
    Counters m_counters;
    std::vector<CKString> m_withoutFaxNames;      // the first of them, for the summary
    std::map<std::wstring, uint16_t> m_groupIds;  // of the import running, 0 for refused names
    EngineRecord* m_record = nullptr;             // reused for every record of one run
};
