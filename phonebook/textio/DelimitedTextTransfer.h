#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CKString.h"
#include "ColumnMapping.h"
#include "ContactImport.h"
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
    using Field = ContactImport::Field;

    // One item of the field list: its label and whether it is checked.
    struct FieldItem {
        CKString label;
        bool checked = false;
    };

    using Counters = ContactImport::Counters;
    using RecordOutcome = ContactImport::RecordOutcome;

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
    void SetCapacity(int capacity) {
        m_capacity = capacity;
        m_import.SetCapacity(capacity);
    }
    // Export: a first line of the checked fields' labels, which import reads back by name.
    void SetWriteHeader(bool writeHeader) { m_writeHeader = writeHeader; }
    bool WriteHeader() const { return m_writeHeader; }
    // The first line in the column names other address books' imports know ("Name",
    // "Business Fax", "Company", "Business Phone", "E-mail Address", "Mailbox"), whatever the
    // language, instead of this program's labels; import reads both back.
    void SetOtherAddressBookNames(bool otherNames) { m_otherAddressBookNames = otherNames; }
    bool OtherAddressBookNames() const { return m_otherAddressBookNames; }
    // The column name other address books know for a field (empty for Other).
    static CKString AddressBookNameOf(Field field);
    // Import of a file with a group column: each entry into the groups it names (made when
    // missing). On unless turned off.
    void SetImportGroups(bool importGroups) { m_import.SetImportGroups(importGroups); }
    bool ImportGroups() const { return m_import.ImportGroups(); }
    // How long an import runs before it shows its progress window (with its Cancel button).
    void SetProgressDelay(DWORD milliseconds) { m_import.SetProgressDelay(milliseconds); }
    static constexpr DWORD kDefaultProgressDelayMs = ContactImport::kDefaultProgressDelayMs;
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
    // How a file whose first line names its columns is read: the user's delimiter, encoding and
    // columns where given, else what the file shows.
    struct HeaderChoices {
        // Not chosen: whichever of comma, semicolon and tab finds the most names. Chosen as 0:
        // a delimiter of more than one character, which no such file has.
        bool delimiterChosen = false;
        wchar_t delimiter = 0;
        bool encodingChosen = false;
        CsvTextReader::Encoding encoding = CsvTextReader::Encoding::Utf8;
        std::vector<ContactHeader::Column> columns;  // one for each column; empty: as named
    };
    void SetHeaderChoices(const HeaderChoices& choices) { m_headerChoices = choices; }
    const HeaderChoices& GetHeaderChoices() const { return m_headerChoices; }
    // What the import will find in the file, by the header choices, written nowhere.
    struct FileLayout {
        bool header = false;  // the first line names columns
        bool vcard = false;   // a vCard file: read by its own fields, neither by columns nor choices
        bool groups = false;  // a column names groups
        wchar_t delimiter = 0;
        CsvTextReader::Encoding encoding = CsvTextReader::Encoding::Utf8;
        std::vector<std::wstring> names;             // of the header's columns
        std::vector<ContactHeader::Column> columns;  // what each is imported as
        bool hasContact = false;                     // a contact follows the header
        ColumnMapping::Contact first;                // the first of them
        CKString problem;                            // why the file would be refused, if it would
        uint32_t cards = 0;                          // a vCard file: its cards
        uint32_t entries = 0;                        // and the entries they make
    };
    FileLayout InspectFile(const CKString& path) const;
    // Checks one record's text and adds it as an entry; counts it.
    RecordOutcome ParseRecord(const CKString& record);
    const Counters& ImportCounters() const { return m_import.Counts(); }
    // The summary of the last import (empty when every record of a file read by the chosen
    // fields was imported).
    CKString SummaryText() const { return m_import.SummaryText(); }

    // --- Text conversions ---
    // Bytes of the file's encoding as UTF-16; the length is given, so no terminator is needed.
    // Text ends at a zero character, as it always did.
    static CKString DecodeChunk(const char* bytes, size_t length, TextEncoding encoding);
    // UTF-8 bytes, followed by a terminating zero byte (not counted in size()).
    static std::string EncodeUtf8(const CKString& text);
    // ANSI bytes; replaced is set when some character had no exact counterpart.
    static std::string EncodeAnsi(const CKString& text, bool& replaced);

    // How many names of contacts without a fax number the summary lists.
    static constexpr size_t kWithoutFaxNamesShown = ContactImport::kWithoutFaxNamesShown;

private:
    using ImportEnd = ContactImport::End;

    struct Column {
        Field field;
        bool checked;
    };

    std::vector<CKString> SplitValues(const CKString& record) const;
    // The header line of the file, found with the delimiter that recognises the most names;
    // the reader is left after it. False when the first line is not a header.
    bool FindHeader(CsvTextReader& csv, ContactHeader& header, CsvTextReader::Result& headerResult,
                    std::vector<std::wstring>& names) const;
    // What the columns are imported as: the user's choice when it fits the header.
    std::vector<ContactHeader::Column> ColumnsOf(const ContactHeader& header) const;
    // Why a file read by its header is refused; empty for a record or the end.
    static CKString ReadProblem(CsvTextReader::Result result);
    ImportEnd ImportByChoices(HANDLE file, bool& utf8Refused);
    void ShowBox(UINT textId, const CKString& text, UINT captionId, UINT style) const;
    bool WriteRecords(HANDLE file, uint32_t& replacedEntries);

    CPhonebook& m_model;
    HWND m_owner;
    CKString m_recordDelimiter;
    CKString m_fieldDelimiter;
    std::vector<Column> m_columns;
    bool m_useUtf8;
    bool m_writeHeader = false;
    bool m_otherAddressBookNames = false;
    int m_capacity;
    HeaderChoices m_headerChoices;
    ContactImport m_import;
};
