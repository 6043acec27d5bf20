#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ColumnMapping.h"
#include "VCardReader.h"

// Makes contacts of vCards, and groups of the group cards of one file:
//  - the name from FN, else from N (given, additional and family name), else the organization;
//  - every fax number: the TELs whose types include fax (in any spelling; "tel:" URIs too) or
//    whose group's X-ABLabel says fax, the preferred ones first, then work, home and the others;
//  - the voice number: a TEL that is not a fax, pager or modem, preferred first, then work,
//    main, mobile, home; the e-mail address: the preferred EMAIL, else the first;
//  - the organization: the first component of ORG; the mailbox: a NOTE of this program's
//    mailbox label and a number, as the export writes it;
//  - groups: the names of CATEGORIES, and the 4.0 group cards (KIND:group, or the address book
//    server's X-ADDRESSBOOKSERVER-KIND) whose MEMBERs the file holds, by UID.
// One object serves one import: it remembers which entries each UID became.
class VCardContacts {
public:
    struct Card {
        ColumnMapping::Contact contact;
        bool isGroup = false;               // a group card: contact.name is the group's name
        std::wstring uid;                   // as UIDs are compared (see NormalUid)
        std::vector<std::wstring> members;  // the group card's members, the same way
    };

    // labels: this program's field labels in every language (ContactHeader::ProgramLabels).
    explicit VCardContacts(const std::vector<std::wstring>& labels);

    Card Map(const VCardReader::Card& card) const;

    // The entries a card of the UID became (ids of the engine).
    void NoteEntries(const std::wstring& uid, const std::vector<uint16_t>& entryIds);
    // A group card: its members are resolved once the whole file is read.
    void NoteGroup(const std::wstring& name, const std::vector<std::wstring>& members);
    // Each group noted, with the ids of its members' entries (in the order of the members).
    std::vector<std::pair<std::wstring, std::vector<uint16_t>>> ResolvedGroups() const;
    size_t GroupCount() const { return m_groups.size(); }

    // A UID without its "urn:uuid:" in front, in lower case, blanks trimmed.
    static std::wstring NormalUid(const std::wstring& uid);
    // The number of a TEL value: a "tel:" URI without its scheme and its parameters.
    static std::wstring TelNumber(const std::wstring& value);
    // The most group cards one import keeps.
    static constexpr size_t kMaxGroups = 1000;

private:
    std::wstring MailboxOf(const std::wstring& note) const;

    std::vector<std::wstring> m_mailboxLabels;
    std::map<std::wstring, std::vector<uint16_t>> m_entries;
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> m_groups;
};
