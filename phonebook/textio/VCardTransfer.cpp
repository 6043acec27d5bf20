/*
 * Previews and imports vCard files and writes the phone book out as one. Inspect and Import both
 * pull cards from a VCardReader until it gives something other than a card, and let VCardContacts
 * map each to a contact or a group. Inspect counts them and keeps the first contact with a fax
 * number, while Import hands ContactImport::Run a step that adds one card per call. ReadProblem
 * puts the reader's result into words for both. Export goes the other way: a first pass over the
 * list gathers the group memberships, then a callback gives VCardWriter one entry at a time.
 */
#include "VCardTransfer.h"

#include <map>
#include <string>
#include <vector>

#include "CPhonebook.h"
#include "ContactHeader.h"
#include "EngineRecord.h"
#include "TextResourceLoader.h"
#include "UniqueHandle.h"
#include "VCardContacts.h"
#include "VCardWriter.h"
#include "kpbdb/KpbdbTypes.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"

namespace {

CKString Text(UINT id) { return TextResourceLoader::LoadStringW(id); }

// Reads every card of the file, mapped; what gives false stops the reading. The result that ended
// it (End when all was read).
template <typename Take>
VCardReader::Result ReadCards(VCardReader& reader, VCardContacts& contacts, Take take) {
    // One card is reused, as Next empties it on entry. When take stops the loop the result is
    // still Card, for which ReadProblem has no text.
    VCardReader::Card card;
    VCardReader::Result result;
    while ((result = reader.Next(card)) == VCardReader::Result::Card)
        if (!take(contacts.Map(card))) break;
    return result;
}

}  // namespace

bool VCardTransfer::IsVCard(const CKString& path, HANDLE file) {
    // The name is tested first, so a .vcf file is accepted without a look inside; a problem with
    // its content shows up when the cards are read.
    return path.Right(4).CompareNoCase(L".vcf") == 0 || VCardReader::IsVCardFile(file);
}

CKString VCardTransfer::ReadProblem(VCardReader::Result result) {
    switch (result) {
        case VCardReader::Result::NotText:
            return Text(TextId::VCardNotText);
        case VCardReader::Result::LineTooLong:
            return FormatText<TextId::VCardLineTooLong>(static_cast<uint32_t>(VCardReader::kMaxLineBytes));
        case VCardReader::Result::CardTooLarge:
            return FormatText<TextId::VCardCardTooLarge>(static_cast<uint32_t>(VCardReader::kMaxProperties),
                                                         static_cast<uint32_t>(VCardReader::kMaxCardBytes));
        case VCardReader::Result::Unterminated:
            return Text(TextId::VCardUnterminated);
        case VCardReader::Result::NestedBegin:
            return Text(TextId::VCardNestedBegin);
        case VCardReader::Result::ReadError:
            return Text(TextId::FileOpenFailedMessage);
        default:
            // Card and End are no problem. Inspect relies on this empty string to mark the file as
            // read.
            return CKString();
    }
}

VCardTransfer::Preview VCardTransfer::Inspect(const CKString& path) {
    Preview preview;
    UniqueFile file(CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    // The constructor merely stores the handle; Begin is the first to use it and is skipped when
    // the open failed.
    VCardReader reader(file.get());
    if (!file || !reader.Begin()) {
        preview.problem = Text(TextId::FileOpenFailedMessage);
        return preview;
    }
    VCardContacts contacts(ContactHeader::ProgramLabels());
    const VCardReader::Result end = ReadCards(reader, contacts, [&](const VCardContacts::Card& card) {
        // Counted before the sorting below, so a file of nothing but group cards or blank contacts
        // is not reported as having no cards.
        ++preview.cards;
        const ColumnMapping::Contact& contact = card.contact;
        preview.groups = preview.groups || card.isGroup || !contact.groups.empty();
        if (card.isGroup || contact.blank) return true;
        // A contact with two fax numbers adds 2, one without any adds 0.
        preview.entries += static_cast<uint32_t>(contact.faxes.size());
        if (!preview.haveFirst && !contact.faxes.empty()) {
            using Field = ContactImport::Field;
            preview.haveFirst = true;
            preview.first = contact;
            preview.first.name = ContactImport::StoredValue(contact.name, Field::Name).Std();
            preview.first.organization = ContactImport::StoredValue(contact.organization, Field::Organization).Std();
            preview.first.phone = ContactImport::StoredValue(contact.phone, Field::PhoneNumber).Std();
            preview.first.email = ContactImport::StoredValue(contact.email, Field::EmailAddress).Std();
            preview.first.mailbox = ContactImport::StoredValue(contact.mailbox, Field::Mailbox).Std();
            for (std::wstring& fax : preview.first.faxes) fax = ContactImport::StoredValue(fax, Field::FaxNumber).Std();
        }
        return true;
    });
    // An end without a single card needs its own message, since ReadProblem finds nothing wrong
    // with End. After a failure half-way, the counts so far stay in the preview beside the
    // problem.
    preview.problem = end == VCardReader::Result::End && preview.cards == 0 ? Text(TextId::VCardNoCards)
                                                                              : ReadProblem(end);
    preview.read = preview.problem.IsEmpty();
    return preview;
}

ContactImport::End VCardTransfer::Import(ContactImport& import, HWND owner, HANDLE file, CKString& refusal) {
    using End = ContactImport::End;
    VCardReader reader(file);
    if (!reader.Begin()) return End::ReadError;
    VCardContacts contacts(ContactHeader::ProgramLabels());
    uint32_t cards = 0;
    VCardReader::Card card;
    // The step keeps its state in the locals around it, captured by reference, so the reader, the
    // card count and the noted groups carry over from call to call. End::More asks for another
    // card.
    return import.Run(owner, file, [&] {
        const VCardReader::Result result = reader.Next(card);
        if (result == VCardReader::Result::End) {
            if (cards == 0) {
                refusal = Text(TextId::VCardNoCards);
                return End::Refused;
            }
            // Group cards may come before their members: they are made once every card is in.
            for (const auto& [name, members] : contacts.ResolvedGroups()) import.AddToGroup(name, members);
            return End::Done;
        }
        // A read error has an End value of its own and leaves refusal untouched, unlike the
        // results below.
        if (result == VCardReader::Result::ReadError) return End::ReadError;
        if (result != VCardReader::Result::Card) {
            refusal = ReadProblem(result);
            return End::Refused;
        }
        ++cards;
        const VCardContacts::Card mapped = contacts.Map(card);
        // A group is just noted, as its members may still follow. A contact is added at once, and
        // what AddContact returns is noted under the card's uid before the groups are resolved at
        // the end.
        if (mapped.isGroup)
            contacts.NoteGroup(mapped.contact.name, mapped.members);
        else
            contacts.NoteEntries(mapped.uid, import.AddContact(mapped.contact));
        return End::More;
    });
}

bool VCardTransfer::Export(CPhonebook& model, const CKString& path, DWORD& error) {
    // The list is chosen before the count is taken, as the indexes below refer to its rows.
    model.SetCurrentList(1);
    const int count = model.ItemCount();
    auto record = model.DB().NewRecord();
    // The groups of each entry, from the group rows of the list.
    std::map<int16_t, std::vector<std::wstring>> groupsOf;
    for (int index = 0; index < count; ++index) {
        if (model.IsEntryItem(index)) continue;
        record->Reset();
        if (model.GetRecordForItem(*record, index) != 0) continue;
        const std::wstring name = record->Name().Std();
        // Turns group-to-members into entry-to-groups: a group Sales with members 3 and 7 puts
        // Sales under both keys. The cast gives the key type by which an entry's Id is looked up
        // later.
        for (uint16_t member : record->MemberIds()) groupsOf[static_cast<int16_t>(member)].push_back(name);
    }
    const VCardWriter writer(TextResourceLoader::LoadStringW(TextId::FieldMailbox).Std());
    // Lives outside the callback, which takes up the list where the last call left it.
    int index = 0;
    return writer.WriteFile(
        path.Std(),
        [&](VCardWriter::Entry& entry) {
            while (index < count && !model.IsEntryItem(index)) ++index;
            if (index >= count) return false;
            record->Reset();
            // Name and fax come from the list item, so an entry whose record cannot be read is
            // still written, without its extras and groups.
            const bool haveRecord = model.GetRecordForItem(*record, index) == 0;
            entry.name = model.GetItemName(index).Std();
            entry.fax = model.GetItemFax(index).Std();
            if (haveRecord) {
                entry.organization = record->Extra(kpbdb::kExtraOrganization).Std();
                entry.phone = record->Extra(kpbdb::kExtraPhone).Std();
                entry.email = record->Extra(kpbdb::kExtraEmail).Std();
                entry.mailbox = record->Extra(kpbdb::kExtraMailbox).Std();
                const auto groups = groupsOf.find(record->Id());
                if (groups != groupsOf.end()) entry.groups = groups->second;
            }
            // Without this step the next call would find the same row again.
            ++index;
            return true;
        },
        error);
}
