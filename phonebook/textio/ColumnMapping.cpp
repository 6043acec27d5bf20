/*
 * Turns the values of one record into one contact. Map first sorts the values by the role of their
 * column, holding numbered label and value columns back until the whole record has been read,
 * since the two halves of a pair may stand in either order. It then fills each field of the
 * contact from those lists in a fixed order of preference. The columns are copied at construction
 * and Map changes no member, so one mapping can serve record after record.
 */
#include "ColumnMapping.h"

#include <algorithm>
#include <map>

namespace {

using Role = ContactHeader::Role;

// The spaces belong to the separator: a cell with ":::" and no spaces around it counts as a single
// value.
constexpr const wchar_t* kValueSeparator = L" ::: ";

std::wstring Trimmed(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos) return std::wstring();
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// What a label says its value is; a label the mapping does not know is Skip.
Role RoleOfLabel(std::wstring label, bool email, bool& primary) {
    // Trimming comes before the test for "* ", so a label with blanks in front of its star is
    // still seen as primary.
    label = Trimmed(label);
    primary = label.rfind(L"* ", 0) == 0;
    if (primary) label = label.substr(2);
    // An e-mail value is kept whatever its label says; the label matters there just for the
    // primary mark.
    if (email) return Role::Email;
    // Normalising drops case, blanks and hyphens, so "Work Fax" and "work-fax" both arrive here as
    // "workfax".
    const std::wstring normal = ContactHeader::Normalise(label);
    if (normal == L"workfax" || normal == L"businessfax" || normal == L"fax") return Role::WorkFax;
    if (normal == L"homefax") return Role::HomeFax;
    if (normal == L"otherfax") return Role::OtherFax;
    if (normal == L"work" || normal == L"business") return Role::WorkPhone;
    if (normal == L"main") return Role::MainPhone;
    if (normal == L"mobile" || normal == L"cell") return Role::MobilePhone;
    if (normal == L"home") return Role::HomePhone;
    return Role::Skip;
}

}  // namespace

ColumnMapping::ColumnMapping(const std::vector<ContactHeader::Column>& columns) : m_columns(columns) {}

// Adds to leftOut and does not reset it, so the caller sets the starting value. "11 ::: 12 ::: 13"
// returns "11" and adds 2; an empty part between two separators is not counted.
std::wstring ColumnMapping::FirstValue(const std::wstring& cell, uint32_t& leftOut) {
    const std::wstring separator(kValueSeparator);
    size_t at = cell.find(separator);
    if (at == std::wstring::npos) return Trimmed(cell);
    const std::wstring first = Trimmed(cell.substr(0, at));
    while (at != std::wstring::npos) {
        const size_t next = cell.find(separator, at + separator.size());
        const std::wstring value = cell.substr(
            at + separator.size(), next == std::wstring::npos ? next : next - at - separator.size());
        if (!Trimmed(value).empty()) ++leftOut;
        at = next;
    }
    return first;
}

std::vector<std::wstring> ColumnMapping::GroupNames(const std::wstring& cell) {
    std::wstring text = cell;
    const std::wstring separator(kValueSeparator);
    // Both separators become ";" first, so that one splitting loop below handles a cell of either
    // kind.
    for (size_t at = text.find(separator); at != std::wstring::npos; at = text.find(separator, at + 1))
        text.replace(at, separator.size(), L";");
    std::vector<std::wstring> names;
    size_t start = 0;
    // The end is clamped to the text's size, which makes the last name end the loop: for "A;B"
    // start goes 0, 2, 4, and 4 is past the size of 3.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(L';', start), text.size());
        const std::wstring name = Trimmed(text.substr(start, end - start));
        if (!name.empty() && name.rfind(L"* ", 0) != 0 &&
            std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
        start = end + 1;
    }
    return names;
}

ColumnMapping::Contact ColumnMapping::Map(const std::vector<std::wstring>& values) const {
    Contact contact;
    // The values of each role in column order; pairs resolved by their labels first.
    std::map<Role, std::vector<std::wstring>> byRole;
    std::vector<std::wstring> primaryEmails;
    struct Pair {
        std::wstring label, value;
        bool email = false;
    };
    std::map<int, Pair> phonePairs, emailPairs;
    // A record may be shorter or longer than the header; values without a column, and columns
    // without a value, are passed over.
    const size_t count = std::min(values.size(), m_columns.size());
    for (size_t i = 0; i < count; ++i) {
        const ContactHeader::Column& column = m_columns[i];
        if (column.role == Role::Skip) continue;
        // Groups are taken before the blank flag is cleared, so a record with nothing but group
        // names stays blank.
        if (column.role == Role::Groups) {
            for (const std::wstring& name : GroupNames(values[i]))
                if (std::find(contact.groups.begin(), contact.groups.end(), name) == contact.groups.end())
                    contact.groups.push_back(name);
            continue;
        }
        if (column.role == Role::PhoneLabel || column.role == Role::EmailLabel) {
            auto& pairs = column.role == Role::PhoneLabel ? phonePairs : emailPairs;
            // The label is stored as it stands and read after the loop; a label whose value turns
            // out empty adds nothing to the contact.
            pairs[column.pair].label = values[i];
            continue;
        }
        uint32_t leftOut = 0;
        const std::wstring value = FirstValue(values[i], leftOut);
        if (value.empty()) continue;
        contact.blank = false;
        contact.valuesLeftOut += leftOut;
        if (column.role == Role::PhoneValue) {
            phonePairs[column.pair].value = value;
        } else if (column.role == Role::EmailValue) {
            emailPairs[column.pair].value = value;
        } else if (column.role == Role::PrimaryEmail) {
            primaryEmails.push_back(value);
        } else {
            byRole[column.role].push_back(value);
        }
    }
    // Pairs are resolved in the order of their numbers, not of their columns, and after the plain
    // columns. A number from a plain work fax column therefore comes before one from a "Phone 1"
    // pair labelled "Work Fax".
    for (auto* pairs : {&phonePairs, &emailPairs}) {
        const bool email = pairs == &emailPairs;
        for (const auto& [number, pair] : *pairs) {
            if (pair.value.empty()) continue;
            bool primary = false;
            const Role role = RoleOfLabel(pair.label, email, primary);
            // For a phone the star is merely stripped: "* Mobile" is treated like "Mobile".
            if (email && primary)
                primaryEmails.push_back(pair.value);
            else if (role != Role::Skip)
                byRole[role].push_back(pair.value);
        }
    }
    // A role gets its list when a non-empty value is added, so a list that is found has a first
    // element.
    const auto first = [&](Role role) {
        const auto found = byRole.find(role);
        return found == byRole.end() ? std::wstring() : found->second.front();
    };

    contact.name = first(Role::DisplayName);
    if (contact.name.empty()) {
        for (Role part : {Role::FirstName, Role::MiddleName, Role::LastName}) {
            const std::wstring text = first(part);
            if (text.empty()) continue;
            if (!contact.name.empty()) contact.name += L' ';
            contact.name += text;
        }
        // The title is put in front of a name built from parts, as in "Dr" + "Ann Lee" = "Dr Ann
        // Lee". It does not change a display name, and alone it makes no name.
        const std::wstring title = first(Role::Title);
        if (!contact.name.empty() && !title.empty()) contact.name = title + L' ' + contact.name;
    }
    for (Role role : {Role::WorkFax, Role::HomeFax, Role::OtherFax}) {
        const auto found = byRole.find(role);
        if (found == byRole.end()) continue;
        // Duplicates are found by exact text, so "555 1" and "5551" remain two numbers.
        for (const std::wstring& fax : found->second)
            if (std::find(contact.faxes.begin(), contact.faxes.end(), fax) == contact.faxes.end())
                contact.faxes.push_back(fax);
    }
    for (Role role : {Role::WorkPhone, Role::MainPhone, Role::MobilePhone, Role::HomePhone}) {
        contact.phone = first(role);
        if (!contact.phone.empty()) break;
    }
    contact.email = primaryEmails.empty() ? first(Role::Email) : primaryEmails.front();
    contact.organization = first(Role::Organization);
    contact.mailbox = first(Role::Mailbox);
    return contact;
}
