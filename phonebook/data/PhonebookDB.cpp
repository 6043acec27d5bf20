/*
 * Loads the engine library on first need and drives it through two parallel sets of calls, wide
 * (UTF-16) and narrow (ANSI code page), with m_useWide telling which one is in use. Opening a book
 * lets the book's own format flag settle that choice and its version bytes set the capacity;
 * records, searches, deletions and batches then follow both. Records read from the engine become
 * counted entries, and entries are written back into records under fixed length limits. A search
 * has to be applied before a load, because the load passes the stored criteria to the engine.
 */
#include "PhonebookDB.h"

#include <io.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "TextResourceLoader.h"
#include "WriteBatch.h"
#include "controls/MessageDialog.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"

namespace {

constexpr wchar_t kEngineFileName[] = L"kpbdb.dll";
// Depths 0, 1 and 2 are allowed, so a book can pass through at most three opens before the two
// forms are taken to disagree about it.
constexpr int kMaxOpenDepth = 2;
constexpr size_t kListReserve = 200;
constexpr int kGroupNameLimit = 31;

// The folder of the running program, with its trailing backslash; empty when there is none.
CKString ProgramDirectory() {
    wchar_t path[MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that fills the buffer makes the call return MAX_PATH, and the terminator then goes
    // into the one extra element. After a failure the length is 0 and the text is empty, so no
    // backslash is found below.
    path[length < MAX_PATH ? length : MAX_PATH] = L'\0';
    CKString text(path);
    int slash = text.ReverseFind(L'\\');
    return slash < 0 ? CKString() : text.Left(slash + 1);
}

// The capacity counts the NUL: a field of 32 units takes at most 31 characters and is still
// terminated.
void CopyField(wchar_t* field, int capacity, const CKString& text) {
    lstrcpynW(field, text.GetString(), capacity);
}

// The value of a mailbox text: leading digits after optional blanks and a sign; 0 without any.
int32_t MailboxValue(const wchar_t* text) {
    const wchar_t* p = text;
    while (*p == L' ' || *p == L'\t') ++p;
    bool negative = false;
    // The sign is consumed whichever it is, and only a minus is remembered: "-12x" gives -12 and
    // "+7" gives 7.
    if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
    long long value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        value = value * 10 + (*p - L'0');
        // Clamping after every digit keeps the next multiplication by ten far inside the range of
        // long long, however many digits follow. "99999999999" ends as 2147483647.
        if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// The reverse of MailboxValue: 7 becomes "007", and 0, which stands for no mailbox, becomes an
// empty text that reads back as 0.
CKString MailboxText(int32_t mailbox) {
    if (mailbox == 0) return CKString();
    CKString text;
    text.Format(L"%03d", mailbox);
    return text;
}

}  // namespace

PhonebookDB::PhonebookDB(HWND owner)
    : m_owner(owner), m_rightToLeft(TextResourceLoader::IsRightToLeftLanguage()) {
    // Closed until a book is opened: both file handles hold the closed value.
    m_wideHandle.fileHandle = INVALID_HANDLE_VALUE;
    m_narrowHandle.fileHandle = -1;
    // Each criteria array ends with a reference to no object. Having that one from the start means
    // CurrentCriteria can hand out a valid array, without any search token, before the first
    // ApplySearch.
    m_wideCriteria.emplace_back();
    m_narrowCriteria.emplace_back();
}

PhonebookDB::~PhonebookDB() {
    // Records and the book go before the engine that described them.
    m_wideScratch.reset();
    m_narrowScratch.reset();
    m_wideCriteria.clear();
    m_narrowCriteria.clear();
    // The files are closed with system calls rather than through the engine, and both forms are
    // closed because each handle has its own closed value to check.
    CloseNarrowFile();
    CloseWideFile();
    if (m_engine) m_os.UnloadModule(m_engine);
    m_wideTable.reset();
    m_narrowTable.reset();
}

// ---------------------------------------------------------------------------------------------
// Engine

bool PhonebookDB::CheckEngineFile() {
    // Only a found file is remembered. While it is missing, each call looks again, so an engine
    // put in place later is picked up without a restart.
    if (m_engineFilePresent) return true;
    m_enginePath = ProgramDirectory() + kEngineFileName;
    m_engineFilePresent = m_os.FileExists(m_enginePath);
    return m_engineFilePresent;
}

// All or nothing: a single missing name gives no table, and that form then counts as unavailable.
// Callers can therefore use any slot of a table they got without checking it.
std::unique_ptr<EngineFunctions> PhonebookDB::BuildTable(const char* const names[kEngineSlotCount]) const {
    auto table = std::make_unique<EngineFunctions>();
    for (int i = 0; i < kEngineSlotCount; ++i) {
        table->slot[i] = GetProcAddress(m_engine, names[i]);
        if (!table->slot[i]) return nullptr;
    }
    return table;
}

// The library is loaded once. If it loads but offers neither form completely, it stays loaded and
// later calls repeat the false answer from m_engineLoaded; if loading itself fails, m_engine stays
// null and the next call tries again.
bool PhonebookDB::EnsureEngine() {
    if (!CheckEngineFile()) return m_lastEngineResult = false;
    if (m_engine) return m_lastEngineResult = m_engineLoaded;
    m_engine = m_os.LoadModule(m_enginePath, false);
    if (!m_engine) return m_lastEngineResult = false;
    m_wideTable = BuildTable(kWideEntryPointNames);
    m_wideAvailable = m_wideTable != nullptr;
    m_narrowTable = BuildTable(kNarrowEntryPointNames);
    m_narrowAvailable = m_narrowTable != nullptr;
    // Batches are used when the engine has both of a form's names, and never required.
    auto resolveBatch = [this](const char* const names[kEngineBatchSlotCount],
                               std::array<FARPROC, kEngineBatchSlotCount>& slots) {
        for (int i = 0; i < kEngineBatchSlotCount; ++i) slots[i] = GetProcAddress(m_engine, names[i]);
        if (!slots[kSlotBeginBatch] || !slots[kSlotEndBatch]) slots.fill(nullptr);
    };
    resolveBatch(kWideBatchEntryPointNames, m_wideBatch);
    resolveBatch(kNarrowBatchEntryPointNames, m_narrowBatch);
    m_engineLoaded = m_wideAvailable || m_narrowAvailable;
    return m_lastEngineResult = m_engineLoaded;
}

// ---------------------------------------------------------------------------------------------
// Books

void PhonebookDB::CloseWideFile() {
    if (m_wideHandle.fileHandle != INVALID_HANDLE_VALUE) {
        // Create passes the engine a null file handle, so a failed create can leave null here.
        // There is nothing to close then, but the field must still return to the closed value,
        // because IsBookOpen counts null as open.
        if (m_wideHandle.fileHandle) CloseHandle(m_wideHandle.fileHandle);
        m_wideHandle.fileHandle = INVALID_HANDLE_VALUE;
    }
    // With the signature cleared, the check after the next open cannot pass on a value left by the
    // previous book. The field count of 0 also makes ExtraFieldCount report none while the book is
    // closed.
    m_wideHandle.engineState = 0;
    m_wideHandle.extraFieldCount = 0;
    m_wideHandle.signature = 0;
}

void PhonebookDB::CloseNarrowFile() {
    if (m_narrowHandle.fileHandle != -1) {
        if (m_narrowHandle.fileHandle) _lclose(static_cast<HFILE>(m_narrowHandle.fileHandle));
        m_narrowHandle.fileHandle = -1;
    }
    m_narrowHandle.engineState = 0;
    m_narrowHandle.extraFieldCount = 0;
    m_narrowHandle.signature = 0;
}

// Closes both forms but leaves m_useWide, the capacity and the current path as they were, so the
// next open starts with the form used last.
void PhonebookDB::Close() {
    CloseNarrowFile();
    CloseWideFile();
    if (m_narrowScratch) m_narrowScratch->Reset();
}

// Looks only at the handle of the form in use, so m_useWide has to be right before the answer
// means anything.
bool PhonebookDB::IsBookOpen() const {
    return m_useWide ? m_wideHandle.fileHandle != INVALID_HANDLE_VALUE : m_narrowHandle.fileHandle != -1;
}

// Both bytes must be 2 for the current capacity; 2 and 1, for example, give the old one. NewRecord
// sizes member buffers from this value and LoadAll takes its stopping point from it, so it must be
// set before either runs.
void PhonebookDB::SetCapacityFromVersion(uint8_t versionA, uint8_t versionB) {
    m_version22 = versionA == 2 && versionB == 2;
    m_capacity = m_version22 ? kpbdb::kCapacityCurrent : kpbdb::kCapacityOld;
}

// Puts the binding into its closed state, with no path and read-only, and returns false so that
// callers can return its result directly. The reason stays in m_openResult even when no message is
// shown.
bool PhonebookDB::FailOpen(const CKString& path, int32_t result) {
    m_currentPath.Empty();
    m_readOnly = true;
    m_openResult = result;
    // A file the engine left open goes with the failed open.
    CloseNarrowFile();
    CloseWideFile();
    if (!m_reportOpenFailure) return false;
    m_captionText = TextResourceLoader::LoadStringW(TextId::OpenFailureCaption);
    m_messageText = FormatText<TextId::OpenFailureMessage>(path) + L"\n\n" + FailureReason(result);
    m_buttonText = TextResourceLoader::LoadStringW(TextId::CloseButton);
    ShowMessageDialog();
    return false;
}

CKString PhonebookDB::FailureReason(int32_t result) {
    static constexpr struct {
        int32_t result;
        UINT text;
    } kReasons[] = {
        {kpbdb::kResultBusy, TextId::BookFailureBusy},
        {kpbdb::kResultBadBook, TextId::BookFailureDamaged},
        {kpbdb::kResultWrongForm, TextId::BookFailureDamaged},
        {kpbdb::kResultCannotOpen, TextId::BookFailureCannotOpen},
        {kpbdb::kResultReadOnly, TextId::BookFailureReadOnly},
        {kpbdb::kResultFailed, TextId::BookFailureIo},
        {kpbdb::kResultBookFull, TextId::BookFailureFull},
        {kpbdb::kResultNewerBook, TextId::BookFailureNewerVersion},
    };
    // This text stays for a result without a row below, such as the invalid argument that OpenBook
    // reports when the engine cannot be loaded.
    UINT text = TextId::BookFailureGeneral;
    for (const auto& reason : kReasons)
        if (reason.result == result) text = reason.text;
    return TextResourceLoader::LoadStringW(text);
}

bool PhonebookDB::Open(const CKString& path, int depth, bool readOnlyRequest) {
    return OpenBook(path, depth, readOnlyRequest ? OpenMode::ReadOnly : OpenMode::WritableOrReadOnly);
}

// Messages are switched off for this one call, so a failure is told only by the return value and
// m_openResult. With WritableOnly there is no second try, so a write-protected file fails here
// instead of opening read-only.
bool PhonebookDB::OpenForWriting(const CKString& path) {
    m_reportOpenFailure = false;
    const bool ok = OpenBook(path, 0, OpenMode::WritableOnly);
    m_reportOpenFailure = true;
    return ok;
}

// A read-write open that failed is tried read-only only when the file itself refused writing
// (a read-only file, no write access) or the book needs a newer version to be written: a busy,
// damaged or unreadable book is reported as such.
bool PhonebookDB::RetryReadOnly(OpenMode mode, int32_t result) {
    return mode == OpenMode::WritableOrReadOnly &&
           (result == kpbdb::kResultCannotOpen || result == kpbdb::kResultNewerBook);
}

// Opens with the form used last and lets the book correct the choice. If the wide form was in use
// and the book turns out to be narrow, depth 0 opens it wide, sees the format flag at 0, closes it
// and calls again at depth 1, where the narrow form opens it. The previous book is closed whether
// or not the new one opens.
bool PhonebookDB::OpenBook(const CKString& path, int depth, OpenMode mode) {
    m_openResult = 0;
    if (path.IsEmpty()) return FailOpen(path, kpbdb::kResultCannotOpen);
    if (!EnsureEngine()) return FailOpen(path, kpbdb::kResultInvalidArgument);
    // A book that neither form takes for its own.
    if (depth > kMaxOpenDepth) return FailOpen(path, kpbdb::kResultWrongForm);
    Close();
    const bool readOnlyRequest = mode == OpenMode::ReadOnly;
    m_currentPath = path;
    m_readOnly = readOnlyRequest;
    int32_t result = 0;
    const int32_t request = readOnlyRequest ? 1 : 0;

    if (m_wideAvailable && m_useWide) {
        auto open = m_wideTable->Get<WPbOpenPhonebookFn>(kSlotOpenPhonebook);
        open(&m_wideHandle, path.GetString(), request, &result);
        if (result != 0) {
            // Only the modes and results that RetryReadOnly accepts get a second try; all others
            // end here with the engine's first result.
            if (!RetryReadOnly(mode, result)) return FailOpen(path, result);
            result = 0;
            open(&m_wideHandle, path.GetString(), 1, &result);
            if (result != 0) return FailOpen(path, result);
            m_readOnly = true;
        }
        const bool ok = m_wideHandle.signature == kpbdb::kWideSignature;
        // From here the book decides the form. The signature counts only if the book stays with
        // the form that read it, so it is not judged before a handover.
        m_useWide = m_wideHandle.isWideFormat != 0;
        SetCapacityFromVersion(m_wideHandle.versionA, m_wideHandle.versionB);
        if (m_useWide) return ok ? true : FailOpen(path, kpbdb::kResultBadBook);
        // Not a wide book: hand it to the narrow form.
        CloseWideFile();
        if (!m_narrowAvailable) return FailOpen(path, kpbdb::kResultWrongForm);
        // The second call starts afresh: it sets m_readOnly from the mode again and first asks for
        // writing if the mode allows it, even if this form had to fall back to read-only.
        return OpenBook(path, depth + 1, mode);
    }

    if (!m_narrowAvailable) {
        // Neither form can take the book (the wide table is missing and use-wide is set).
        return FailOpen(path, kpbdb::kResultWrongForm);
    }
    // The narrow calls take the path in the ANSI code page. The string is kept in a local so its
    // characters stay valid for both tries.
    const std::string ansiPath = path.GetAsMultiByte(CP_ACP);
    auto open = m_narrowTable->Get<PbOpenPhonebookFn>(kSlotOpenPhonebook);
    open(&m_narrowHandle, ansiPath.c_str(), request, &result);
    if (result != 0) {
        if (!RetryReadOnly(mode, result)) return FailOpen(path, result);
        result = 0;
        open(&m_narrowHandle, ansiPath.c_str(), 1, &result);
        if (result != 0) return FailOpen(path, result);
        m_readOnly = true;
    }
    const bool ok = m_narrowHandle.signature == kpbdb::kNarrowSignature;
    m_useWide = m_narrowHandle.isWideFormat != 0;
    SetCapacityFromVersion(m_narrowHandle.versionA, m_narrowHandle.versionB);
    if (m_useWide) {
        // A wide book: reopen it through the wide form.
        CloseNarrowFile();
        if (!m_wideAvailable) return FailOpen(path, kpbdb::kResultWrongForm);
        return OpenBook(path, depth + 1, mode);
    }
    return ok ? true : FailOpen(path, kpbdb::kResultBadBook);
}

void PhonebookDB::ShowCopyFailure(unsigned copied, unsigned total, const CKString& target,
                                  int32_t result) const {
    const CKString message =
        FormatText<TextId::CopyToBookIncomplete>(copied, total, target) + L"\n\n" + FailureReason(result);
    MessageBeep(MB_ICONWARNING);
    WarningBox(message, TextResourceLoader::LoadStringW(TextId::CopyToBookCaption), MB_OK, m_owner);
}

// Names the book from m_currentPath, so it must be called before a failed open empties that path.
void PhonebookDB::ShowReadFailure(int32_t result) const {
    const CKString message =
        FormatText<TextId::ReloadFailed>(m_currentPath) + L"\n\n" + FailureReason(result);
    MessageBeep(MB_ICONWARNING);
    WarningBox(message, TextResourceLoader::LoadStringW(TextId::OpenFailureCaption), MB_OK, m_owner);
}

// Tests whether the book can be read by looking up a record with no name, no number and no id.
// "Not found" means the engine got through the book, so it is turned into success; any other
// result is passed on.
int PhonebookDB::ReadableResult() {
    if (!IsBookOpen()) return kpbdb::kResultCannotOpen;
    auto record = NewRecord();
    const int result = GetRecord(*record, CKString(), CKString(), kpbdb::kNoId);
    return result == kpbdb::kResultNotFound ? kpbdb::kResultOk : result;
}

// New books are always of the wide form, so this fails when the engine lacks it. Once past these
// checks the previous book is closed, even if the new one cannot be created.
bool PhonebookDB::Create(const CKString& path) {
    if (path.IsEmpty() || !EnsureEngine() || !m_wideAvailable) return false;
    Close();
    m_currentPath = path;
    m_useWide = true;
    m_readOnly = false;
    m_wideHandle.engineState = 0;
    m_wideHandle.extraFieldCount = 0;
    m_wideHandle.engineField6 = 0;
    m_wideHandle.signature = 0;
    m_wideHandle.engineField336 = 0;
    // Null rather than the closed value: if the engine fails without setting a handle,
    // CloseWideFile below turns the null back into the closed value.
    m_wideHandle.fileHandle = nullptr;
    m_wideHandle.engineField328 = 0;
    m_wideHandle.engineField320 = 0;
    int32_t result = 0;
    m_wideTable->Get<WPbCreatePhonebookFn>(kSlotCreatePhonebook)(&m_wideHandle, path.GetString(), &result);
    if (result != 0 || m_wideHandle.signature != kpbdb::kWideSignature) {
        CloseWideFile();
        return false;
    }
    // The new book is what the binding describes from now on (a current book: 2500).
    SetCapacityFromVersion(m_wideHandle.versionA, m_wideHandle.versionB);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Records

int PhonebookDB::ExtraFieldCount() const {
    return m_useWide ? m_wideHandle.extraFieldCount : m_narrowHandle.extraFieldCount;
}

// The record fits only the form, field count and capacity of the book open now. Make a new one
// after opening another book; GetRecord refuses a record of the other form.
std::unique_ptr<EngineRecord> PhonebookDB::NewRecord() const {
    return std::make_unique<EngineRecord>(m_useWide, ExtraFieldCount(), m_capacity);
}

void PhonebookDB::LoadAll(EntryList& list, bool includeGroups) {
    list.Reserve(kListReserve);
    list.Clear();
    // The list is already cleared, so every early return leaves it empty rather than showing the
    // previous book's entries.
    if (!EnsureEngine() || !FormAvailable() || !IsBookOpen()) return;
    auto record = NewRecord();
    uint16_t cursor = kpbdb::kCursorStart;
    int32_t done = 0;
    bool goOn = true;
    const SearchCriteria criteria = CurrentCriteria();
    do {
        // One record serves the whole walk, so it is reset before each call to keep fields of the
        // previous record from showing through.
        record->Reset();
        INT_PTR delivered = m_useWide ? Table().Get<WPbFindFirstOrNext2Fn>(kSlotFindFirstOrNext2)(
                                            &m_wideHandle, record->Wide(), criteria, &cursor, &done)
                                      : Table().Get<PbFindFirstOrNext2Fn>(kSlotFindFirstOrNext2)(
                                            &m_narrowHandle, record->Narrow(), criteria, &cursor, &done);
        // Tested before done, so a record delivered together with the end signal is still added.
        if (delivered && (record->IsEntry() || includeGroups)) {
            ToEntry(*record, list);
            // Stops the walk once the list holds one entry more than the capacity: with 2500,
            // after the 2501st. Groups that were left out do not count.
            goOn = static_cast<int>(list.Count()) <= m_capacity;
        }
    } while (done == 0 && goOn);
}

// Returns the engine's result, 0 when the record was filled, or -1 when no call was made. The form
// must match, because a record of the other form would give a null pointer for the buffer.
int PhonebookDB::GetRecord(EngineRecord& record, const CKString& name, const CKString& number, uint16_t id) {
    int32_t result = -1;
    if (!EnsureEngine() || !FormAvailable() || record.IsWide() != m_useWide) return result;
    if (m_useWide) {
        Table().Get<WPbGetEntryFn>(kSlotGetEntry)(&m_wideHandle, record.Wide(), name.GetString(),
                                                  number.GetString(), id, &result);
    } else {
        const std::string ansiName = name.GetAsMultiByte(CP_ACP);
        const std::string ansiNumber = number.GetAsMultiByte(CP_ACP);
        Table().Get<PbGetEntryFn>(kSlotGetEntry)(&m_narrowHandle, record.Narrow(), ansiName.c_str(),
                                                 ansiNumber.c_str(), id, &result);
    }
    return result;
}

int PhonebookDB::RemoveRecord(uint16_t id) {
    int32_t result = -1;
    if (!EnsureEngine() || !FormAvailable()) return result;
    if (m_useWide)
        Table().Get<WPbRemoveEntryFn>(kSlotRemoveEntry)(&m_wideHandle, id, &result);
    else
        Table().Get<PbRemoveEntryFn>(kSlotRemoveEntry)(&m_narrowHandle, id, &result);
    return result;
}

EntryRef PhonebookDB::MakeEntry(const EngineRecord& record) {
    // Created zeroed, so a group keeps empty fax, phone and other fields. The reference returned
    // at the end owns it and deletes it with the last release.
    auto* entry = new PhonebookEntry{};
    entry->id = record.Id();
    if (record.IsEntry()) {
        // Every loaded record comes through here: the fields go straight into the entry.
        record.CopyName(entry->name, static_cast<int>(std::size(entry->name)));
        record.CopyFaxNumber(entry->faxNumber, static_cast<int>(std::size(entry->faxNumber)));
        record.CopyExtra(kpbdb::kExtraOrganization, entry->organization, static_cast<int>(std::size(entry->organization)));
        record.CopyExtra(kpbdb::kExtraPhone, entry->phoneNumber, static_cast<int>(std::size(entry->phoneNumber)));
        record.CopyExtra(kpbdb::kExtraEmail, entry->emailAddress, static_cast<int>(std::size(entry->emailAddress)));
        // The entry keeps the mailbox as a number, so the text goes through a buffer first: "007"
        // is stored as 7 and a blank one as 0.
        wchar_t mailbox[kWideExtraFieldUnits + 1] = {};
        record.CopyExtra(kpbdb::kExtraMailbox, mailbox, static_cast<int>(std::size(mailbox)));
        entry->mailbox = MailboxValue(mailbox);
        entry->imageId = PhonebookEntry::kImageEntry;
    } else {
        CKString name;
        name.Format(L"[%s]", record.Name().GetString());
        // The limit counts the brackets too: "[Sales]" uses 7 of the 31 characters.
        CopyField(entry->name, kGroupNameLimit + 1, name);
        entry->imageId = PhonebookEntry::kImageGroup;
    }
    return EntryRef(entry);
}

void PhonebookDB::ToEntry(const EngineRecord& record, EntryList& list) const {
    list.Append(MakeEntry(record));
}

void PhonebookDB::ListFieldsFromEntry(const PhonebookEntry& entry, EngineRecord& record) {
    const EngineRecord::Limits& limits = EngineRecord::kEntryLimits;
    // The record's id is signed with 16 bits, so 40000 is held as -25536. Casting it back to
    // uint16_t, as DeleteEntries does, gives 40000 again.
    record.SetId(static_cast<int16_t>(entry.id & 0xFFFF));
    record.SetKind(entry.IsGroup() ? kpbdb::kKindGroup : kpbdb::kKindEntry);
    record.SetName(CKString(entry.name), limits.name);
    record.SetFaxNumber(CKString(entry.faxNumber), limits.faxNumber);
}

// Fills the extra fields on top of those that ListFieldsFromEntry sets. Use that one alone when
// id, kind, name and fax number are enough; it leaves the extra buffers untouched.
void PhonebookDB::FromEntry(const PhonebookEntry& entry, EngineRecord& record) {
    const EngineRecord::Limits& limits = EngineRecord::kEntryLimits;
    ListFieldsFromEntry(entry, record);
    record.SetExtra(kpbdb::kExtraOrganization, CKString(entry.organization), limits.organization);
    record.SetExtra(kpbdb::kExtraPhone, CKString(entry.phoneNumber), limits.phoneNumber);
    record.SetExtra(kpbdb::kExtraEmail, CKString(entry.emailAddress), limits.emailAddress);
    record.SetExtra(kpbdb::kExtraMailbox, MailboxText(entry.mailbox), limits.mailbox);
}

// ---------------------------------------------------------------------------------------------
// Search

void PhonebookDB::ApplySearch(const CKString& text) {
    // Turns the typed text into lower-case tokens that each end in a star. "  John   Smith " is
    // trimmed, its inner blanks are reduced to one, and it becomes "john*smith*", which is cut
    // into "john*" and "smith*".
    CKString search = text;
    if (!search.IsEmpty()) {
        search.Trim();
        // Repeated until nothing is replaced, since one pass over a long run of blanks can leave
        // pairs behind.
        while (search.Replace(L"  ", L" ") > 0) {
        }
        search.Replace(L' ', L'*');
    }
    // The loop below cuts only at stars, so without a closing star the last word would be lost. An
    // empty search becomes "*".
    if (search.IsEmpty() || search.GetAt(search.GetLength() - 1) != L'*') search += L'*';
    search.MakeLower();

    std::vector<CKString> tokens;
    int cut = 0;
    for (int p = search.Find(L'*'); p >= 0; p = search.Find(L'*', p + 1)) {
        // A piece made of the star alone is skipped, so an empty search yields no tokens and
        // "a**b" yields just "a*" and "b*".
        if (p - cut + 1 > 1) tokens.push_back(search.Mid(cut, p - cut + 1));
        cut = p + 1;
    }

    // Only the criteria of the form in use are rebuilt; the other form keeps its earlier ones.
    // After a book of the other form is opened, the search has to be applied again.
    if (m_useWide) {
        m_wideCriteria.clear();
        for (const CKString& token : tokens) {
            auto* buffer = new WideSearchToken{};
            lstrcpynW(buffer->text, token.GetString(), kSearchTokenUnits);
            m_wideCriteria.emplace_back(buffer);
        }
        m_wideCriteria.emplace_back();
    } else {
        m_narrowCriteria.clear();
        for (const CKString& token : tokens) {
            auto* buffer = new NarrowSearchToken{};
            // One byte is held back for the NUL, which is already there because the buffer was
            // created zeroed.
            const std::string bytes = ToAnsi(token, kSearchTokenUnits - 1);
            std::memcpy(buffer->text, bytes.data(), bytes.size());
            m_narrowCriteria.emplace_back(buffer);
        }
        m_narrowCriteria.emplace_back();
    }
}

// The address is valid only until the next ApplySearch for this form, which refills the array, so
// it should be fetched anew for each walk.
SearchCriteria PhonebookDB::CurrentCriteria() const {
    // An array of references is an array of block addresses, which is what the engine reads.
    return m_useWide ? reinterpret_cast<SearchCriteria>(m_wideCriteria.data())
                     : reinterpret_cast<SearchCriteria>(m_narrowCriteria.data());
}

// ---------------------------------------------------------------------------------------------
// Deletion

void PhonebookDB::DeleteEntries(EntryList& entries, std::vector<DeletionResult>& results) {
    // results runs parallel to entries, and an entry beyond its size is not processed. Flags are
    // only raised for removed entries, so the caller must pass them in as false. Past this check
    // the entries are cleared on every way out, including a cancelled question.
    if (!m_engineLoaded || entries.IsEmpty()) return;
    const UINT readingOrder = m_rightToLeft ? MB_RTLREADING : 0;
    // The second button, Cancel, is the default, so pressing Enter by habit deletes nothing.
    const UINT question = MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2 | readingOrder;
    if (entries.Count() >= 2) {
        m_messageText = FormatText<TextId::DeleteSeveralQuestion>(static_cast<unsigned>(entries.Count()));
        m_captionText = TextResourceLoader::LoadStringW(TextId::DeleteSeveralCaption);
        MessageBeep(MB_ICONWARNING);
        if (MessageBoxW(m_owner, m_messageText.GetString(), m_captionText.GetString(), question) ==
            IDCANCEL) {
            entries.Clear();
            return;
        }
    }
    auto record = NewRecord();
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    // Several entries go in one write; a single one is asked about inside the loop, and the
    // user is never kept waiting inside a batch.
    WriteBatch batch(*this, entries.Count() >= 2);
    for (size_t i = 0; i < entries.Count() && i < results.size(); ++i) {
        const EntryRef& entry = entries[i];
        if (!entry) continue;
        record->Reset();
        // The record is read again from the book, so an entry that can no longer be found is
        // passed over with its flag unchanged. The question and the removal then use what the book
        // holds now.
        if (GetRecord(*record, CKString(entry->name), CKString(entry->faxNumber),
                      static_cast<uint16_t>(entry->id)) != 0)
            continue;
        if (entries.Count() == 1) {
            m_captionText = TextResourceLoader::LoadStringW(TextId::DeleteOneCaption);
            if (record->IsEntry())
                m_messageText = FormatText<TextId::DeleteEntryQuestion>(record->Name(), record->FaxNumber());
            else
                m_messageText = FormatText<TextId::DeleteGroupQuestion>(record->Name());
            MessageBeep(MB_ICONWARNING);
            // Leaves the loop rather than the method, so the cursor is still restored and the list
            // cleared.
            if (MessageBoxW(m_owner, m_messageText.GetString(), m_captionText.GetString(), question) != IDOK)
                break;
        }
        if (RemoveRecord(static_cast<uint16_t>(record->Id())) == 0) results[i].second = true;
    }
    // A failed write removed nothing (and has been shown).
    if (batch.Commit() != 0)
        for (DeletionResult& result : results) result.second = false;
    SetCursor(previous);
    record.reset();
    entries.Clear();
}

// ---------------------------------------------------------------------------------------------
// Batches

bool PhonebookDB::BeginBatch() {
    // False means no batch was begun, for example in a read-only book or with an engine that lacks
    // the batch calls.
    if (!m_engineLoaded || !FormAvailable() || !IsBookOpen() || m_readOnly || !HasBatches()) return false;
    int32_t result = -1;
    if (m_useWide)
        reinterpret_cast<WPbBeginBatchFn>(reinterpret_cast<void*>(m_wideBatch[kSlotBeginBatch]))(&m_wideHandle,
                                                                                                 &result);
    else
        reinterpret_cast<PbBeginBatchFn>(reinterpret_cast<void*>(m_narrowBatch[kSlotBeginBatch]))(
            &m_narrowHandle, &result);
    return result == 0;
}

// Returns 0 when the engine accepted the end of the batch and -1 when it could not be called. A
// failure while discarding changes shows no message, whatever showFailure says.
int PhonebookDB::EndBatch(bool commit, bool showFailure) {
    int32_t result = -1;
    if (!m_engineLoaded || !FormAvailable() || !HasBatches()) return result;
    if (m_useWide)
        reinterpret_cast<WPbEndBatchFn>(reinterpret_cast<void*>(m_wideBatch[kSlotEndBatch]))(
            &m_wideHandle, commit ? 1 : 0, &result);
    else
        reinterpret_cast<PbEndBatchFn>(reinterpret_cast<void*>(m_narrowBatch[kSlotEndBatch]))(
            &m_narrowHandle, commit ? 1 : 0, &result);
    if (result != 0 && commit && showFailure) {
        // Every change since the batch began is lost, though each was answered as done.
        MessageBeep(MB_ICONWARNING);
        WarningBox(FormatText<TextId::BookChangesNotWritten>(m_currentPath),
                   TextResourceLoader::LoadStringW(TextId::BookChangesNotWrittenCaption), MB_OK, m_owner);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Messages

INT_PTR PhonebookDB::ShowMessageDialog() {
    // Takes its texts from the three members, which the caller must fill just before;
    // DeleteEntries overwrites the caption and message for its own questions.
    MessageDialog dialog(m_captionText, m_messageText, m_buttonText);
    return dialog.Run(m_owner, m_rightToLeft);
}

// Adds the warning icon and the reading order of the language to the caller's buttons, and returns
// the button pressed.
int PhonebookDB::WarningBox(const CKString& text, const CKString& caption, UINT buttons, HWND owner) const {
    return MessageBoxW(owner, text.GetString(), caption.GetString(),
                       buttons | MB_ICONWARNING | (m_rightToLeft ? MB_RTLREADING : 0));
}
