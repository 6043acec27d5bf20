/*
 * Exports the phonebook's entries to a delimited text file or a vCard, and imports contacts from
 * either. The chosen columns and the two delimiters steer the delimited export and the plain
 * import, and CheckChoices has to pass before they are used. An import tries three ways in turn: a
 * vCard, a file whose first line names known columns, and last the chosen fields and delimiters.
 * What is read goes through m_import, which also supplies the count and the summary shown to the
 * user. InspectFile makes the first two tests without importing, so a preview follows the same
 * path as the import.
 */
#include "DelimitedTextTransfer.h"

#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "CPhonebook.h"
#include "EngineRecord.h"
#include "EntryFieldRule.h"
#include "MessageDialog.h"
#include "TextResourceLoader.h"
#include "UniqueHandle.h"
#include "VCardTransfer.h"
#include "controls/ListViewUIControl.h"
#include "kpbdb/KpbdbTypes.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"

namespace {

constexpr int kFieldCount = ContactImport::kFieldCount;

CKString Text(UINT id) { return TextResourceLoader::LoadStringW(id); }

// The wait cursor and a main list that does not redraw, for the life of the object.
class BusyList {
public:
    // The list may be null; then just the cursor changes. The previous cursor is kept here for the
    // destructor to put back.
    explicit BusyList(ListViewUIControl* list)
        : m_list(list), m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {
        if (m_list) m_list->SetRedraw(false);
    }
    // Redrawing is switched on before UpdateWindow, which then paints at once instead of waiting
    // for the message loop. The callers end this object's scope before they show a result box.
    ~BusyList() {
        if (m_list) {
            m_list->SetRedraw(true);
            if (m_list->Window()) UpdateWindow(m_list->Window());
        }
        SetCursor(m_previous);
    }
    BusyList(const BusyList&) = delete;
    BusyList& operator=(const BusyList&) = delete;

private:
    ListViewUIControl* m_list;
    HCURSOR m_previous;
};

// The enum value is the position in the array handed to m_import.AddRecord. ParseRecord leaves out
// Field::Other, which has no place there.
int Index(DelimitedTextTransfer::Field field) { return static_cast<int>(field); }

}  // namespace

// The encoding and the capacity are read from the database once, here. m_import is built from
// m_capacity, so m_capacity has to be declared before it in the class.
DelimitedTextTransfer::DelimitedTextTransfer(CPhonebook& model, HWND owner)
    : m_model(model),
      m_owner(owner),
      m_recordDelimiter(kDefaultRecordDelimiter),
      m_fieldDelimiter(kDefaultFieldDelimiter),
      m_useUtf8(model.DB().UseWide()),
      m_capacity(model.DB().Capacity()),
      m_import(model, m_capacity) {}

// ---------------------------------------------------------------------------------------------
// Choices

namespace {

// Serves both directions, label to field and field to label. Field::Other has no row, so a new
// field needs one here or its label is taken for Other.
constexpr std::pair<UINT, DelimitedTextTransfer::Field> kFieldLabels[] = {
    {TextId::FieldName, DelimitedTextTransfer::Field::Name},
    {TextId::FieldFirstName, DelimitedTextTransfer::Field::FirstName},
    {TextId::FieldLastName, DelimitedTextTransfer::Field::LastName},
    {TextId::FieldFaxNumber, DelimitedTextTransfer::Field::FaxNumber},
    {TextId::FieldOrganization, DelimitedTextTransfer::Field::Organization},
    {TextId::FieldPhoneNumber, DelimitedTextTransfer::Field::PhoneNumber},
    {TextId::FieldEmailAddress, DelimitedTextTransfer::Field::EmailAddress},
    {TextId::FieldMailbox, DelimitedTextTransfer::Field::Mailbox},
};

}  // namespace

// The label is compared with the texts loaded now, so it has to be in the language in use. An
// unknown label gives Other: its column keeps its place in the record, but an import drops the
// value and an export writes an empty one.
DelimitedTextTransfer::Field DelimitedTextTransfer::FieldOfLabel(const CKString& label) {
    for (const auto& [id, field] : kFieldLabels)
        if (label.Compare(Text(id)) == 0) return field;
    return Field::Other;
}

CKString DelimitedTextTransfer::LabelOf(Field field) {
    for (const auto& [id, known] : kFieldLabels)
        if (known == field) return Text(id);
    return CKString();
}

// Fixed English names, not loaded texts, for a header line meant for another address book.
// FirstName, LastName and Other have none and give an empty column name.
CKString DelimitedTextTransfer::AddressBookNameOf(Field field) {
    switch (field) {
        case Field::Name:
            return CKString(L"Name");
        case Field::FaxNumber:
            return CKString(L"Business Fax");
        case Field::Organization:
            return CKString(L"Company");
        case Field::PhoneNumber:
            return CKString(L"Business Phone");
        case Field::EmailAddress:
            return CKString(L"E-mail Address");
        case Field::Mailbox:
            return CKString(L"Mailbox");
        default:
            return CKString();
    }
}

// The order of the items is the order of the values in a record. Unchecked items are kept as well,
// and the loops over m_columns skip them.
void DelimitedTextTransfer::SetFields(const std::vector<FieldItem>& items) {
    m_columns.clear();
    for (const FieldItem& item : items) m_columns.push_back({FieldOfLabel(item.label), item.checked});
}

// First and last name are offered for import and start unchecked, so by default a record has six
// values: name, fax number, organization, phone number, e-mail address and mailbox.
std::vector<DelimitedTextTransfer::FieldItem> DelimitedTextTransfer::DefaultFields(bool import) {
    std::vector<FieldItem> items;
    items.push_back({Text(TextId::FieldName), true});
    if (import) {
        items.push_back({Text(TextId::FieldFirstName), false});
        items.push_back({Text(TextId::FieldLastName), false});
    }
    for (UINT id : {TextId::FieldFaxNumber, TextId::FieldOrganization, TextId::FieldPhoneNumber,
                    TextId::FieldEmailAddress, TextId::FieldMailbox})
        items.push_back({Text(id), true});
    return items;
}

// Returns 0 when the pair can be used, else the id of the text that tells the problem. A quote is
// refused because it marks quoted values.
UINT DelimitedTextTransfer::CheckDelimiters(const CKString& recordDelimiter, const CKString& fieldDelimiter) {
    if (recordDelimiter.IsEmpty() || fieldDelimiter.IsEmpty()) return TextId::DelimiterMissing;
    if (recordDelimiter.Find(L'"') >= 0 || fieldDelimiter.Find(L'"') >= 0) return TextId::DelimiterHasQuote;
    // The same text for both is a layout of its own (a record is as many values as fields).
    if (recordDelimiter == fieldDelimiter) return 0;
    // With "," between fields and ",," between records, "a,,b" could be an empty value or the end
    // of a record. Equal texts contain each other too, so they have to be let through before this
    // test.
    if (recordDelimiter.Find(fieldDelimiter.GetString()) >= 0 ||
        fieldDelimiter.Find(recordDelimiter.GetString()) >= 0)
        return TextId::DelimitersOverlap;
    return 0;
}

// Returns 0 or the id of a message, like CheckDelimiters. The later loops count on at least one
// checked column.
UINT DelimitedTextTransfer::CheckChoices() const {
    bool anyChecked = false;
    for (const Column& column : m_columns) anyChecked = anyChecked || column.checked;
    if (!anyChecked) return TextId::NoFieldChosen;
    return CheckDelimiters(m_recordDelimiter, m_fieldDelimiter);
}

// A textId of 0 means that the body is the text passed in, for messages put together at run time.
void DelimitedTextTransfer::ShowBox(UINT textId, const CKString& text, UINT captionId, UINT style) const {
    const CKString body = textId ? Text(textId) : text;
    if (TextResourceLoader::IsRightToLeftLanguage()) style |= MB_RTLREADING;
    MessageBoxW(m_owner, body.GetString(), Text(captionId).GetString(), style);
}

// ---------------------------------------------------------------------------------------------
// Text conversions

CKString DelimitedTextTransfer::DecodeChunk(const char* bytes, size_t length, TextEncoding encoding) {
    // The text ends before its first zero character, whatever the encoding. Null or empty input
    // gives an empty text.
    std::wstring text;
    if (bytes && length > 0) {
        if (encoding == TextEncoding::Utf16LE) {
            // An odd last byte is dropped: 5 bytes make 2 characters. Copying the bytes asks for
            // no alignment of the source.
            text.resize(length / sizeof(wchar_t));
            std::memcpy(text.data(), bytes, text.size() * sizeof(wchar_t));
        } else {
            const UINT codePage = encoding == TextEncoding::Utf8 ? CP_UTF8 : CP_ACP;
            text = CKString::FromMultiByte(bytes, static_cast<int>(length), codePage).Std();
        }
    }
    const size_t zero = text.find(L'\0');
    if (zero != std::wstring::npos) text.resize(zero);
    return CKString(text);
}

std::string DelimitedTextTransfer::EncodeUtf8(const CKString& text) { return text.GetAsUtf8(); }

// Sets replaced either way, while EncodeUtf8 does not touch it. A caller that may take the UTF-8
// path has to start with false.
std::string DelimitedTextTransfer::EncodeAnsi(const CKString& text, bool& replaced) {
    std::string bytes = text.GetAsMultiByte(CP_ACP);
    // Characters the code page lacks come out as "?" or as a look-alike; either way the text
    // no longer reads back as it was.
    replaced = !(CKString::FromMultiByte(bytes.data(), static_cast<int>(bytes.size()), CP_ACP) == text);
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Export

CKString DelimitedTextTransfer::QuoteValue(const CKString& value) const {
    // A value is quoted when a reader would otherwise cut or misread it. With "," between fields,
    // Smith, J becomes "Smith, J". The delimiters are tested for being empty before they are
    // searched for.
    const bool quote = value.Find(L'"') >= 0 || value.Find(L'\r') >= 0 || value.Find(L'\n') >= 0 ||
                       (!m_fieldDelimiter.IsEmpty() && value.Find(m_fieldDelimiter.GetString()) >= 0) ||
                       (!m_recordDelimiter.IsEmpty() && value.Find(m_recordDelimiter.GetString()) >= 0);
    if (!quote) return value;
    CKString inner = value;
    // Inner quotes are doubled before the outer pair is added, or that pair would be doubled too:
    // a "b" becomes "a ""b""". SplitValues undoes this.
    inner.Replace(L"\"", L"\"\"");
    return L"\"" + inner + L"\"";
}

// Returns true once the file is written, even if some characters had to be replaced. A refusal, a
// No to replacing the file and a failed write give false.
bool DelimitedTextTransfer::ExportFile(CKString path) {
    // A ".vcf" name is written as vCard, whatever the fields and delimiters say.
    const bool vcard = path.Right(4).CompareNoCase(L".vcf") == 0;
    if (const UINT problem = vcard ? 0 : CheckChoices()) {
        MessageBeep(MB_ICONWARNING);
        ShowBox(problem, CKString(), TextId::ExportTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    // "list" and "list." both become "list.csv", and "list.dat" becomes "list.dat.csv". The name
    // is settled before the file is looked up, so the question below is about the file that will
    // be written.
    const CKString extension = path.Right(4);
    if (!vcard && extension.CompareNoCase(L".csv") != 0 && extension.CompareNoCase(L".txt") != 0)
        path += path.GetAt(path.GetLength() - 1) == L'.' ? L"csv" : L".csv";

    // A directory of that name passes this test and fails later, when the file is opened. A
    // read-only file is refused here with its own message, as CREATE_ALWAYS could not replace it.
    const DWORD attributes = GetFileAttributesW(path.GetString());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CKString message = Text(TextId::FileNameLabel) + L" " + path + L"\n";
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            ShowBox(0, message + Text(TextId::FileReadOnly), TextId::ExportTitle, MB_OK | MB_ICONERROR);
            return false;
        }
        // Calls MessageBoxW itself because ShowBox does not return the answer.
        UINT style = MB_YESNO | MB_ICONQUESTION;
        if (TextResourceLoader::IsRightToLeftLanguage()) style |= MB_RTLREADING;
        if (MessageBoxW(m_owner, (message + Text(TextId::ReplaceFileQuestion)).GetString(),
                        Text(TextId::ExportTitle).GetString(), style) != IDYES)
            return false;
    }
    if (vcard) {
        DWORD error = 0;
        bool written = false;
        {
            BusyList busy(m_model.MainList());
            written = VCardTransfer::Export(m_model, path, error);
        }
        if (!written) {
            MessageBeep(MB_ICONWARNING);
            ShowBox(TextId::FileOpenFailedMessage, CKString(), TextId::ExportTitle, MB_OK | MB_ICONWARNING);
        }
        return written;
    }

    // CREATE_ALWAYS empties an existing file at once, so this has to come after the user's
    // consent. Other programs may read the file meanwhile but not write to it.
    UniqueFile file(CreateFileW(path.GetString(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        MessageBeep(MB_ICONWARNING);
        ShowBox(TextId::FileOpenFailedMessage, CKString(), TextId::ExportTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    uint32_t replacedEntries = 0;
    bool written = false;
    {
        BusyList busy(m_model.MainList());
        written = WriteRecords(file.get(), replacedEntries);
        // Closing writes out what the system still holds, and can fail too.
        written = CloseHandle(file.release()) && written;
    }
    if (!written) {
        // A cut-off file would pass for a whole one later: leave nothing behind.
        DeleteFileW(path.GetString());
        MessageBeep(MB_ICONWARNING);
        ShowBox(TextId::FileOpenFailedMessage, CKString(), TextId::ExportTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    // The file is complete and stays; the box tells how many entries lost characters to the ANSI
    // code page.
    if (replacedEntries > 0)
        ShowBox(0, FormatText<TextId::ExportCharactersReplaced>(replacedEntries), TextId::ExportTitle,
                MB_OK | MB_ICONWARNING);
    return true;
}

// Writes the optional header line and then one line per entry, through the same lambda, so the
// columns of both agree. False at the first failed write; the caller then deletes the file.
bool DelimitedTextTransfer::WriteRecords(HANDLE file, uint32_t& replacedEntries) {
    m_model.SetCurrentList(1);
    // An export of names and fax numbers alone needs no record from the database, which saves a
    // read per row.
    bool needsRecord = false;
    for (const Column& column : m_columns)
        needsRecord =
            needsRecord ||
            (column.checked && (column.field == Field::Organization || column.field == Field::PhoneNumber ||
                                column.field == Field::EmailAddress || column.field == Field::Mailbox));
    // One line: the checked fields' values in list order, then the record delimiter.
    const auto writeLine = [&](const auto& valueOf, bool& replaced) {
        CKString line;
        bool first = true;
        for (const Column& column : m_columns) {
            if (!column.checked) continue;
            // The field delimiter goes between values and not after the last one. When both
            // delimiters are ";", three fields give "a;b;c;": three delimiters per record, which
            // is the number ImportByChoices has the reader count.
            if (!first) line += m_fieldDelimiter;
            first = false;
            line += QuoteValue(valueOf(column.field));
        }
        line += m_recordDelimiter;
        const std::string bytes = m_useUtf8 ? EncodeUtf8(line) : EncodeAnsi(line, replaced);
        // A write that takes fewer bytes than asked counts as failed too.
        DWORD done = 0;
        return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
               done == bytes.size();
    };
    if (m_writeHeader) {
        // A label the code page lacks characters for is no entry: it is not counted.
        bool replaced = false;
        // Both choices are functions from a field to its name, and the lambda calls them just as
        // it calls valueOf for an entry. The names are quoted by the same rules as values.
        if (!writeLine(m_otherAddressBookNames ? &AddressBookNameOf : &LabelOf, replaced)) return false;
    }
    // Only name and fax number are in the list; the other fields come from one read of the
    // entry's record per row.
    auto record = m_model.DB().NewRecord();
    const int count = m_model.ItemCount();
    for (int index = 0; index < count; ++index) {
        if (!m_model.IsEntryItem(index)) continue;
        // One record object serves all rows, so it is reset before the next read. When a read
        // fails, the row is still written with name and fax number, and its other fields stay
        // empty.
        bool haveRecord = false;
        if (needsRecord) {
            record->Reset();
            haveRecord = m_model.GetRecordForItem(*record, index) == 0;
        }
        const auto extra = [&](int which) { return haveRecord ? record->Extra(which) : CKString(); };
        const auto valueOf = [&](Field field) {
            switch (field) {
                case Field::Name:
                    return m_model.GetItemName(index);
                case Field::FaxNumber:
                    return m_model.GetItemFax(index);
                case Field::Organization:
                    return extra(kpbdb::kExtraOrganization);
                case Field::PhoneNumber:
                    return extra(kpbdb::kExtraPhone);
                case Field::EmailAddress:
                    return extra(kpbdb::kExtraEmail);
                case Field::Mailbox:
                    return extra(kpbdb::kExtraMailbox);
                // First name, last name and unknown columns come out empty but keep their place,
                // so the values after them stay under the right header.
                default:
                    return CKString();
            }
        };
        bool replaced = false;
        if (!writeLine(valueOf, replaced)) return false;
        // Counts entries, not characters: a line with five replaced characters adds one.
        if (replaced) ++replacedEntries;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Import

bool DelimitedTextTransfer::ImportFile(const CKString& path) {
    // m_import outlives a single import, so what an earlier one left is cleared before counting
    // starts.
    m_import.Reset();
    UniqueFile file(CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        MessageBeep(MB_ICONWARNING);
        ShowBox(TextId::FileOpenFailedMessage, CKString(), TextId::ImportTitle, MB_OK | MB_ICONWARNING);
        return false;
    }

    // The block below just records its outcome in these variables. The messages come after it,
    // when the list redraws again and the file is closed.
    ImportEnd end = ImportEnd::Done;
    bool utf8Refused = false;
    CKString refusal;
    UINT choiceProblem = 0;
    {
        BusyList busy(m_model.MainList());
        // A file whose first line names its columns is read by those names; any other file by
        // the fields and delimiters chosen.
        CsvTextReader csv(file.get());
        ContactHeader header;
        CsvTextReader::Result headerResult = CsvTextReader::Result::End;
        std::vector<std::wstring> names;
        if (VCardTransfer::IsVCard(path, file.get())) {
            end = VCardTransfer::Import(m_import, m_owner, file.get(), refusal);
        } else if (csv.Begin() && FindHeader(csv, header, headerResult, names)) {
            // The header line can be recognised and still have a problem, such as too many
            // columns. Then no contact is read.
            refusal = ReadProblem(headerResult);
            if (refusal.IsEmpty()) {
                const ColumnMapping mapping(ColumnsOf(header));
                std::vector<std::wstring> fields;
                // Run gets a callback that handles one record per call. More asks for the next
                // one; Done, ReadError and Refused are the ways it ends.
                end = m_import.Run(m_owner, file.get(), [&] {
                    const CsvTextReader::Result result = csv.Next(fields);
                    if (result == CsvTextReader::Result::End) return ImportEnd::Done;
                    if (result == CsvTextReader::Result::ReadError) return ImportEnd::ReadError;
                    // A record that is too long, has too many columns or leaves a quote open ends
                    // this import, while ImportByChoices counts a record that is too long and goes
                    // on.
                    if (result != CsvTextReader::Result::Record) {
                        refusal = ReadProblem(result);
                        return ImportEnd::Refused;
                    }
                    m_import.AddContact(mapping.Map(fields));
                    return ImportEnd::More;
                });
            }
        } else if ((choiceProblem = CheckChoices()) != 0) {
            // Only a file read by the chosen fields and delimiters depends on them.
        } else if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
            end = ImportEnd::ReadError;
        } else {
            end = ImportByChoices(file.get(), utf8Refused);
        }
    }
    // Closed before a box waits for the user: while open, the file is shared for reading only, and
    // other programs could not write to it.
    file.reset();

    if (choiceProblem) {
        MessageBeep(MB_ICONWARNING);
        ShowBox(choiceProblem, CKString(), TextId::ImportTitle, MB_OK | MB_ICONWARNING);
        return false;
    }

    // ImportByChoices reports this together with ImportEnd::Done, so it has to be tested before
    // the summary, which would show an import that never started.
    if (utf8Refused) {
        MessageBeep(MB_ICONWARNING);
        ShowBox(TextId::ImportNotUtf8, CKString(), TextId::ImportTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!refusal.IsEmpty()) {
        MessageBeep(MB_ICONWARNING);
        ShowBox(0, refusal, TextId::ImportTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    if (end == ImportEnd::Cancelled) {
        MessageDialog dialog(Text(TextId::ImportTitle), FormatText<TextId::ImportCancelled>(m_import.Counts().recordCount),
                             Text(TextId::CloseButton));
        dialog.SetButtonResult(0);
        dialog.Run(m_owner);
        return false;
    }
    // A read error in the middle still shows the summary for what came before it, and then the
    // failure.
    m_import.ShowSummary(m_owner);
    if (end == ImportEnd::ReadError) {
        MessageBeep(MB_ICONWARNING);
        ShowBox(TextId::FileOpenFailedMessage, CKString(), TextId::ImportTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// On success the reader stands behind the header line, with the encoding and delimiter set, so the
// next record is the first contact. On false its position is not defined, and the caller has to
// rewind the file.
bool DelimitedTextTransfer::FindHeader(CsvTextReader& csv, ContactHeader& header,
                                       CsvTextReader::Result& headerResult,
                                       std::vector<std::wstring>& names) const {
    if (m_headerChoices.encodingChosen && !csv.SetEncoding(m_headerChoices.encoding)) return false;
    const std::vector<std::wstring> labels = ContactHeader::ProgramLabels();
    std::vector<std::wstring> fields;
    wchar_t best = 0;
    int bestCount = 0;
    // The delimiter the user chose, else the one that makes the most known names of the first
    // line.
    std::vector<wchar_t> delimiters = {L',', L';', L'\t'};
    if (m_headerChoices.delimiterChosen) {
        // A chosen delimiter of zero means that the file is not to be read by its header.
        if (!m_headerChoices.delimiter) return false;
        delimiters = {m_headerChoices.delimiter};
    }
    for (wchar_t delimiter : delimiters) {
        csv.SetDelimiter(delimiter);
        // Every try reads the first line afresh, as the one before has moved past it.
        if (!csv.Rewind()) return false;
        const CsvTextReader::Result result = csv.Next(fields);
        ContactHeader candidate;
        candidate.Recognise(fields, labels);
        // For "Name;Fax" the comma yields one unknown name and the semicolon two separate ones.
        // The comparison is strict, so on a tie the earlier delimiter stays: comma, then
        // semicolon, then tab.
        if (candidate.IsHeader() && candidate.RecognisedCount() > bestCount) {
            best = delimiter;
            bestCount = candidate.RecognisedCount();
            header = candidate;
            // The result is kept with the fields because a line cut short by a limit can still be
            // recognised; the caller turns it into a message.
            headerResult = result;
            names = fields;
        }
    }
    if (best == 0) return false;
    csv.SetDelimiter(best);
    if (!csv.Rewind()) return false;
    csv.Next(fields);  // the header line, read again
    return true;
}

// The user's columns count only while there are as many as in the file's header. With none chosen,
// or with choices made for a file of another width, the header's own are used.
std::vector<ContactHeader::Column> DelimitedTextTransfer::ColumnsOf(const ContactHeader& header) const {
    const std::vector<ContactHeader::Column>& chosen = m_headerChoices.columns;
    return chosen.size() == header.Columns().size() ? chosen : header.Columns();
}

// Empty for Record and End, so callers take an empty text to mean that reading may go on.
CKString DelimitedTextTransfer::ReadProblem(CsvTextReader::Result result) {
    switch (result) {
        case CsvTextReader::Result::NotText:
            return Text(TextId::ImportNotText);
        case CsvTextReader::Result::TooLong:
            return FormatText<TextId::ImportRecordTooLong>(
                static_cast<uint32_t>(CsvTextReader::kMaxRecordChars));
        case CsvTextReader::Result::TooManyColumns:
            return FormatText<TextId::ImportTooManyColumns>(
                static_cast<uint32_t>(CsvTextReader::kMaxColumns));
        case CsvTextReader::Result::OpenQuote:
            return Text(TextId::ImportOpenQuote);
        case CsvTextReader::Result::ReadError:
            return Text(TextId::FileOpenFailedMessage);
        default:
            return CKString();
    }
}

// Begin comes before the delimiters are encoded, since they are compared as bytes and need the
// file's encoding.
DelimitedTextTransfer::ImportEnd DelimitedTextTransfer::ImportByChoices(HANDLE file, bool& utf8Refused) {
    DelimitedRecordReader reader(file);
    if (!reader.Begin(m_useUtf8)) return ImportEnd::ReadError;
    const TextEncoding encoding = reader.Encoding();
    if (encoding == TextEncoding::Utf8) {
        // The whole file is checked before the first record is added, so a file that is not UTF-8
        // is refused as a whole and not half imported. The check comes back to the same place.
        bool valid = true;
        if (!reader.CheckRestIsUtf8(valid)) return ImportEnd::ReadError;
        utf8Refused = !valid;
        if (utf8Refused) return ImportEnd::Done;
    }
    DelimitedRecordReader::Delimiters delimiters;
    delimiters.record = DelimitedRecordReader::Encode(m_recordDelimiter.Std(), encoding);
    delimiters.field = DelimitedRecordReader::Encode(m_fieldDelimiter.Std(), encoding);
    // Starts from 0, not from the default of 1, as the checked columns are added up. CheckChoices
    // has made sure that there is at least one.
    delimiters.fieldsPerRecord = 0;
    for (const Column& column : m_columns) delimiters.fieldsPerRecord += column.checked ? 1 : 0;
    // Files from other programs end their lines with CR LF, LF or CR: any of them ends a
    // record when the line end is the record delimiter.
    delimiters.lineEnds = (m_recordDelimiter == L"\r\n" || m_recordDelimiter == L"\r") &&
                          m_fieldDelimiter.Find(L'\r') < 0 && m_fieldDelimiter.Find(L'\n') < 0;
    reader.SetDelimiters(delimiters);

    std::string bytes;
    return m_import.Run(m_owner, file, [&] {
        const DelimitedRecordReader::Result result = reader.Next(bytes);
        if (result == DelimitedRecordReader::Result::End) return ImportEnd::Done;
        if (result == DelimitedRecordReader::Result::ReadError) return ImportEnd::ReadError;
        // The reader has already moved past the long record, so it is counted and the import
        // continues with the next one.
        if (result == DelimitedRecordReader::Result::TooLong) {
            m_import.CountUnreadable();
        } else {
            ParseRecord(DecodeChunk(bytes.data(), bytes.size(), encoding));
        }
        return ImportEnd::More;
    });
}

// Returns as much as could be found out. When the file cannot be opened or read, the layout keeps
// its initial values.
DelimitedTextTransfer::FileLayout DelimitedTextTransfer::InspectFile(const CKString& path) const {
    FileLayout layout;
    UniqueFile file(CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return layout;
    if (VCardTransfer::IsVCard(path, file.get())) {
        // A vCard names its own fields: neither the field list nor the columns have a part in
        // reading it. VCardTransfer::Inspect tells how many cards and entries it holds.
        const VCardTransfer::Preview preview = VCardTransfer::Inspect(path);
        layout.vcard = true;
        layout.groups = preview.groups;
        layout.hasContact = preview.haveFirst;
        layout.first = preview.first;
        layout.problem = preview.problem;
        layout.cards = preview.cards;
        layout.entries = preview.entries;
        return layout;
    }
    CsvTextReader csv(file.get());
    ContactHeader header;
    CsvTextReader::Result result = CsvTextReader::Result::End;
    if (!csv.Begin()) return layout;
    layout.header = FindHeader(csv, header, result, layout.names);
    // Asked after FindHeader, which may have switched to the encoding the user chose. It is filled
    // in even when there is no header.
    layout.encoding = csv.TextEncoding();
    if (!layout.header) return layout;
    // FindHeader has set the winning delimiter in the reader, so this is the one an import would
    // use.
    layout.delimiter = csv.Delimiter();
    layout.columns = ColumnsOf(header);
    for (const ContactHeader::Column& column : layout.columns)
        layout.groups = layout.groups || column.role == ContactHeader::Role::Groups;
    layout.problem = ReadProblem(result);
    // The first contact, as the columns make it.
    const ColumnMapping mapping(layout.columns);
    std::vector<std::wstring> fields;
    // Blank rows are passed over until a contact turns up. The end of the file leaves hasContact
    // false, and a problem ends the search with its text.
    while (layout.problem.IsEmpty() && !layout.hasContact) {
        result = csv.Next(fields);
        if (result == CsvTextReader::Result::End) break;
        layout.problem = ReadProblem(result);
        if (!layout.problem.IsEmpty()) break;
        layout.first = mapping.Map(fields);
        layout.hasContact = !layout.first.blank;
    }
    return layout;
}

// Follows the same quote rules as DelimitedRecordReader::Next, and the two have to stay alike, or
// a record would be cut in one place and split in another. For Ann, "Lee, B" ,5 with "," the
// values are Ann, Lee, B with a blank after it, and 5; ParseRecord trims the blank.
std::vector<CKString> DelimitedTextTransfer::SplitValues(const CKString& record) const {
    size_t wanted = 0;
    for (const Column& column : m_columns) wanted += column.checked ? 1 : 0;
    std::vector<CKString> values;
    const std::wstring& text = record.Std();
    const std::wstring& delimiter = m_fieldDelimiter.Std();
    std::wstring value;
    bool inQuotes = false;
    bool valueStart = true;
    size_t i = 0;
    while (i < text.size()) {
        const wchar_t ch = text[i];
        if (inQuotes) {
            if (ch == L'"') {
                // A doubled quote adds one to the value and the quoted part goes on; a single one
                // closes it, and text after it is added as it stands.
                if (i + 1 < text.size() && text[i + 1] == L'"') {
                    value += L'"';
                    i += 2;
                    continue;
                }
                inQuotes = false;
            } else {
                value += ch;
            }
            ++i;
            continue;
        }
        if (!delimiter.empty() && text.compare(i, delimiter.size(), delimiter) == 0) {
            values.emplace_back(value);
            if (values.size() == wanted) return values;  // values past the last field are ignored
            value.clear();
            valueStart = true;
            i += delimiter.size();
            continue;
        }
        if (ch == L'"' && valueStart) {
            inQuotes = true;
            value.clear();  // blanks before the opening quote
        } else {
            value += ch;
        }
        // Blanks leave the start of the value open, so a quote after them still opens a quoted
        // value. After another character a quote is plain text.
        if (ch != L' ') valueStart = false;
        ++i;
    }
    // The last value has no delimiter after it and is added even when empty, so an empty record
    // gives one empty value.
    values.emplace_back(value);
    return values;
}

// Pairs the values with the checked columns in order. Missing values at the end count as empty, so
// a short record is still taken.
DelimitedTextTransfer::RecordOutcome DelimitedTextTransfer::ParseRecord(const CKString& record) {
    CKString fields[kFieldCount];
    const std::vector<CKString> values = SplitValues(record);
    bool blank = true;
    size_t next = 0;
    for (const Column& column : m_columns) {
        if (!column.checked) continue;
        CKString value = next < values.size() ? values[next] : CKString();
        // Moves on for unknown columns too, or the values after them would land in the wrong
        // fields.
        ++next;
        // Every field is one line: a line break or tab inside a quoted value becomes a space.
        value = EntryFieldRule::OneLine(value);
        value.Trim();
        // A value in an unknown column also keeps the record from being blank, though it is not
        // stored.
        if (!value.IsEmpty()) blank = false;
        // If two checked columns name the same field, the later one wins, even with an empty
        // value.
        if (column.field != Field::Other) fields[Index(column.field)] = value;
    }
    // Empty lines, and the rows of separators that spreadsheets write for empty rows.
    if (blank) return RecordOutcome::Blank;
    return m_import.AddRecord(fields);
}
