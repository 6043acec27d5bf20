#include "CPhonebook.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "TextResourceLoader.h"
#include "WriteBatch.h"
#include "controls/ListViewUIControl.h"
#include "ktext/TextIds.h"

namespace {

constexpr int kFieldTextSize = 61;  // list texts are read up to 60 characters
constexpr int kColumnPercent = 50;

// Shows the wait cursor for the life of the object.
class WaitCursor {
public:
    WaitCursor() : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_previous); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

// One item of a list being filled: item data (the engine id), column texts and sort key.
struct ListRow {
    uint16_t id;
    CKString name;
    CKString faxNumber;
    bool entry;
    CKString key;
};

bool IsGroupText(const CKString& text) {
    return text.GetLength() >= 2 && text.GetAt(0) == L'[' && text.GetAt(text.GetLength() - 1) == L']';
}

}  // namespace

CPhonebook::CPhonebook(HWND owner)
    : m_db(owner),
      m_allowedFaxChars(TextResourceLoader::LoadStringW(TextId::AllowedFaxCharacters)),
      m_allowedMailboxChars(TextResourceLoader::LoadStringW(TextId::AllowedMailboxCharacters)) {
    m_db.PrepareOpen();
    m_db.CheckEngineFile();
}

CPhonebook::~CPhonebook() { m_workingList.Clear(); }

// ---------------------------------------------------------------------------------------------
// Lists

ListViewUIControl* CPhonebook::CurrentList() const { return m_currentList == 1 ? m_mainList : m_secondList; }

void CPhonebook::AttachMainList(ListViewUIControl* list) {
    m_mainList = list;
    m_currentList = 1;
    if (!list) return;
    if (list->ItemCount() > 0) list->DeleteAllItems();
    if (list->ColumnCount() != 2) SetupColumns(*list);
}

void CPhonebook::AttachSecondList(ListViewUIControl* list) {
    m_secondList = list;
    if (!list && m_currentList == 0) m_currentList = 1;
}

void CPhonebook::SetupColumns(ListViewUIControl& list) {
    // The list ends with exactly the two columns, whatever it had.
    while (list.ColumnCount() > 0 && list.DeleteColumn(list.ColumnCount() - 1)) {
    }
    list.AddColumn(0, TextResourceLoader::LoadStringW(TextId::NameColumnTitle), kColumnPercent);
    list.AddColumn(1, TextResourceLoader::LoadStringW(TextId::FaxNumberColumnTitle), kColumnPercent);
}

// ---------------------------------------------------------------------------------------------
// Book

void CPhonebook::CloseBook() {
    m_db.Close();
    if (m_mainList) m_mainList->DeleteAllItems();
    if (m_secondList) m_secondList->DeleteAllItems();
}

bool CPhonebook::ConvertBook(const CKString& oldPath) {
    m_db.SetCurrentPath(oldPath);
    if (!m_db.ConvertToCurrentFormat()) return false;
    m_db.PrepareOpen();
    return m_db.Open(PhonebookDB::ConvertedBookName(oldPath), 0, false);
}

bool CPhonebook::IsOpen() const { return !m_db.CurrentPath().IsEmpty() && m_db.IsBookOpen(); }

void CPhonebook::SetSearchText(const CKString& text) {
    m_searchText = text;
    m_db.ApplySearch(m_searchText);
}

void CPhonebook::Reload(bool includeGroups) {
    m_workingList.Clear();
    if (!m_db.IsBookOpen() || !m_mainList) return;
    WaitCursor wait;
    m_db.ApplySearch(m_searchText);
    m_db.LoadAll(m_workingList, includeGroups);
    Refill(true);
    // Nothing found: an empty book or no match, or a book that can no longer be read (deleted,
    // damaged, or held by another program), which is said rather than shown as empty.
    if (m_workingList.IsEmpty()) {
        if (const int result = m_db.ReadableResult(); result != kpbdb::kResultOk)
            m_db.ShowReadFailure(result);
    }
}

void CPhonebook::Refill(bool mainList) {
    m_currentList = (mainList || !m_secondList) ? 1 : 0;
    ListViewUIControl* list = CurrentList();
    if (!list) return;
    WaitCursor wait;
    // Drawing goes off before the items go, so that emptying the list draws nothing either.
    list->SetRedraw(false);
    list->DeleteAllItems();
    if (!m_workingList.IsEmpty() && list->ColumnCount() > 0) {
        std::vector<ListRow> rows;
        rows.reserve(m_workingList.Count());
        {
            auto record = m_db.NewRecord();
            for (const EntryRef& ref : m_workingList) {
                if (!ref) continue;
                record->Reset();
                // Only what the list shows is read back from the record.
                PhonebookDB::ListFieldsFromEntry(*ref, *record);
                CKString faxNumber = record->FaxNumber();
                if (!IsFaxNumberAllowed(faxNumber)) continue;
                rows.push_back({static_cast<uint16_t>(record->Id()), record->Name(), std::move(faxNumber),
                                record->IsEntry(), CKString()});
            }
        }
        // The main list ends sorted by name. Its rows are sorted here, with the list's own
        // comparison and as stably as the list sorts, and go in in that order: the same list
        // as sorting it after the fill, without reading every row back from the control.
        const bool sortRows = list == m_mainList;
        if (sortRows) {
            for (ListRow& row : rows) row.key = ListViewUIControl::SortKey(row.name);
            std::stable_sort(rows.begin(), rows.end(), [](const ListRow& a, const ListRow& b) {
                return ListViewUIControl::CompareSortKeys(a.key, b.key) < 0;
            });
        }
        list->ReserveItems(static_cast<int>(rows.size()));
        // Each row goes at the end, where the last one went.
        int next = list->ItemCount();
        for (const ListRow& row : rows) {
            const int index = list->InsertItem(next, row.id, row.name);
            if (index < 0) continue;
            next = index + 1;
            if (row.entry) list->SetItemText(index, 1, row.faxNumber, false);
        }
        if (m_mainList && !sortRows) m_mainList->SortItems(0, false);
    }
    list->ClearSelection();
    list->SelectItem(0);
    list->SetRedraw(true);
    if (list->Window()) UpdateWindow(list->Window());
}

// ---------------------------------------------------------------------------------------------
// Items

bool CPhonebook::IsFaxNumberAllowed(const CKString& faxNumber) const {
    for (int i = 0; i < faxNumber.GetLength(); ++i)
        if (m_allowedFaxChars.Find(faxNumber.GetAt(i)) < 0) return false;
    return true;
}

int CPhonebook::InsertRecord(EngineRecord& record, bool update) {
    ListViewUIControl* list = CurrentList();
    if (!list || list->ColumnCount() <= 0) return kNoIndex;
    return AppendRecord(*list, record, update);
}

int CPhonebook::AppendRecord(ListViewUIControl& list, EngineRecord& record, bool update) {
    const CKString faxNumber = record.FaxNumber();
    if (!IsFaxNumberAllowed(faxNumber)) return kNoIndex;
    const int index = list.AppendItem(static_cast<uint16_t>(record.Id()), record.Name(), update);
    if (index < 0) return kNoIndex;
    if (record.IsEntry()) list.SetItemText(index, 1, faxNumber, false);
    return index;
}

void CPhonebook::UpdateItemTexts(int index, EngineRecord& record, bool update) {
    ListViewUIControl* list = CurrentList();
    if (!list) return;
    list->SetItemText(index, 0, record.Name(), false);
    if (record.IsEntry()) list->SetItemText(index, 1, record.FaxNumber(), false);
    if (update) list->UpdateItem(index);
}

namespace {

// The six fields in the order the entry dialog and the model take them.
constexpr int kFieldCount = 6;

// A field's text as the book holds it.
CKString FieldText(const EngineRecord& record, int field) {
    switch (field) {
        case 0: return record.Name();
        case 1: return record.FaxNumber();
        case 2: return record.Extra(kpbdb::kExtraOrganization);
        case 3: return record.Extra(kpbdb::kExtraPhone);
        case 4: return record.Extra(kpbdb::kExtraEmail);
        default: return record.Extra(kpbdb::kExtraMailbox);
    }
}

// Writes one field's text into the record with the limit and the rule of the record's form.
void SetFieldText(EngineRecord& record, int field, const CKString& text) {
    const EngineRecord::Limits& limits =
        record.IsWide() ? EngineRecord::kEntryLimits : EngineRecord::kNarrowFieldLimits;
    switch (field) {
        case 0:
            record.SetName(text, limits.name);
            break;
        case 1:
            record.SetFaxNumber(text, limits.faxNumber);
            break;
        case 2:
            record.SetExtra(kpbdb::kExtraOrganization, text, limits.organization);
            break;
        case 3:
            record.SetExtra(kpbdb::kExtraPhone, text, limits.phoneNumber);
            break;
        case 4:
            record.SetExtra(kpbdb::kExtraEmail, text, limits.emailAddress);
            break;
        default: {
            // The oldest form keeps no mailbox "0".
            const bool noMailbox = !record.IsWide() && (text.IsEmpty() || text == L"0");
            record.SetExtra(kpbdb::kExtraMailbox, noMailbox ? CKString() : text, limits.mailbox);
            break;
        }
    }
}

}  // namespace

void CPhonebook::FillFromTexts(EngineRecord& record, const CKString& name, const CKString& faxNumber,
                               const CKString& organization, const CKString& phoneNumber,
                               const CKString& emailAddress, const CKString& mailbox) const {
    const CKString* texts[kFieldCount] = {&name, &faxNumber, &organization, &phoneNumber, &emailAddress, &mailbox};
    for (int field = 0; field < kFieldCount; ++field) SetFieldText(record, field, *texts[field]);
}

int CPhonebook::AddEntry(const CKString& name, const CKString& faxNumber, const CKString& organization,
                         const CKString& phoneNumber, const CKString& emailAddress, const CKString& mailbox,
                         bool showMessages, bool insert) {
    if (name.IsBlank()) return 1;
    auto record = m_db.NewRecord();
    record->SetKind(faxNumber.IsEmpty() ? kpbdb::kKindGroup : kpbdb::kKindEntry);
    FillFromTexts(*record, name, faxNumber, organization, phoneNumber, emailAddress, mailbox);
    const bool wide = record->IsWide();
    const int result = m_db.AddRecord(*record, wide ? showMessages : true);
    if (result == 0 && insert) {
        InsertRecord(*record, true);
        if (wide) m_currentList = 1;
        if (m_mainList) {
            m_mainList->SortItems(0, false);
            if (m_mainList->Window()) InvalidateRect(m_mainList->Window(), nullptr, TRUE);
        }
    }
    return result;
}

bool CPhonebook::ModifySelected(const CKString& name, const CKString& faxNumber, const CKString& organization,
                                const CKString& phoneNumber, const CKString& emailAddress,
                                const CKString& mailbox) {
    m_currentList = 1;
    if (SelectedCount() != 1) return false;
    const int index = SelectedIndex();
    auto record = m_db.NewRecord();
    if (GetRecordForItem(*record, index) != 0) return false;
    // Each text is compared with the text the book holds, before any rule or limit: only a field
    // that differs is written into the record, so every other field keeps the book's value
    // whatever the entry dialog could show of it; when none differs the book is not written.
    const CKString* texts[kFieldCount] = {&name, &faxNumber, &organization, &phoneNumber, &emailAddress, &mailbox};
    bool changed = false;
    for (int field = 0; field < kFieldCount; ++field) {
        if (FieldText(*record, field).Compare(*texts[field]) == 0) continue;
        SetFieldText(*record, field, *texts[field]);
        changed = true;
    }
    if (!changed) return true;
    int32_t result = -1;
    m_db.ModifyRecord(static_cast<uint16_t>(record->Id()), *record, result);
    if (result != 0) return false;
    UpdateItemTexts(index, *record, true);
    return true;
}

// The texts are compared with the book's, as ModifySelected compares them.
bool CPhonebook::MatchesItem(int index, const CKString& name, const CKString& faxNumber,
                             const CKString& organization, const CKString& phoneNumber,
                             const CKString& emailAddress, const CKString& mailbox) {
    auto record = m_db.NewRecord();
    if (GetRecordForItem(*record, index) != 0) return false;
    const CKString* texts[kFieldCount] = {&name, &faxNumber, &organization, &phoneNumber, &emailAddress, &mailbox};
    for (int field = 0; field < kFieldCount; ++field)
        if (FieldText(*record, field).Compare(*texts[field]) != 0) return false;
    return true;
}

void CPhonebook::DeleteSelected() {
    m_currentList = 1;
    if (!m_mainList) return;
    const int selected = m_mainList->SelectedCount();
    if (selected == 0) return;
    m_workingList.Clear();
    std::vector<PhonebookDB::DeletionResult> results;
    {
        WaitCursor wait;
        auto record = m_db.NewRecord();
        for (int index = m_mainList->NextSelected(0); index >= 0;
             index = m_mainList->NextSelected(index + 1)) {
            record->Reset();
            if (GetRecordForItem(*record, index) != 0) continue;
            m_db.ToEntry(*record, m_workingList);
            results.emplace_back(index, false);
        }
    }
    m_db.DeleteEntries(m_workingList, results);
    if (selected > 1) m_mainList->SetRedraw(false);
    {
        WaitCursor wait;
        for (auto it = results.rbegin(); it != results.rend(); ++it)
            if (it->second) m_mainList->DeleteItem(it->first);
        m_mainList->ClearSelection();
        if (selected > 1) {
            m_mainList->SetRedraw(true);
            if (m_mainList->Window()) UpdateWindow(m_mainList->Window());
        }
    }
}

void CPhonebook::CopySelectedTo(const CKString& currentPath, const CKString& targetPath) {
    m_currentList = 1;
    if (!m_mainList || m_mainList->SelectedCount() == 0) return;
    m_workingList.Clear();
    WaitCursor wait;
    {
        auto record = m_db.NewRecord();
        for (int index = m_mainList->NextSelected(0); index >= 0;
             index = m_mainList->NextSelected(index + 1)) {
            record->Reset();
            if (GetRecordForItem(*record, index) == 0) m_db.ToEntry(*record, m_workingList);
        }
    }
    // Every entry that does not arrive is accounted for: duplicates by the binding's message
    // for each, any other refusal by one message at the end with the count and the reason.
    const auto total = static_cast<unsigned>(m_workingList.Count());
    unsigned copied = 0;
    int32_t failure = kpbdb::kResultOk;
    // Every copy is read from the current book first, so that the target is opened once and
    // takes all of them in one write. The copy goes through an entry: a group's member ids mean
    // nothing in the other book; a group keeps its own name, not the bracketed one the list shows.
    struct Copy {
        EntryRef entry;
        CKString groupName;
    };
    std::vector<Copy> copies;
    for (const EntryRef& entry : m_workingList) {
        if (!entry) continue;
        auto current = m_db.NewRecord();
        if (const int read = m_db.GetRecord(*current, CKString(entry->name), CKString(entry->faxNumber),
                                            static_cast<uint16_t>(entry->id));
            read != 0) {
            failure = read;
            continue;
        }
        copies.push_back({PhonebookDB::MakeEntry(*current), current->Name()});
    }
    if (!copies.empty()) {
        m_db.PrepareOpen();
        // The target is to be written: a target that can only be read is a failure, not a book
        // to add to in vain.
        if (!m_db.OpenForWriting(targetPath)) {
            failure = m_db.OpenResult() != kpbdb::kResultOk ? m_db.OpenResult() : kpbdb::kResultCannotOpen;
        } else {
            // The batch holds the target's write lock, which keeps every other program from
            // writing it and, while it lasts, from opening it: the answers to the user (a
            // duplicate, a full book) are collected and shown once the batch has ended.
            std::vector<std::pair<std::unique_ptr<EngineRecord>, int>> refusals;
            unsigned added = 0;
            int written = kpbdb::kResultOk;
            {
                WriteBatch batch(m_db);
                for (const Copy& copy : copies) {
                    auto record = m_db.NewRecord();
                    PhonebookDB::FromEntry(*copy.entry, *record);
                    if (copy.entry->IsGroup()) record->SetName(copy.groupName, EngineRecord::kEntryLimits.name);
                    const int result = m_db.AddRecord(*record, false);
                    if (result == kpbdb::kResultOk) {
                        ++added;
                        continue;
                    }
                    refusals.emplace_back(std::move(record), result);
                    if (result != kpbdb::kResultExists) {
                        failure = result;
                        break;  // the next entries would meet the same refusal
                    }
                }
                written = batch.Commit(false);
            }
            // The entries added before a refusal are kept; a failed write keeps none of them,
            // and its failure is all there is to say.
            if (written != kpbdb::kResultOk) {
                failure = written;
            } else {
                copied = added;
                for (const auto& [record, result] : refusals) m_db.ShowAddRefusal(*record, result);
            }
        }
        m_db.PrepareOpen();
        m_db.Open(currentPath, 0, true);
    }
    if (failure != kpbdb::kResultOk) m_db.ShowCopyFailure(copied, total, targetPath, failure);
}

bool CPhonebook::ReadGroupAt(int index) {
    EngineRecord& scratch = m_db.ResetScratchRecord();
    if (index < 0 || index >= ItemCount() || IsEntryItem(index)) return false;
    return GetRecordForItem(scratch, index) == 0;
}

CKString CPhonebook::GetItemField(int index, int field) {
    ListViewUIControl* list = CurrentList();
    if (!list || field < 0) return CKString();
    if (field < list->ColumnCount()) return list->GetItemText(index, field, kFieldTextSize);
    int extra = -1;
    switch (field) {
        case 2:
            extra = kpbdb::kExtraOrganization;
            break;
        case 3:
            extra = kpbdb::kExtraPhone;
            break;
        case 4:
            extra = kpbdb::kExtraEmail;
            break;
        case 5:
            extra = kpbdb::kExtraMailbox;
            break;
        default:
            return CKString();
    }
    auto record = m_db.NewRecord();
    if (GetRecordForItem(*record, index) != 0) return CKString();
    return record->Extra(extra);
}

// The record's own name: a group's name without the brackets the list adds, whole even where
// the list's text lost its closing bracket, and an entry's name as it is, brackets and all.
CKString CPhonebook::GetItemName(int index) {
    ListViewUIControl* list = CurrentList();
    if (!list) return CKString();
    auto record = m_db.NewRecord();
    if (GetRecordForItem(*record, index) == 0) return record->Name();
    CKString text = list->GetItemText(index, 0, kFieldTextSize);
    if (!IsGroupText(text)) return text;
    const int close = text.Find(L']');
    const CKString before = close >= 0 ? text.Left(close) : text;
    return before.Mid(before.Find(L'[') + 1);
}

// Group or entry by the record's kind, never by the brackets of the text. A row whose record
// cannot be read is not an entry that could be opened or written.
bool CPhonebook::IsEntryItem(int index) const {
    auto record = m_db.NewRecord();
    return const_cast<CPhonebook*>(this)->GetRecordForItem(*record, index) == 0 && record->IsEntry();
}

// The row's record by the engine id its item data carries: the texts of the list are for the
// eye (a long group name loses its closing bracket there, an entry's name may hold brackets).
int CPhonebook::GetRecordForItem(EngineRecord& record, int index) {
    ListViewUIControl* list = CurrentList();
    if (!list || index < 0 || index >= list->ItemCount()) return -1;
    const LPARAM data = list->GetItemData(index);
    if (data == ListViewUIControl::kNoItemData) return -1;
    return m_db.GetRecord(record, CKString(), CKString(), static_cast<uint16_t>(data));
}

int CPhonebook::SelectedIndex() const {
    ListViewUIControl* list = CurrentList();
    if (!list || list->SelectedCount() != 1) return -1;
    return list->NextSelected(-1);
}

int CPhonebook::SelectedCount() const {
    ListViewUIControl* list = CurrentList();
    return list ? list->SelectedCount() : 0;
}

int CPhonebook::ItemCount() const {
    ListViewUIControl* list = CurrentList();
    return list ? list->ItemCount() : 0;
}

void CPhonebook::SelectItem(int index) {
    ListViewUIControl* list = CurrentList();
    if (!list || index < 0 || index >= list->ItemCount()) return;
    list->ClearSelection();
    list->SelectItem(index);
}

void CPhonebook::SortByColumn(int column) {
    if (column < 0 || column >= kSortableColumns) return;
    ListViewUIControl* list = CurrentList();
    if (!list) return;
    list->SortItems(column, SortToggle(column) != 0);
    NoteSortedByColumn(column);
}

void CPhonebook::NoteSortedByColumn(int column) {
    if (column < 0 || column >= kSortableColumns) return;
    uint8_t& toggle = SortToggle(column);
    toggle = toggle ? 0 : 1;
}

// Whether the column of the current list sorts descending next; each list keeps its own.
uint8_t& CPhonebook::SortToggle(int column) {
    return m_sortToggles[(m_currentList == 1 ? kSortableColumns : 0) + column];
}

int CPhonebook::CopyAllItems(ListViewUIControl& source, ListViewUIControl& destination) {
    int copied = 0;
    for (int index = source.ItemCount() - 1; index >= 0; --index)
        if (source.CopyItemTo(index, destination) >= 0) ++copied;
    return copied;
}

bool CPhonebook::ContainsId(uint16_t id, const ListViewUIControl& list) {
    const int count = list.ItemCount();
    for (int index = 0; index < count; ++index)
        if (static_cast<uint16_t>(list.GetItemData(index)) == id) return true;
    return false;
}
