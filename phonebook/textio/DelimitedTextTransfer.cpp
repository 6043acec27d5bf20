#include "DelimitedTextTransfer.h"

#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "ActivityDialog.h"
#include "CPhonebook.h"
#include "EngineRecord.h"
#include "EntryFieldRule.h"
#include "MessageDialog.h"
#include "TextResourceLoader.h"
#include "UniqueHandle.h"
#include "WriteBatch.h"
#include "controls/ListViewUIControl.h"
#include "kpbdb/KpbdbTypes.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"

namespace {

constexpr int kFieldCount = 8;
constexpr int kMailboxLimit = 999;

CKString Text(UINT id) { return TextResourceLoader::LoadStringW(id); }

// The wait cursor and a main list that does not redraw, for the life of the object.
class BusyList {
public:
    explicit BusyList(ListViewUIControl* list)
        : m_list(list), m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {
        if (m_list) m_list->SetRedraw(false);
    }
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

int Index(DelimitedTextTransfer::Field field) { return static_cast<int>(field); }

}  // namespace

DelimitedTextTransfer::DelimitedTextTransfer(CPhonebook& model, HWND owner)
    : m_model(model),
      m_owner(owner),
      m_recordDelimiter(kDefaultRecordDelimiter),
      m_fieldDelimiter(kDefaultFieldDelimiter),
      m_useUtf8(model.DB().UseWide()),
      m_capacity(model.DB().Capacity()) {}

// ---------------------------------------------------------------------------------------------
// Choices

namespace {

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

void DelimitedTextTransfer::SetFields(const std::vector<FieldItem>& items) {
    m_columns.clear();
    for (const FieldItem& item : items) m_columns.push_back({FieldOfLabel(item.label), item.checked});
}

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

UINT DelimitedTextTransfer::CheckDelimiters(const CKString& recordDelimiter, const CKString& fieldDelimiter) {
    if (recordDelimiter.IsEmpty() || fieldDelimiter.IsEmpty()) return TextId::DelimiterMissing;
    if (recordDelimiter.Find(L'"') >= 0 || fieldDelimiter.Find(L'"') >= 0) return TextId::DelimiterHasQuote;
    // The same text for both is a layout of its own (a record is as many values as fields).
    if (recordDelimiter == fieldDelimiter) return 0;
    if (recordDelimiter.Find(fieldDelimiter.GetString()) >= 0 ||
        fieldDelimiter.Find(recordDelimiter.GetString()) >= 0)
        return TextId::DelimitersOverlap;
    return 0;
}

UINT DelimitedTextTransfer::CheckChoices() const {
    bool anyChecked = false;
    for (const Column& column : m_columns) anyChecked = anyChecked || column.checked;
    if (!anyChecked) return TextId::NoFieldChosen;
    return CheckDelimiters(m_recordDelimiter, m_fieldDelimiter);
}

void DelimitedTextTransfer::ShowBox(UINT textId, const CKString& text, UINT captionId, UINT style) const {
    const CKString body = textId ? Text(textId) : text;
    if (TextResourceLoader::IsRightToLeftLanguage()) style |= MB_RTLREADING;
    MessageBoxW(m_owner, body.GetString(), Text(captionId).GetString(), style);
}

// ---------------------------------------------------------------------------------------------
// Text conversions

CKString DelimitedTextTransfer::DecodeChunk(const char* bytes, size_t length, TextEncoding encoding) {
    std::wstring text;
    if (bytes && length > 0) {
        if (encoding == TextEncoding::Utf16LE) {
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
    const bool quote = value.Find(L'"') >= 0 || value.Find(L'\r') >= 0 || value.Find(L'\n') >= 0 ||
                       (!m_fieldDelimiter.IsEmpty() && value.Find(m_fieldDelimiter.GetString()) >= 0) ||
                       (!m_recordDelimiter.IsEmpty() && value.Find(m_recordDelimiter.GetString()) >= 0);
    if (!quote) return value;
    CKString inner = value;
    inner.Replace(L"\"", L"\"\"");
    return L"\"" + inner + L"\"";
}

bool DelimitedTextTransfer::ExportFile(CKString path) {
    if (const UINT problem = CheckChoices()) {
        MessageBeep(MB_ICONWARNING);
        ShowBox(problem, CKString(), TextId::ExportTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    const CKString extension = path.Right(4);
    if (extension.CompareNoCase(L".csv") != 0 && extension.CompareNoCase(L".txt") != 0)
        path += path.GetAt(path.GetLength() - 1) == L'.' ? L"csv" : L".csv";

    const DWORD attributes = GetFileAttributesW(path.GetString());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CKString message = Text(TextId::FileNameLabel) + L" " + path + L"\n";
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            ShowBox(0, message + Text(TextId::FileReadOnly), TextId::ExportTitle, MB_OK | MB_ICONERROR);
            return false;
        }
        UINT style = MB_YESNO | MB_ICONQUESTION;
        if (TextResourceLoader::IsRightToLeftLanguage()) style |= MB_RTLREADING;
        if (MessageBoxW(m_owner, (message + Text(TextId::ReplaceFileQuestion)).GetString(),
                        Text(TextId::ExportTitle).GetString(), style) != IDYES)
            return false;
    }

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
    if (replacedEntries > 0)
        ShowBox(0, FormatText<TextId::ExportCharactersReplaced>(replacedEntries), TextId::ExportTitle,
                MB_OK | MB_ICONWARNING);
    return true;
}

bool DelimitedTextTransfer::WriteRecords(HANDLE file, uint32_t& replacedEntries) {
    m_model.SetCurrentList(1);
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
            if (!first) line += m_fieldDelimiter;
            first = false;
            line += QuoteValue(valueOf(column.field));
        }
        line += m_recordDelimiter;
        const std::string bytes = m_useUtf8 ? EncodeUtf8(line) : EncodeAnsi(line, replaced);
        DWORD done = 0;
        return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
               done == bytes.size();
    };
    if (m_writeHeader) {
        // A label the code page lacks characters for is no entry: it is not counted.
        bool replaced = false;
        if (!writeLine(&LabelOf, replaced)) return false;
    }
    // Only name and fax number are in the list; the other fields come from one read of the
    // entry's record per row.
    auto record = m_model.DB().NewRecord();
    const int count = m_model.ItemCount();
    for (int index = 0; index < count; ++index) {
        if (!m_model.IsEntryItem(index)) continue;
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
                default:
                    return CKString();
            }
        };
        bool replaced = false;
        if (!writeLine(valueOf, replaced)) return false;
        if (replaced) ++replacedEntries;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Import

bool DelimitedTextTransfer::ImportFile(const CKString& path) {
    m_counters = Counters();
    m_withoutFaxNames.clear();
    m_groupIds.clear();
    UniqueFile file(CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        MessageBeep(MB_ICONWARNING);
        ShowBox(TextId::FileOpenFailedMessage, CKString(), TextId::ImportTitle, MB_OK | MB_ICONWARNING);
        return false;
    }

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
        if (csv.Begin() && FindHeader(csv, header, headerResult)) {
            refusal = ReadProblem(headerResult);
            if (refusal.IsEmpty()) {
                const ColumnMapping mapping(header.Columns());
                std::vector<std::wstring> fields;
                end = RunImport(file.get(), [&] {
                    const CsvTextReader::Result result = csv.Next(fields);
                    if (result == CsvTextReader::Result::End) return ImportEnd::Done;
                    if (result == CsvTextReader::Result::ReadError) return ImportEnd::ReadError;
                    if (result != CsvTextReader::Result::Record) {
                        refusal = ReadProblem(result);
                        return ImportEnd::Refused;
                    }
                    ImportContact(mapping.Map(fields));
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
    file.reset();

    if (choiceProblem) {
        MessageBeep(MB_ICONWARNING);
        ShowBox(choiceProblem, CKString(), TextId::ImportTitle, MB_OK | MB_ICONWARNING);
        return false;
    }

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
        MessageDialog dialog(Text(TextId::ImportTitle), FormatText<TextId::ImportCancelled>(m_counters.recordCount),
                             Text(TextId::CloseButton));
        dialog.SetButtonResult(0);
        dialog.Run(m_owner);
        return false;
    }
    if (!SummaryText().IsEmpty()) ShowSummary();
    if (end == ImportEnd::ReadError) {
        MessageBeep(MB_ICONWARNING);
        ShowBox(TextId::FileOpenFailedMessage, CKString(), TextId::ImportTitle, MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

bool DelimitedTextTransfer::FindHeader(CsvTextReader& csv, ContactHeader& header,
                                       CsvTextReader::Result& headerResult) const {
    const std::vector<std::wstring> labels = ContactHeader::ProgramLabels();
    std::vector<std::wstring> fields;
    wchar_t best = 0;
    int bestCount = 0;
    // The delimiter that makes the most known names of the first line.
    for (wchar_t delimiter : {L',', L';', L'\t'}) {
        csv.SetDelimiter(delimiter);
        if (!csv.Rewind()) return false;
        const CsvTextReader::Result result = csv.Next(fields);
        ContactHeader candidate;
        candidate.Recognise(fields, labels);
        if (candidate.IsHeader() && candidate.RecognisedCount() > bestCount) {
            best = delimiter;
            bestCount = candidate.RecognisedCount();
            header = candidate;
            headerResult = result;
        }
    }
    if (best == 0) return false;
    csv.SetDelimiter(best);
    if (!csv.Rewind()) return false;
    csv.Next(fields);  // the header line, read again
    return true;
}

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

DelimitedTextTransfer::ImportEnd DelimitedTextTransfer::ImportByChoices(HANDLE file, bool& utf8Refused) {
    DelimitedRecordReader reader(file);
    if (!reader.Begin(m_useUtf8)) return ImportEnd::ReadError;
    const TextEncoding encoding = reader.Encoding();
    if (encoding == TextEncoding::Utf8) {
        bool valid = true;
        if (!reader.CheckRestIsUtf8(valid)) return ImportEnd::ReadError;
        utf8Refused = !valid;
        if (utf8Refused) return ImportEnd::Done;
    }
    DelimitedRecordReader::Delimiters delimiters;
    delimiters.record = DelimitedRecordReader::Encode(m_recordDelimiter.Std(), encoding);
    delimiters.field = DelimitedRecordReader::Encode(m_fieldDelimiter.Std(), encoding);
    delimiters.fieldsPerRecord = 0;
    for (const Column& column : m_columns) delimiters.fieldsPerRecord += column.checked ? 1 : 0;
    // Files from other programs end their lines with CR LF, LF or CR: any of them ends a
    // record when the line end is the record delimiter.
    delimiters.lineEnds = (m_recordDelimiter == L"\r\n" || m_recordDelimiter == L"\r") &&
                          m_fieldDelimiter.Find(L'\r') < 0 && m_fieldDelimiter.Find(L'\n') < 0;
    reader.SetDelimiters(delimiters);

    std::string bytes;
    return RunImport(file, [&] {
        const DelimitedRecordReader::Result result = reader.Next(bytes);
        if (result == DelimitedRecordReader::Result::End) return ImportEnd::Done;
        if (result == DelimitedRecordReader::Result::ReadError) return ImportEnd::ReadError;
        if (result == DelimitedRecordReader::Result::TooLong) {
            ++m_counters.recordCount;
            ++m_counters.invalidCount;
        } else {
            ParseRecord(DecodeChunk(bytes.data(), bytes.size(), encoding));
        }
        return ImportEnd::More;
    });
}

DelimitedTextTransfer::ImportEnd DelimitedTextTransfer::RunImport(HANDLE file,
                                                                  const std::function<ImportEnd()>& next) {
    auto record = m_model.DB().NewRecord();
    m_record = record.get();
    // The whole file is one write of the book.
    WriteBatch batch(m_model.DB());
    // A long import shows its progress, keeps the windows behind painted, and can be
    // cancelled (then nothing of it is kept).
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    ActivityDialog activity(m_owner);
    const ULONGLONG started = GetTickCount64();
    ULONGLONG lastLook = started;
    bool activityShown = false;
    ImportEnd end = ImportEnd::More;
    while (end == ImportEnd::More) {
        const ULONGLONG now = GetTickCount64();
        if (now - lastLook >= kProgressPeriodMs || (!activityShown && now - started >= m_progressDelayMs)) {
            lastLook = now;
            if (!activityShown && now - started >= m_progressDelayMs) {
                activityShown = true;
                activity.AllowCancel(Text(TextId::CancelButton));
                activity.Start(Text(TextId::ImportTitle), Text(TextId::ImportProgress));
            }
            if (activityShown) {
                LARGE_INTEGER position = {}, zero = {};
                SetFilePointerEx(file, zero, &position, FILE_CURRENT);
                activity.SetProgress(static_cast<unsigned>(position.QuadPart >> 10),
                                     static_cast<unsigned>(size.QuadPart >> 10) + 1);
                ActivityDialog::RepaintWaitingWindows();
                if (activity.CancelRequested()) {
                    end = ImportEnd::Cancelled;
                    break;
                }
            }
        }
        end = next();
    }
    m_record = nullptr;
    if (activityShown) {
        activity.Stop();
        // What the user typed or clicked in this thread's windows meanwhile waited for the
        // import to end; it was meant for no one now.
        MSG message;
        while (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
        while (PeekMessageW(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        }
    }
    if (end == ImportEnd::Cancelled || end == ImportEnd::Refused) {
        batch.Discard();
    } else if (batch.Commit(false) != 0) {
        // Nothing of it reached the book: the summary says so.
        m_counters.failedCount += m_counters.importedCount;
        m_counters.importedCount = 0;
    }
    return end;
}

void DelimitedTextTransfer::ImportContact(const ColumnMapping::Contact& contact) {
    if (contact.blank) return;
    m_counters.valuesLeftOut += contact.valuesLeftOut;
    if (contact.faxes.empty()) {
        ++m_counters.withoutFaxCount;
        CKString known(contact.name.c_str());
        if (known.IsEmpty())
            known = contact.email.empty() ? contact.organization.c_str() : contact.email.c_str();
        if (!known.IsEmpty() && m_withoutFaxNames.size() < kWithoutFaxNamesShown)
            m_withoutFaxNames.push_back(known);
        return;
    }
    if (contact.faxes.size() > 1) {
        ++m_counters.severalFaxContacts;
        m_counters.severalFaxEntries += static_cast<uint32_t>(contact.faxes.size());
    }
    for (const std::wstring& number : contact.faxes) {
        CKString fields[kFieldCount];
        fields[Index(Field::Name)] = contact.name.c_str();
        fields[Index(Field::FaxNumber)] = number.c_str();
        fields[Index(Field::Organization)] = contact.organization.c_str();
        fields[Index(Field::PhoneNumber)] = contact.phone.c_str();
        fields[Index(Field::EmailAddress)] = contact.email.c_str();
        fields[Index(Field::Mailbox)] = contact.mailbox.c_str();
        for (CKString& value : fields) {
            // Every field is one line: a line break or tab inside a quoted value becomes a space.
            value = EntryFieldRule::OneLine(value);
            value.Trim();
        }
        fields[Index(Field::FaxNumber)].Remove(L'-');
        ++m_counters.recordCount;
        if (AddParsedEntry(fields) != RecordOutcome::Imported || !m_importGroups) continue;
        const auto entryId = static_cast<uint16_t>(m_record->Id());
        for (const std::wstring& group : contact.groups)
            if (const uint16_t groupId = GroupId(group)) m_model.DB().AddMember(groupId, entryId);
    }
}

uint16_t DelimitedTextTransfer::GroupId(const std::wstring& name) {
    const auto known = m_groupIds.find(name);
    if (known != m_groupIds.end()) return known->second;
    uint16_t id = 0;
    auto group = m_model.DB().NewRecord();
    if (m_model.DB().GetRecord(*group, name.c_str(), CKString(), 0) == 0 &&
        group->Kind() == kpbdb::kKindGroup) {
        id = static_cast<uint16_t>(group->Id());
    } else {
        CKString made(name.c_str());
        if (!m_model.DB().CreateGroup(made, &id, false)) id = 0;
    }
    if (id == 0) ++m_counters.groupsNotMade;
    m_groupIds[name] = id;
    return id;
}

DelimitedTextTransfer::FileLayout DelimitedTextTransfer::InspectFile(const CKString& path) const {
    FileLayout layout;
    UniqueFile file(CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return layout;
    CsvTextReader csv(file.get());
    ContactHeader header;
    CsvTextReader::Result result = CsvTextReader::Result::End;
    layout.header = csv.Begin() && FindHeader(csv, header, result);
    layout.groups = layout.header && header.HasGroups();
    return layout;
}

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
        if (ch != L' ') valueStart = false;
        ++i;
    }
    values.emplace_back(value);
    return values;
}

bool DelimitedTextTransfer::Fits(const CKString& value, int limit) const {
    if (m_model.DB().UseWide()) return value.GetLength() <= limit;
    bool replaced = false;
    const std::string bytes = EncodeAnsi(value, replaced);
    return !replaced && bytes.size() <= static_cast<size_t>(limit);
}

bool DelimitedTextTransfer::IsInSet(const CKString& value, const CKString& allowed) const {
    for (int i = 0; i < value.GetLength(); ++i)
        if (allowed.Find(value.GetAt(i)) < 0) return false;
    return true;
}

DelimitedTextTransfer::RecordOutcome DelimitedTextTransfer::ParseRecord(const CKString& record) {
    CKString fields[kFieldCount];
    const std::vector<CKString> values = SplitValues(record);
    bool blank = true;
    size_t next = 0;
    for (const Column& column : m_columns) {
        if (!column.checked) continue;
        CKString value = next < values.size() ? values[next] : CKString();
        ++next;
        // Every field is one line: a line break or tab inside a quoted value becomes a space.
        value = EntryFieldRule::OneLine(value);
        value.Trim();
        if (!value.IsEmpty()) blank = false;
        if (column.field != Field::Other) fields[Index(column.field)] = value;
    }
    // Empty lines, and the rows of separators that spreadsheets write for empty rows.
    if (blank) return RecordOutcome::Blank;

    ++m_counters.recordCount;
    fields[Index(Field::FaxNumber)].Remove(L'-');
    CKString& name = fields[Index(Field::Name)];
    if (name.IsEmpty()) {
        name = fields[Index(Field::FirstName)] + L" " + fields[Index(Field::LastName)];
        name.Trim();
    }
    return AddParsedEntry(fields);
}

DelimitedTextTransfer::RecordOutcome DelimitedTextTransfer::AddParsedEntry(const CKString fields[]) {
    const CKString& name = fields[Index(Field::Name)];
    const CKString& fax = fields[Index(Field::FaxNumber)];
    const CKString& organization = fields[Index(Field::Organization)];
    const CKString& phone = fields[Index(Field::PhoneNumber)];
    const CKString& email = fields[Index(Field::EmailAddress)];
    CKString mailbox = fields[Index(Field::Mailbox)];
    const EngineRecord::Limits& limits = EngineRecord::kEntryLimits;

    // What the entry dialog would refuse, and what the book cannot hold whole.
    bool valid = !name.IsBlank() && Fits(name, limits.name) && !fax.IsEmpty() &&
                 IsInSet(fax, m_model.AllowedFaxChars()) && Fits(fax, limits.faxNumber) &&
                 Fits(organization, limits.organization) && Fits(phone, limits.phoneNumber) &&
                 Fits(email, limits.emailAddress);
    // A name in brackets would be taken for a group by every list.
    valid = valid && EntryFieldRule::IsNameAllowed(name);
    if (valid && !mailbox.IsEmpty()) {
        valid = IsInSet(mailbox, m_model.AllowedMailboxChars());
        int number = 0;
        for (int i = 0; valid && i < mailbox.GetLength(); ++i) {
            const wchar_t digit = mailbox.GetAt(i);
            valid = digit >= L'0' && digit <= L'9';
            number = number * 10 + (digit - L'0');
            valid = valid && number <= kMailboxLimit;
        }
        valid = valid && number >= 1;
        if (valid) mailbox.Format(L"%d", number);
    }
    if (!valid) {
        ++m_counters.invalidCount;
        return RecordOutcome::Invalid;
    }

    std::unique_ptr<EngineRecord> own;
    EngineRecord* record = m_record;
    if (!record) {
        own = m_model.DB().NewRecord();
        record = own.get();
    }
    record->Reset();
    record->SetKind(kpbdb::kKindEntry);
    record->SetName(name, limits.name);
    record->SetFaxNumber(fax, limits.faxNumber);
    record->SetExtra(kpbdb::kExtraOrganization, organization, limits.organization);
    record->SetExtra(kpbdb::kExtraPhone, phone, limits.phoneNumber);
    record->SetExtra(kpbdb::kExtraEmail, email, limits.emailAddress);
    record->SetExtra(kpbdb::kExtraMailbox, mailbox, limits.mailbox);
    // Quietly, whatever the book's form: the summary tells the user what was refused.
    switch (m_model.DB().AddRecord(*record, false)) {
        case kpbdb::kResultOk:
            ++m_counters.importedCount;
            return RecordOutcome::Imported;
        case kpbdb::kResultExists:
            ++m_counters.duplicateCount;
            return RecordOutcome::Duplicate;
        case kpbdb::kResultBookFull:
            ++m_counters.fullCount;
            return RecordOutcome::Full;
        default:
            ++m_counters.failedCount;
            return RecordOutcome::Failed;
    }
}

CKString DelimitedTextTransfer::SummaryText() const {
    const Counters& c = m_counters;
    CKString body;
    const auto add = [&](const CKString& part) {
        if (!body.IsEmpty()) body += L"\n\n";
        body += part;
    };
    if (c.recordCount != c.importedCount) {
        const uint32_t missing = c.recordCount - c.importedCount;
        add(FormatText<TextId::ImportSummary>(missing, c.recordCount));
        if (c.invalidCount > 0)
            add(c.duplicateCount > 0
                    ? FormatText<TextId::ImportInvalidBesideDuplicates>(c.invalidCount, missing)
                    : FormatText<TextId::ImportInvalid>(c.invalidCount, missing));
        if (c.duplicateCount > 0) add(FormatText<TextId::ImportDuplicates>(c.duplicateCount, missing));
        const auto capacity = static_cast<uint32_t>(m_capacity);
        if (c.fullCount == 1) add(FormatText<TextId::PhoneBookFullMessage>(capacity));
        if (c.fullCount > 1) add(FormatText<TextId::ImportFullSeveral>(c.fullCount, capacity));
        if (c.failedCount > 0) add(FormatText<TextId::ImportNotStored>(c.failedCount, missing));
    }
    if (c.severalFaxContacts > 0)
        add(FormatText<TextId::ImportSeveralFaxNumbers>(c.severalFaxContacts, c.severalFaxEntries));
    if (c.withoutFaxCount > 0) {
        if (m_withoutFaxNames.empty()) {
            add(FormatText<TextId::ImportWithoutFaxUnnamed>(c.withoutFaxCount));
        } else {
            CKString names;
            for (const CKString& name : m_withoutFaxNames) names += (names.IsEmpty() ? L"" : L", ") + name;
            const auto listed = static_cast<uint32_t>(m_withoutFaxNames.size());
            if (c.withoutFaxCount > listed)
                names += L", " + FormatText<TextId::ImportMoreNames>(c.withoutFaxCount - listed);
            add(FormatText<TextId::ImportWithoutFax>(c.withoutFaxCount, names));
        }
    }
    if (c.valuesLeftOut > 0) add(FormatText<TextId::ImportValuesLeftOut>(c.valuesLeftOut));
    if (c.groupsNotMade > 0) add(FormatText<TextId::ImportGroupsNotMade>(c.groupsNotMade));
    return body;
}

void DelimitedTextTransfer::ShowSummary() const {
    MessageDialog dialog(Text(TextId::ImportTitle), SummaryText(), Text(TextId::CloseButton));
    dialog.SetButtonResult(0);
    dialog.Run(m_owner);
}
