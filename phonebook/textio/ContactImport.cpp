/*
 * Turns parsed records and contacts into entries of the open book and counts the fate of each. Run
 * drives the import: it calls next again and again, and next is expected to hand what it reads to
 * AddRecord or AddContact, which both end in AddEntry for checking and storing. m_record is shared
 * between Run and AddEntry for the length of one run, and the counters gathered on the way feed
 * SummaryText. Reset comes before a new import, since counts, listed names and group ids otherwise
 * carry over.
 */
#include "ContactImport.h"

#include <memory>

#include "ActivityDialog.h"
#include "CPhonebook.h"
#include "EngineRecord.h"
#include "EntryFieldRule.h"
#include "MessageDialog.h"
#include "TextResourceLoader.h"
#include "WriteBatch.h"
#include "kpbdb/KpbdbTypes.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"

namespace {

// Highest mailbox number AddEntry accepts; the lowest is 1.
constexpr int kMailboxLimit = 999;

CKString Text(UINT id) { return TextResourceLoader::LoadStringW(id); }

// Field::Other has the value 8, one past the end of an array of kFieldCount values, so it must not
// be used as an index here.
int Index(ContactImport::Field field) { return static_cast<int>(field); }

// True for an empty value, so a field that must be filled needs its own test, as the fax number
// has in AddEntry.
bool IsInSet(const CKString& value, const CKString& allowed) {
    for (int i = 0; i < value.GetLength(); ++i)
        if (allowed.Find(value.GetAt(i)) < 0) return false;
    return true;
}

}  // namespace

ContactImport::ContactImport(CPhonebook& model, int capacity) : m_model(model), m_capacity(capacity) {}

// Group ids are forgotten too, because the book may have changed between imports and a name
// refused last time deserves a new try.
void ContactImport::Reset() {
    m_counters = Counters();
    m_withoutFaxNames.clear();
    m_groupIds.clear();
}

// ---------------------------------------------------------------------------------------------
// The run

ContactImport::End ContactImport::Run(HWND owner, HANDLE file, const std::function<End()>& next) {
    // One record object serves the whole run; m_record lends it to AddEntry and lets AddContact
    // read the id of the entry just added.
    auto record = m_model.DB().NewRecord();
    m_record = record.get();
    // The whole file is one write of the book.
    WriteBatch batch(m_model.DB());
    // A long import shows its progress, keeps the windows behind painted, and can be
    // cancelled (then nothing of it is kept).
    LARGE_INTEGER size = {};
    // Should the size not be had, it stays 0 and the progress range below is still 1.
    GetFileSizeEx(file, &size);
    ActivityDialog activity(owner);
    const ULONGLONG started = GetTickCount64();
    ULONGLONG lastLook = started;
    bool activityShown = false;
    End end = End::More;
    while (end == End::More) {
        const ULONGLONG now = GetTickCount64();
        // The clock is read before each step, but the window and the file position are touched at
        // most about every 50 ms, apart from the moment the window first appears. A short import
        // ends before m_progressDelayMs has passed and shows no window at all.
        if (now - lastLook >= kProgressPeriodMs || (!activityShown && now - started >= m_progressDelayMs)) {
            lastLook = now;
            if (!activityShown && now - started >= m_progressDelayMs) {
                activityShown = true;
                activity.AllowCancel(Text(TextId::CancelButton));
                activity.Start(Text(TextId::ImportTitle), Text(TextId::ImportProgress));
            }
            if (activityShown) {
                LARGE_INTEGER position = {}, zero = {};
                // A move by zero from the current position changes nothing and just reports how
                // far the file has been read.
                SetFilePointerEx(file, zero, &position, FILE_CURRENT);
                // Both figures are in units of 1024 bytes, which keeps large files within an
                // unsigned. The added 1 keeps the range above zero for a tiny file: 2,500,000
                // bytes give a range of 2442, of which 2441 is reached at the end.
                activity.SetProgress(static_cast<unsigned>(position.QuadPart >> 10),
                                     static_cast<unsigned>(size.QuadPart >> 10) + 1);
                ActivityDialog::RepaintWaitingWindows();
                if (activity.CancelRequested()) {
                    // Leaving before next is called means that no further record is read once the
                    // cancel is seen.
                    end = End::Cancelled;
                    break;
                }
            }
        }
        end = next();
    }
    // The record dies with this call, so the pointer is cleared first; a later AddEntry then makes
    // a record of its own.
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
    // Done and ReadError both go on to the commit, so what was read before a read error is kept.
    if (end == End::Cancelled || end == End::Refused) {
        batch.Discard();
    } else if (batch.Commit(false) != 0) {
        // Nothing of it reached the book: the summary says so.
        m_counters.failedCount += m_counters.importedCount;
        // The entries move from imported to failed, which keeps the sum of the outcomes equal to
        // recordCount. With 40 imported and 2 failed, a failed commit leaves 0 imported and 42
        // failed.
        m_counters.importedCount = 0;
        m_counters.groupsMade = 0;
    }
    return end;
}

// ---------------------------------------------------------------------------------------------
// Records and contacts

CKString ContactImport::StoredValue(const std::wstring& value, Field field) {
    // Every field is one line: a line break or tab inside a quoted value becomes a space.
    CKString stored = EntryFieldRule::OneLine(CKString(value.c_str()));
    // Trimming follows OneLine, so a line break at either end, by then a space, goes as well. A
    // fax number such as "555-12-34" becomes "5551234" before it is checked or compared.
    stored.Trim();
    if (field == Field::FaxNumber) stored.Remove(L'-');
    return stored;
}

// Changes the caller's array: the values are replaced by their stored form, and an empty name is
// filled in. The record is counted here because AddEntry counts just the outcome.
ContactImport::RecordOutcome ContactImport::AddRecord(CKString fields[kFieldCount]) {
    for (int i = 0; i < kFieldCount; ++i) fields[i] = StoredValue(fields[i].Std(), static_cast<Field>(i));
    ++m_counters.recordCount;
    CKString& name = fields[Index(Field::Name)];
    if (name.IsEmpty()) {
        name = fields[Index(Field::FirstName)] + L" " + fields[Index(Field::LastName)];
        // Trimming removes the joining space when one part is missing: an empty first name and
        // "Smith" give "Smith". With both parts empty the name stays empty and AddEntry refuses
        // the record as invalid.
        name.Trim();
    }
    return AddEntry(fields);
}

// Raises both counters, so the record shows up in the summary as missing and as invalid.
void ContactImport::CountUnreadable() {
    ++m_counters.recordCount;
    ++m_counters.invalidCount;
}

// Must be called while Run is under way, because the new ids are read from m_record. The result
// can be shorter than the list of fax numbers, since a refused number adds no id.
std::vector<uint16_t> ContactImport::AddContact(const ColumnMapping::Contact& contact) {
    std::vector<uint16_t> made;
    // A blank contact leaves every counter as it was.
    if (contact.blank) return made;
    ++m_counters.contactCount;
    m_counters.valuesLeftOut += contact.valuesLeftOut;
    if (contact.faxes.empty()) {
        ++m_counters.withoutFaxCount;
        // Picks something the user can recognise the contact by: its name, else its e-mail
        // address, else its organization. When all three are empty it is counted but not listed,
        // and SummaryText includes it in the number of further names.
        CKString known(contact.name.c_str());
        if (known.IsEmpty())
            known = contact.email.empty() ? contact.organization.c_str() : contact.email.c_str();
        if (!known.IsEmpty() && m_withoutFaxNames.size() < kWithoutFaxNamesShown)
            m_withoutFaxNames.push_back(known);
        // recordCount is left alone here, so contacts without a fax number are not among the
        // missing records of the summary; they have a paragraph of their own.
        return made;
    }
    if (contact.faxes.size() > 1) {
        ++m_counters.severalFaxContacts;
        m_counters.severalFaxEntries += static_cast<uint32_t>(contact.faxes.size());
    }
    for (const std::wstring& number : contact.faxes) {
        CKString fields[kFieldCount];
        fields[Index(Field::Name)] = StoredValue(contact.name, Field::Name);
        fields[Index(Field::FaxNumber)] = StoredValue(number, Field::FaxNumber);
        fields[Index(Field::Organization)] = StoredValue(contact.organization, Field::Organization);
        fields[Index(Field::PhoneNumber)] = StoredValue(contact.phone, Field::PhoneNumber);
        fields[Index(Field::EmailAddress)] = StoredValue(contact.email, Field::EmailAddress);
        fields[Index(Field::Mailbox)] = StoredValue(contact.mailbox, Field::Mailbox);
        // Each fax number counts as one record, so a contact with three numbers adds 3 to
        // recordCount and 1 to contactCount.
        ++m_counters.recordCount;
        // A refused number does not stop the others: if the first is a duplicate, the second can
        // still be imported and join the groups.
        if (AddEntry(fields) != RecordOutcome::Imported) continue;
        // The id has to be taken now, as the next number resets and refills the same record.
        made.push_back(static_cast<uint16_t>(m_record->Id()));
        for (const std::wstring& group : contact.groups) AddToGroup(group, {made.back()});
    }
    return made;
}

void ContactImport::AddToGroup(const std::wstring& name, const std::vector<uint16_t>& entryIds) {
    // Tested before GroupId is called, because looking up a missing group would create it.
    if (!m_importGroups || entryIds.empty()) return;
    if (const uint16_t groupId = GroupId(name))
        for (uint16_t entryId : entryIds) m_model.DB().AddMember(groupId, entryId);
}

// Looks in m_groupIds first, then in the book, and creates the group last. Each distinct spelling
// is looked up or created once per import.
uint16_t ContactImport::GroupId(const std::wstring& name) {
    const auto known = m_groupIds.find(name);
    if (known != m_groupIds.end()) return known->second;
    uint16_t id = 0;
    auto group = m_model.DB().NewRecord();
    // The kind is tested because a name lookup may find something other than a group; such a hit
    // counts as no group, and creation is tried.
    if (m_model.DB().GetRecord(*group, name.c_str(), CKString(), 0) == 0 &&
        group->Kind() == kpbdb::kKindGroup) {
        id = static_cast<uint16_t>(group->Id());
    } else {
        CKString made(name.c_str());
        if (m_model.DB().CreateGroup(made, &id, false))
            ++m_counters.groupsMade;
        else
            id = 0;
    }
    if (id == 0) ++m_counters.groupsNotMade;
    // A 0 is remembered too, so a refused name carried by 500 contacts is tried once and adds 1 to
    // groupsNotMade.
    m_groupIds[name] = id;
    return id;
}

// A wide book measures in characters, any other in bytes of the ANSI code page. There, 20
// characters of two bytes each need a limit of at least 40.
bool ContactImport::Fits(const CKString& value, int limit) const {
    if (m_model.DB().UseWide()) return value.GetLength() <= limit;
    const std::string bytes = value.GetAsMultiByte(CP_ACP);
    // Converting back and comparing finds characters the code page lacks: they return as something
    // else, and the value is refused rather than stored altered.
    const bool replaced = !(CKString::FromMultiByte(bytes.data(), static_cast<int>(bytes.size()), CP_ACP) == value);
    return !replaced && bytes.size() <= static_cast<size_t>(limit);
}

// Expects values already passed through StoredValue and a record already counted by the caller.
// Each path raises exactly one outcome counter, which lets SummaryText work out the missing
// records by subtraction.
ContactImport::RecordOutcome ContactImport::AddEntry(const CKString fields[kFieldCount]) {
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
    // An empty mailbox is allowed and skips the number check.
    if (valid && !mailbox.IsEmpty()) {
        valid = IsInSet(mailbox, m_model.AllowedMailboxChars());
        int number = 0;
        for (int i = 0; valid && i < mailbox.GetLength(); ++i) {
            const wchar_t digit = mailbox.GetAt(i);
            valid = digit >= L'0' && digit <= L'9';
            number = number * 10 + (digit - L'0');
            // Checking the limit at every digit ends the loop early, so a long row of digits
            // cannot overflow number: "1000" fails at its fourth digit.
            valid = valid && number <= kMailboxLimit;
        }
        // Refuses "0" and "000", which pass the loop with number 0.
        valid = valid && number >= 1;
        // Stores the plain number, so "007" is kept as "7".
        if (valid) mailbox.Format(L"%d", number);
    }
    if (!valid) {
        ++m_counters.invalidCount;
        return RecordOutcome::Invalid;
    }

    // Outside Run there is no shared record, so one is made for this entry alone.
    std::unique_ptr<EngineRecord> own;
    EngineRecord* record = m_record;
    if (!record) {
        own = m_model.DB().NewRecord();
        record = own.get();
    }
    // The shared record still holds the entry before; without the reset its values could carry
    // over into this one.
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

// ---------------------------------------------------------------------------------------------
// Summary

CKString ContactImport::SummaryText() const {
    const Counters& c = m_counters;
    CKString body;
    const auto add = [&](const CKString& part) {
        // Paragraphs are parted by a blank line, with none before the first.
        if (!body.IsEmpty()) body += L"\n\n";
        body += part;
    };
    if (c.contactCount > 0) add(FormatText<TextId::ImportContactsSummary>(c.contactCount, c.importedCount, c.groupsMade));
    if (c.recordCount != c.importedCount) {
        // Cannot go below zero, as each imported entry was counted as a record first. With 100
        // records and 90 imported, missing is 10, and the reasons below are given as parts of that
        // 10.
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
            // The rest covers names beyond the tenth and contacts with nothing to be called by. Of
            // 14 contacts, 3 of them unnamed, 10 are listed and 4 are given as more.
            if (c.withoutFaxCount > listed)
                names += L", " + FormatText<TextId::ImportMoreNames>(c.withoutFaxCount - listed);
            add(FormatText<TextId::ImportWithoutFax>(c.withoutFaxCount, names));
        }
    }
    if (c.valuesLeftOut > 0) add(FormatText<TextId::ImportValuesLeftOut>(c.valuesLeftOut));
    if (c.groupsNotMade > 0) add(FormatText<TextId::ImportGroupsNotMade>(c.groupsNotMade));
    return body;
}

void ContactImport::ShowSummary(HWND owner) const {
    const CKString summary = SummaryText();
    if (summary.IsEmpty()) return;
    MessageDialog dialog(Text(TextId::ImportTitle), summary, Text(TextId::CloseButton));
    dialog.SetButtonResult(0);
    dialog.Run(owner);
}
