/*
 * Reduces each parsed vCard to one contact plus its UID, group flag and member UIDs, then joins
 * group cards to the entries their members became. Map is const and records nothing: it gathers
 * candidate faxes, phones and e-mail addresses in one pass over the properties, ranks them, and
 * picks the results afterwards. NoteEntries and NoteGroup fill the object's only changing state,
 * which ResolvedGroups joins by UID. It sees only what was noted before it is called, so it
 * belongs after the last card.
 */
#include "VCardContacts.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace {

constexpr int kNotPreferred = 101;  // past the highest PREF of 4.0 (100)

// Once a first non-blank character is found, a last one must exist too, so the length cannot
// underflow.
std::wstring Trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos) return std::wstring();
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// Folds A to Z only, independent of the locale; "BÜRO" becomes "bÜro". The words compared with the
// result must therefore be plain ASCII.
std::wstring Lower(std::wstring text) {
    for (wchar_t& ch : text)
        if (ch >= L'A' && ch <= L'Z') ch = static_cast<wchar_t>(ch - L'A' + L'a');
    return text;
}

// How preferred a property is: the PREF of 4.0 (1 the most), TYPE=pref of 2.1 and 3.0 as 1.
int PreferenceOf(const VCardReader::Property& property) {
    const std::string pref = property.Parameter("PREF");
    if (!pref.empty()) {
        // Text that is no number gives 0 from atoi, which is out of range like 250 is, so both
        // fall through to the TYPE test.
        const int value = std::atoi(pref.c_str());
        if (value >= 1 && value <= 100) return value;
    }
    return property.HasType("PREF") ? 1 : kNotPreferred;
}

// A value the mapping keeps, with where it ranks; ties keep the order of the file.
struct Ranked {
    // Lower comes first in both fields; place only decides between equal preferences.
    int preference;
    int place;
    std::wstring value;
};

// Preference outweighs place: a home fax with PREF=1 (1, 1) comes before a work fax without one
// (101, 0). Sorting stably keeps full ties in file order.
void SortByRank(std::vector<Ranked>& values) {
    std::stable_sort(values.begin(), values.end(), [](const Ranked& a, const Ranked& b) {
        return a.preference != b.preference ? a.preference < b.preference : a.place < b.place;
    });
}

void AddOnce(std::vector<std::wstring>& list, const std::wstring& value) {
    if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

VCardContacts::VCardContacts(const std::vector<std::wstring>& labels) {
    // Eight labels a language; the mailbox's is the last of each eight.
    for (size_t i = 7; i < labels.size(); i += 8) m_mailboxLabels.push_back(labels[i]);
}

// UID and MEMBER values both pass through here, so "urn:uuid:AB-1" in a group card finds the card
// whose UID is "ab-1". Lower-casing comes first, so the prefix is found in any case.
std::wstring VCardContacts::NormalUid(const std::wstring& uid) {
    std::wstring text = Lower(Trimmed(uid));
    if (text.rfind(L"urn:uuid:", 0) == 0) text.erase(0, 9);
    return text;
}

std::wstring VCardContacts::TelNumber(const std::wstring& value) {
    std::wstring number = Trimmed(value);
    if (Lower(number.substr(0, 4)) == L"tel:") {
        number.erase(0, 4);
        // "tel:+1-555-0100;ext=12": the parameters are no part of the number.
        const size_t parameters = number.find(L';');
        if (parameters != std::wstring::npos) number.resize(parameters);
    }
    // Trimmed again because removing the scheme or the parameters can expose blanks, as in "tel:
    // 555".
    return Trimmed(number);
}

// Goes through the note line by line and returns the digits of the first line that reads label,
// colon, number, in any of the label languages. Label case must match exactly; blanks around the
// colon are allowed.
std::wstring VCardContacts::MailboxOf(const std::wstring& note) const {
    size_t start = 0;
    while (start <= note.size()) {
        // Without a further line feed, find gives npos and min turns it into the note's size;
        // start then becomes size + 1, which ends the loop.
        const size_t end = std::min(note.find(L'\n', start), note.size());
        const std::wstring line = Trimmed(note.substr(start, end - start));
        start = end + 1;
        for (const std::wstring& label : m_mailboxLabels) {
            if (label.empty() || line.compare(0, label.size(), label) != 0) continue;
            std::wstring rest = Trimmed(line.substr(label.size()));
            // Requiring the colon right after the label rejects a longer word that merely begins
            // with it.
            if (rest.empty() || rest.front() != L':') continue;
            rest = Trimmed(rest.substr(1));
            if (!rest.empty() && rest.find_first_not_of(L"0123456789") == std::wstring::npos) return rest;
        }
    }
    return std::wstring();
}

VCardContacts::Card VCardContacts::Map(const VCardReader::Card& card) const {
    Card result;
    ColumnMapping::Contact& contact = result.contact;
    std::wstring formatted, structured;
    std::vector<Ranked> faxes, phones, emails;
    // Address books label a number of their own kind with a property of its group
    // ("item1.TEL:..." with "item1.X-ABLabel:Fax Büro"): the label says what the number is.
    std::map<std::string, std::wstring> labels;
    // Collected in a pass of their own because a label may stand after the TEL it describes.
    for (const VCardReader::Property& property : card.properties)
        if (property.name == "X-ABLABEL" && !property.group.empty())
            labels[property.group] = Lower(VCardReader::Unescape(property.Text()));
    int order = 0;
    for (const VCardReader::Property& property : card.properties) {
        const std::string& name = property.name;
        ++order;
        if (name == "FN") {
            if (formatted.empty()) formatted = Trimmed(VCardReader::Unescape(property.Text()));
        } else if (name == "N") {
            if (!structured.empty()) continue;
            // Family; given; additional; prefixes; suffixes.
            const std::vector<std::wstring> parts = VCardReader::Split(property.Text(), L';');
            // Given, additional, family: "Doe;Jane;Q" becomes "Jane Q Doe". Empty parts add no
            // extra space.
            for (size_t part : {size_t{1}, size_t{2}, size_t{0}}) {
                const std::wstring text = part < parts.size() ? Trimmed(parts[part]) : std::wstring();
                if (text.empty()) continue;
                if (!structured.empty()) structured += L' ';
                structured += text;
            }
        } else if (name == "ORG") {
            if (contact.organization.empty())
                contact.organization = Trimmed(VCardReader::Split(property.Text(), L';').front());
        } else if (name == "TEL") {
            const std::wstring number = TelNumber(VCardReader::Unescape(property.Text()));
            if (number.empty()) continue;
            const int preference = PreferenceOf(property);
            // A TEL without a group finds nothing here, since labels without a group were not
            // collected.
            const auto label = labels.find(property.group);
            const std::wstring said = label == labels.end() ? std::wstring() : label->second;
            // The label is already in lower case and is searched for a substring, so "Telefax"
            // counts as well.
            if (property.HasType("FAX") || said.find(L"fax") != std::wstring::npos) {
                const bool work = property.HasType("WORK") || said.find(L"work") != std::wstring::npos;
                const bool home = property.HasType("HOME") || said.find(L"home") != std::wstring::npos;
                const int place = work ? 0 : home ? 1 : 2;
                faxes.push_back({preference, place, number});
            } else if (!property.HasType("PAGER") && !property.HasType("MODEM") && !property.HasType("BBS")) {
                // The first matching type decides: a number marked both CELL and WORK ranks as
                // work.
                const int place = property.HasType("WORK")                               ? 0
                                  : property.HasType("MAIN")                             ? 1
                                  : property.HasType("CELL") || property.HasType("MOBILE") ? 2
                                  : property.HasType("HOME")                             ? 3
                                                                                         : 4;
                phones.push_back({preference, place, number});
            }
        } else if (name == "EMAIL") {
            const std::wstring address = Trimmed(VCardReader::Unescape(property.Text()));
            // Every address gets the same place, so equal preferences leave the first in the file
            // in front.
            if (!address.empty()) emails.push_back({PreferenceOf(property), 0, address});
        } else if (name == "CATEGORIES") {
            for (const std::wstring& part : VCardReader::Split(property.Text(), L',')) {
                // 2.1 knows no CATEGORIES; its writers separate them with semicolons.
                if (card.version == "2.1") {
                    for (const std::wstring& piece : VCardReader::Split(part, L';'))
                        AddOnce(contact.groups, Trimmed(piece));
                } else {
                    AddOnce(contact.groups, Trimmed(part));
                }
            }
        } else if (name == "NOTE") {
            if (contact.mailbox.empty()) contact.mailbox = MailboxOf(VCardReader::Unescape(property.Text()));
        } else if (name == "KIND" || name == "X-ADDRESSBOOKSERVER-KIND") {
            result.isGroup = Lower(Trimmed(property.Text())) == L"group";
        } else if (name == "MEMBER" || name == "X-ADDRESSBOOKSERVER-MEMBER") {
            AddOnce(result.members, NormalUid(VCardReader::Unescape(property.Text())));
        } else if (name == "UID") {
            result.uid = NormalUid(VCardReader::Unescape(property.Text()));
        }
    }
    // Ranking has to precede the picks below, which take the front element.
    SortByRank(faxes);
    SortByRank(phones);
    SortByRank(emails);
    // Adding in ranked order leaves a repeated number at its best position.
    for (const Ranked& fax : faxes) AddOnce(contact.faxes, fax.value);
    if (!phones.empty()) contact.phone = phones.front().value;
    if (!emails.empty()) contact.email = emails.front().value;
    contact.name = !formatted.empty() ? formatted : !structured.empty() ? structured : contact.organization;
    // The organization needs no test, as it would have become the name. A card holding only
    // categories still counts as blank.
    contact.blank = contact.name.empty() && contact.faxes.empty() && contact.phone.empty() &&
                    contact.email.empty() && contact.mailbox.empty();
    return result;
}

// Cards sharing a UID add up, so a group naming that UID gets the entries of all of them. Without
// a UID no member could refer to the card, so nothing is kept.
void VCardContacts::NoteEntries(const std::wstring& uid, const std::vector<uint16_t>& entryIds) {
    if (uid.empty() || entryIds.empty()) return;
    std::vector<uint16_t>& ids = m_entries[uid];
    ids.insert(ids.end(), entryIds.begin(), entryIds.end());
}

void VCardContacts::NoteGroup(const std::wstring& name, const std::vector<std::wstring>& members) {
    // Groups past the limit are dropped silently.
    if (name.empty() || m_groups.size() >= kMaxGroups) return;
    m_groups.emplace_back(name, members);
}

// Members without noted entries are skipped, and a group left with none is still returned, with an
// empty id list. Groups of the same name stay separate items.
std::vector<std::pair<std::wstring, std::vector<uint16_t>>> VCardContacts::ResolvedGroups() const {
    std::vector<std::pair<std::wstring, std::vector<uint16_t>>> groups;
    for (const auto& [name, members] : m_groups) {
        std::vector<uint16_t> ids;
        for (const std::wstring& member : members) {
            const auto found = m_entries.find(member);
            if (found != m_entries.end()) ids.insert(ids.end(), found->second.begin(), found->second.end());
        }
        groups.emplace_back(name, ids);
    }
    return groups;
}
