// Record and group operations of PhonebookDB: adding and changing records with their messages,
// the scratch record, group membership, group creation and renaming, the capacity check.
#include <cstdlib>

#include "PhonebookDB.h"
#include "TextResourceLoader.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"

namespace {

constexpr size_t kListReserve = 200;
// With its NUL a name of 31 characters just fills the 32 characters of PhonebookEntry::name.
constexpr int kNameLimit = 31;

// The application's lists show a group's name in square brackets, while the book holds it bare:
// "[Sales]" is stored as "Sales". CreateGroup and RenameGroup both pass names through here before
// they reach the engine.
CKString WithoutBrackets(const CKString& name) {
    CKString copy = name;
    copy.Remove(L'[');
    copy.Remove(L']');
    return copy;
}

}  // namespace

// Picks the texts by the kind of record and leaves them in the message members. Without withDialog
// it stops there, so that ModifyRecord can adjust the caption and show its own box.
void PhonebookDB::ShowExistsMessage(const EngineRecord& record, bool withDialog) {
    if (record.IsEntry()) {
        m_captionText = TextResourceLoader::LoadStringW(m_useWide ? TextId::EntryExistsCaption
                                                                  : TextId::EntryExistsCaptionOldBook);
        m_messageText = FormatText<TextId::EntryExistsMessage>(record.Name(), record.FaxNumber());
    } else {
        m_captionText = TextResourceLoader::LoadStringW(TextId::GroupExistsCaption);
        m_messageText = FormatText<TextId::GroupExistsMessage>(record.Name());
    }
    if (!withDialog) return;
    m_buttonText = TextResourceLoader::LoadStringW(TextId::CloseButton);
    // A negative answer means the dialog could not be shown; the plain box then gives the same
    // text.
    if (ShowMessageDialog() < 0) WarningBox(m_messageText, m_captionText, MB_OK, m_owner);
}

// The plain box replaces a dialog that fails only when fallback is set; ShowAddRefusal sets it for
// the wide form alone.
void PhonebookDB::ShowFullMessage(bool fallback) {
    m_captionText = TextResourceLoader::LoadStringW(TextId::PhoneBookFullCaption);
    m_messageText = FormatText<TextId::PhoneBookFullMessage>(static_cast<unsigned>(m_capacity));
    m_buttonText = TextResourceLoader::LoadStringW(TextId::CloseButton);
    if (ShowMessageDialog() < 0 && fallback) WarningBox(m_messageText, m_captionText, MB_OK, m_owner);
}

// Returns the engine's answer, 0 for success, or -1 when the engine or the form is not available.
// The record may have either form; one that does not match the open book is converted first.
int PhonebookDB::AddRecord(EngineRecord& record, bool showMessages) {
    int32_t result = -1;
    if (!EnsureEngine() || !FormAvailable()) return result;
    EngineRecord* toAdd = &record;
    std::unique_ptr<EngineRecord> converted;
    if (record.IsWide() != m_useWide || record.ExtraFieldCount() != ExtraFieldCount()) {
        // A record of the other form (or of a book with other extra fields) goes through an entry.
        converted = NewRecord();
        FromEntry(*MakeEntry(record), *converted);
        toAdd = converted.get();
    }
    if (m_useWide)
        Table().Get<WPbAddEntryFn>(kSlotAddEntry)(&m_wideHandle, toAdd->Wide(), &result);
    else
        Table().Get<PbAddEntryFn>(kSlotAddEntry)(&m_narrowHandle, toAdd->Narrow(), &result);
    // The engine gave the id to the converted copy. Without this line the caller's record would
    // keep its old id, and CreateGroup reads the new one from there.
    if (converted && result == 0) record.SetId(converted->Id());
    if (showMessages) ShowAddRefusal(*toAdd, result);
    return result;
}

void PhonebookDB::ShowAddRefusal(const EngineRecord& record, int result) {
    if (result == kpbdb::kResultExists)
        ShowExistsMessage(record, true);
    else if (result == kpbdb::kResultBookFull)
        ShowFullMessage(m_useWide);
}

// Unlike AddRecord this converts nothing: a record of the other form is refused, and result stays
// at the -1 set first.
void PhonebookDB::ModifyRecord(uint16_t id, EngineRecord& record, int32_t& result) {
    result = -1;
    if (!EnsureEngine() || !FormAvailable() || record.IsWide() != m_useWide) return;
    if (m_useWide)
        Table().Get<WPbModifyEntryFn>(kSlotModifyEntry)(&m_wideHandle, id, record.Wide(), &result);
    else
        Table().Get<PbModifyEntryFn>(kSlotModifyEntry)(&m_narrowHandle, id, record.Narrow(), &result);
    if (result == kpbdb::kResultExists) {
        ShowExistsMessage(record, false);
        // ShowExistsMessage chooses a different caption for an entry in an old book; here both
        // forms get the same one.
        if (record.IsEntry()) m_captionText = TextResourceLoader::LoadStringW(TextId::EntryExistsCaption);
        MessageBeep(MB_ICONWARNING);
        WarningBox(m_messageText, m_captionText, MB_OK, m_owner);
    }
}

void PhonebookDB::NewScratchRecord() { ScratchSlot() = NewRecord(); }

EngineRecord* PhonebookDB::ScratchRecord() { return ScratchSlot().get(); }

// Gives an empty scratch record that fits the open book. The present one is reused when its extra
// fields match and it is large enough: one made for a capacity of 1000 serves a book of 200, but
// not the other way round. A replacement destroys the old record, so pointers from ScratchRecord
// must not be kept across this call.
EngineRecord& PhonebookDB::ResetScratchRecord() {
    std::unique_ptr<EngineRecord>& scratch = ScratchSlot();
    if (!scratch || scratch->ExtraFieldCount() != ExtraFieldCount() || scratch->Capacity() < m_capacity)
        scratch = NewRecord();
    else
        scratch->Reset();
    return *scratch;
}

void PhonebookDB::ReleaseScratchRecords() {
    m_wideScratch.reset();
    m_narrowScratch.reset();
}

// The empty name and number leave the id as the only key. The record stays in the scratch slot,
// where ListGroupMembers, CurrentGroupMemberIds and RenameGroup expect their group, so this has to
// run before them.
bool PhonebookDB::ReadById(uint16_t id) {
    EngineRecord& scratch = ResetScratchRecord();
    return GetRecord(scratch, CKString(), CKString(), id) == 0;
}

void PhonebookDB::ListGroupMembers(EntryList& list) {
    list.Reserve(kListReserve);
    // Cleared before the checks, so a caller gets an empty list, not the previous group's members,
    // when there is nothing to read.
    list.Clear();
    const EngineRecord* scratch = ScratchSlot().get();
    if (!EnsureEngine() || !scratch || scratch->MemberCount() == 0) return;
    const std::vector<uint16_t> members = scratch->MemberIds();
    // The members are read into a record of their own, because reading them into the scratch
    // record would overwrite the group. A member that cannot be read, or is not an entry, is left
    // out.
    auto record = NewRecord();
    for (uint16_t id : members) {
        record->Reset();
        if (GetRecord(*record, CKString(), CKString(), id) == 0 && record->IsEntry()) ToEntry(*record, list);
    }
}

bool PhonebookDB::AddToGroupByNameAndNumber(uint16_t groupId, const CKString& name, const CKString& number) {
    if (name.IsEmpty() || number.IsEmpty() || !EnsureEngine() || !FormAvailable()) return false;
    bool success = false;
    auto record = NewRecord();
    // The entry is found by name and number together, and the id read from it is what the engine
    // needs for the group.
    if (GetRecord(*record, name, number, kpbdb::kNoId) == 0 && record->IsEntry()) {
        int32_t result = -1;
        const uint16_t entryId = static_cast<uint16_t>(record->Id());
        if (m_useWide)
            Table().Get<WPbAddToGroupFn>(kSlotAddToGroup)(&m_wideHandle, groupId, entryId, &result);
        else
            Table().Get<PbAddToGroupFn>(kSlotAddToGroup)(&m_narrowHandle, groupId, entryId, &result);
        success = result == 0;
    }
    // The group is read again whether or not the entry was added, so that the scratch record holds
    // its present member list. The outcome of this read does not change the return value.
    EngineRecord& scratch = ResetScratchRecord();
    GetRecord(scratch, CKString(), CKString(), groupId);
    return success;
}

// Works by ids alone and leaves the scratch record as it is; CurrentGroupMemberIds gives the
// earlier list until the group is read again. RemoveMember behaves the same way.
int PhonebookDB::AddMember(uint16_t groupId, uint16_t entryId) {
    int32_t result = 0;
    if (!EnsureEngine() || !FormAvailable()) return -1;
    if (m_useWide)
        Table().Get<WPbAddToGroupFn>(kSlotAddToGroup)(&m_wideHandle, groupId, entryId, &result);
    else
        Table().Get<PbAddToGroupFn>(kSlotAddToGroup)(&m_narrowHandle, groupId, entryId, &result);
    return result;
}

int PhonebookDB::RemoveMember(uint16_t groupId, uint16_t entryId) {
    int32_t result = 0;
    if (!EnsureEngine() || !FormAvailable()) return -1;
    if (m_useWide)
        Table().Get<WPbRemoveFromGroupFn>(kSlotRemoveFromGroup)(&m_wideHandle, groupId, entryId, &result);
    else
        Table().Get<PbRemoveFromGroupFn>(kSlotRemoveFromGroup)(&m_narrowHandle, groupId, entryId, &result);
    return result;
}

std::vector<uint16_t> PhonebookDB::CurrentGroupMemberIds() const {
    const EngineRecord* scratch = ScratchSlot().get();
    // An empty result can mean a group without members or no scratch record at all.
    return scratch ? scratch->MemberIds() : std::vector<uint16_t>();
}

// Stops at the first entry that fails and takes nothing back: if the third of five fails, the
// first two have been added and the answer is false.
bool PhonebookDB::AddMembers(uint16_t groupId, const EntryList& list) {
    if (!ScratchSlot() || list.IsEmpty()) return false;
    bool result = false;
    for (const EntryRef& ref : list) {
        if (!ref) return false;
        auto record = NewRecord();
        // The entry is turned into a record only to get the name and fax number by which it is
        // looked up.
        FromEntry(*ref, *record);
        result = AddToGroupByNameAndNumber(groupId, record->Name(), record->FaxNumber());
        if (!result) break;
    }
    return result;
}

// Creates a group under the given name or, when name is empty, under an invented one. In the
// second case name receives only the text in front of the number, so the caller finds the group by
// idOut, which is 0 after a failure.
bool PhonebookDB::CreateGroup(CKString& name, uint16_t* idOut, bool showMessages, int* resultOut) {
    if (idOut) *idOut = 0;
    int ignored = 0;
    int& answer = resultOut ? *resultOut : ignored;
    EngineRecord& scratch = ResetScratchRecord();
    if (!name.IsEmpty()) {
        scratch.SetKind(kpbdb::kKindGroup);
        scratch.SetName(WithoutBrackets(name), kNameLimit);
        answer = AddRecord(scratch, showMessages);
        if (answer != 0) return false;
        if (idOut) *idOut = static_cast<uint16_t>(scratch.Id());
        return true;
    }
    name = TextResourceLoader::LoadStringW(TextId::NewGroup);
    srand(GetTickCount());
    // Invented names are tried until one is free; only a taken name is worth another try.
    for (;;) {
        const unsigned number = static_cast<unsigned>(rand());
        CKString candidate;
        // If the text were "Group" and rand() gave 4711, the candidate would be "Group4711".
        candidate.Format(L"%s%u", name.GetString(), number);
        // Each try starts from an empty record, so nothing of a refused one is carried into the
        // next.
        scratch.Reset();
        scratch.SetKind(kpbdb::kKindGroup);
        scratch.SetName(WithoutBrackets(candidate), kNameLimit);
        answer = AddRecord(scratch, showMessages);
        if (answer == 0) {
            if (idOut) *idOut = static_cast<uint16_t>(scratch.Id());
            return true;
        }
        if (answer != kpbdb::kResultExists) return false;
    }
}

// Renames the group held in the scratch record, so that group must have been read before. An empty
// name returns true with nothing written, and resultOut then stays at -1.
bool PhonebookDB::RenameGroup(const CKString& newName, bool showMessages, int* resultOut) {
    if (resultOut) *resultOut = -1;
    if (newName.IsEmpty()) return true;
    if (!EnsureEngine() || !FormAvailable()) return false;
    EngineRecord* scratch = ScratchSlot().get();
    if (!scratch) return false;
    const CKString name = WithoutBrackets(newName);
    scratch->SetName(name, kNameLimit);
    int32_t result = -1;
    const uint16_t id = static_cast<uint16_t>(scratch->Id());
    // The whole scratch record is written back under its own id, so the rest of the group comes
    // from the last read.
    if (m_useWide)
        Table().Get<WPbModifyEntryFn>(kSlotModifyEntry)(&m_wideHandle, id, scratch->Wide(), &result);
    else
        Table().Get<PbModifyEntryFn>(kSlotModifyEntry)(&m_narrowHandle, id, scratch->Narrow(), &result);
    if (resultOut) *resultOut = result;
    if (result == kpbdb::kResultExists && showMessages) ShowGroupNameTaken(newName);
    return result == 0;
}

void PhonebookDB::ShowGroupNameTaken(const CKString& newName) {
    m_captionText = TextResourceLoader::LoadStringW(TextId::GroupExistsCaption);
    m_messageText = FormatText<TextId::GroupExistsMessage>(newName);
    MessageBeep(MB_ICONWARNING);
    WarningBox(m_messageText, m_captionText, MB_OK, m_owner);
}

bool PhonebookDB::CheckCapacity(int count, bool showMessage) {
    // With a capacity of 200 a count of 199 leaves room and 200 is full.
    const bool full = count == m_capacity;
    if (full && showMessage) {
        m_captionText = TextResourceLoader::LoadStringW(TextId::PhoneBookFullCaption);
        m_messageText = FormatText<TextId::PhoneBookFullMessage>(static_cast<unsigned>(m_capacity));
        m_buttonText = TextResourceLoader::LoadStringW(TextId::CloseButton);
        ShowMessageDialog();
    }
    return full;
}
