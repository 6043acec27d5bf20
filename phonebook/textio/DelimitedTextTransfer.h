#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CKString.h"
#include "ColumnMapping.h"
#include "ContactHeader.h"
#include "CsvTextReader.h"
#include "DelimitedRecordReader.h"

class CPhonebook;
class EngineRecord;

// Moves entries between the open phone book and delimited text files (".csv", ".txt"): export
// writes the entries the main list shows, import adds the records of a file to the book. The
// import and export dialog sets the choices (delimiters, fields and their order, encoding) and
// runs one of the two; each shows its own messages, owned by the dialog's window.
//
// File layout: one record per entry, the values of the checked fields in list order separated by
// the field delimiter, each record followed by the record delimiter. A value holding a double
// quote, a delimiter, CR or LF is enclosed in double quotes with its inner quotes doubled. No
// header line unless one is asked for (the labels of the fields); UTF-8 or the ANSI code page; a
// byte-order mark is honoured when reading.
class DelimitedTextTransfer {
public:
    enum class Field {
        Name,
        FirstName,
        LastName,
        FaxNumber,
        Organization,
        PhoneNumber,
        EmailAddress,
        Mailbox,
        Other
    };

    // One item of the field list: its label and whether it is checked.
    struct FieldItem {
        CKString label;
        bool checked = false;
    };

    struct Counters {
        uint32_t recordCount = 0;     // records read (blank ones are not records)
        uint32_t importedCount = 0;   // entries added
        uint32_t invalidCount = 0;    // records the book cannot take as they are
        uint32_t duplicateCount = 0;  // entries the book holds already
        uint32_t fullCount = 0;       // records refused because the book is full
        uint32_t failedCount = 0;     // records the book could not store
        // Files read by their header line:
        uint32_t severalFaxContacts = 0;  // contacts of more than one fax number
        uint32_t severalFaxEntries = 0;   // the entries made of them (one for each number)
        uint32_t withoutFaxCount = 0;     // contacts not imported for want of a fax number
        uint32_t valuesLeftOut = 0;       // values after the first in cells of several
        uint32_t groupsNotMade = 0;       // group names that could not be made groups
    };

    enum class RecordOutcome { Blank, Imported, Invalid, Duplicate, Full, Failed };

    static constexpr const wchar_t* kDefaultRecordDelimiter = L"\r\n";
    static constexpr const wchar_t* kDefaultFieldDelimiter = L",";

    // The model of the main dialog; messages are owned by the owner window. Starts with the
    // default delimiters, UTF-8 for a book of the Unicode kind, and the capacity of the open book.
    DelimitedTextTransfer(CPhonebook& model, HWND owner);
    DelimitedTextTransfer(const DelimitedTextTransfer&) = delete;
    DelimitedTextTransfer& operator=(const DelimitedTextTransfer&) = delete;

    // --- Choices ---
    void SetOwner(HWND owner) { m_owner = owner; }
    void SetRecordDelimiter(const CKString& delimiter) { m_recordDelimiter = delimiter; }
    void SetFieldDelimiter(const CKString& delimiter) { m_fieldDelimiter = delimiter; }
    const CKString& RecordDelimiter() const { return m_recordDelimiter; }
    const CKString& FieldDelimiter() const { return m_fieldDelimiter; }
    void SetUseUtf8(bool useUtf8) { m_useUtf8 = useUtf8; }
    bool UseUtf8() const { return m_useUtf8; }
    void SetCapacity(int capacity) { m_capacity = capacity; }
    // Export: a first line of the checked fields' labels, which import reads back by name.
    void SetWriteHeader(bool writeHeader) { m_writeHeader = writeHeader; }
    bool WriteHeader() const { return m_writeHeader; }
    // Import of a file with a group column: each entry into the groups it names (made when
    // missing). On unless turned off.
    void SetImportGroups(bool importGroups) { m_importGroups = importGroups; }
    bool ImportGroups() const { return m_importGroups; }
    // How long an import runs before it shows its progress window (with its Cancel button).
    void SetProgressDelay(DWORD milliseconds) { m_progressDelayMs = milliseconds; }
    static constexpr DWORD kDefaultProgressDelayMs = 500;
    static constexpr DWORD kProgressPeriodMs = 50;
    // The field list in its order, each item found by its label.
    void SetFields(const std::vector<FieldItem>& items);
    // The field list a dialog starts with: import offers first and last name (unchecked).
    static std::vector<FieldItem> DefaultFields(bool import);
    // The label of a field (empty for Other).
    static CKString LabelOf(Field field);
    // The field whose label equals the text exactly, else Other.
    static Field FieldOfLabel(const CKString& label);

    // Why the choices cannot be used: 0 when they can, else the id of the text that says why
    // (no field checked, an empty delimiter, a delimiter with a double quote, or one delimiter
    // inside the other; both the same is allowed).
    UINT CheckChoices() const;
    static UINT CheckDelimiters(const CKString& recordDelimiter, const CKString& fieldDelimiter);

    // --- Export ---
    // Writes the entry rows of the main list. False when the choices or the target are refused,
    // the user keeps an existing file, or the file cannot be created or written (then nothing
    // is left of it); every refusal is shown.
    bool ExportFile(CKString path);
    // The value as the file holds it: enclosed in double quotes, inner quotes doubled, when it
    // holds a double quote, a delimiter, CR or LF.
    CKString QuoteValue(const CKString& value) const;

    // --- Import ---
    // Adds the file's records to the book, in one write, and shows the summary when some were
    // not imported. False when the choices are refused or the file cannot be opened or read, or
    // is not valid UTF-8 while read as UTF-8, or the user cancelled the import in its progress
    // window (then nothing is imported, and a cancelled import says so).
    bool ImportFile(const CKString& path);
    // Whether the file's first line names its columns, and whether one of them names groups.
    struct FileLayout {
        bool header = false;
        bool groups = false;
    };
    FileLayout InspectFile(const CKString& path) const;
    // Checks one record's text and adds it as an entry; counts it.
    RecordOutcome ParseRecord(const CKString& record);
    const Counters& ImportCounters() const { return m_counters; }
    // The summary of the last import (empty when every record was imported).
    CKString SummaryText() const;

    // --- Text conversions ---
    // Bytes of the file's encoding as UTF-16; the length is given, so no terminator is needed.
    // Text ends at a zero character, as it always did.
    static CKString DecodeChunk(const char* bytes, size_t length, TextEncoding encoding);
    // UTF-8 bytes, followed by a terminating zero byte (not counted in size()).
    static std::string EncodeUtf8(const CKString& text);
    // ANSI bytes; replaced is set when some character had no exact counterpart.
    static std::string EncodeAnsi(const CKString& text, bool& replaced);

    // How many names of contacts without a fax number the summary lists.
    static constexpr size_t kWithoutFaxNamesShown = 10;

private:
    enum class ImportEnd { More, Done, Cancelled, ReadError, Refused };

    struct Column {
        Field field;
        bool checked;
    };

    std::vector<CKString> SplitValues(const CKString& record) const;
    bool Fits(const CKString& value, int limit) const;
    bool IsInSet(const CKString& value, const CKString& allowed) const;
    RecordOutcome AddParsedEntry(const CKString values[]);
    // The header line of the file, found with the delimiter that recognises the most names;
    // the reader is left after it. False when the first line is not a header.
    bool FindHeader(CsvTextReader& csv, ContactHeader& header, CsvTextReader::Result& headerResult) const;
    // Why a file read by its header is refused; empty for a record or the end.
    static CKString ReadProblem(CsvTextReader::Result result);
    ImportEnd ImportByChoices(HANDLE file, bool& utf8Refused);
    // Reads records with next until it ends, in one write of the book, with the progress window.
    ImportEnd RunImport(HANDLE file, const std::function<ImportEnd()>& next);
    // One entry for each fax number of the contact; counts what became of it.
    void ImportContact(const ColumnMapping::Contact& contact);
    // The id of the group of the name, made when the book has none; 0 when it cannot be had.
    uint16_t GroupId(const std::wstring& name);
    void ShowSummary() const;
    void ShowBox(UINT textId, const CKString& text, UINT captionId, UINT style) const;
    bool WriteRecords(HANDLE file, uint32_t& replacedEntries);

    CPhonebook& m_model;
    HWND m_owner;
    CKString m_recordDelimiter;
    CKString m_fieldDelimiter;
    std::vector<Column> m_columns;
    bool m_useUtf8;
    bool m_writeHeader = false;
    bool m_importGroups = true;
    std::map<std::wstring, uint16_t> m_groupIds;  // of the import running, 0 for refused names
    int m_capacity;
    Counters m_counters;
    std::vector<CKString> m_withoutFaxNames;  // the first of them, for the summary
    EngineRecord* m_record = nullptr;  // reused for every record of one import
    DWORD m_progressDelayMs = kDefaultProgressDelayMs;
};
