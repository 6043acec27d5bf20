/*
 * Decides whether a line of names is a header and which role each named column has. Recognise
 * passes each name to RoleOf, which tries the given field labels, then the table of known names,
 * then the numbered pairs; IsHeader and HasGroups answer from what the last Recognise stored.
 * ProgramLabels gathers the program's own labels from the text libraries, and RoleOf depends on
 * the order in which it returns them.
 */
#include "ContactHeader.h"

#include <cwctype>
#include <utility>

#include "ResourceLoader.h"
#include "TextResourceLoader.h"
#include "UniqueHandle.h"
#include "ktext/TextIds.h"

namespace {

using Role = ContactHeader::Role;

// This program's field labels, in the order ProgramLabels gives them.
constexpr std::pair<UINT, Role> kLabelRoles[] = {
    {TextId::FieldName, Role::DisplayName},          {TextId::FieldFirstName, Role::FirstName},
    {TextId::FieldLastName, Role::LastName},         {TextId::FieldFaxNumber, Role::WorkFax},
    {TextId::FieldOrganization, Role::Organization}, {TextId::FieldPhoneNumber, Role::WorkPhone},
    {TextId::FieldEmailAddress, Role::Email},        {TextId::FieldMailbox, Role::Mailbox},
};

// Names other address books write, already normalised.
constexpr std::pair<const wchar_t*, Role> kNames[] = {
    {L"name", Role::DisplayName},
    {L"displayname", Role::DisplayName},
    {L"fullname", Role::DisplayName},
    {L"title", Role::Title},
    {L"nameprefix", Role::Title},
    {L"firstname", Role::FirstName},
    {L"givenname", Role::FirstName},
    {L"middlename", Role::MiddleName},
    {L"additionalname", Role::MiddleName},
    {L"lastname", Role::LastName},
    {L"familyname", Role::LastName},
    {L"surname", Role::LastName},
    {L"businessfax", Role::WorkFax},
    {L"workfax", Role::WorkFax},
    {L"faxwork", Role::WorkFax},
    {L"faxbusiness", Role::WorkFax},
    {L"faxnumber", Role::WorkFax},
    {L"fax", Role::WorkFax},
    {L"homefax", Role::HomeFax},
    {L"faxhome", Role::HomeFax},
    {L"otherfax", Role::OtherFax},
    {L"faxother", Role::OtherFax},
    {L"company", Role::Organization},
    {L"companyname", Role::Organization},
    {L"organization", Role::Organization},
    {L"organisation", Role::Organization},
    {L"organizationname", Role::Organization},
    {L"organisationname", Role::Organization},
    {L"organization1name", Role::Organization},
    {L"organisation1name", Role::Organization},
    {L"businessphone", Role::WorkPhone},
    {L"workphone", Role::WorkPhone},
    {L"phonework", Role::WorkPhone},
    {L"primaryphone", Role::MainPhone},
    {L"mainphone", Role::MainPhone},
    {L"companymainphone", Role::MainPhone},
    {L"phone", Role::MainPhone},
    {L"telephone", Role::MainPhone},
    {L"mobilephone", Role::MobilePhone},
    {L"mobilenumber", Role::MobilePhone},
    {L"mobile", Role::MobilePhone},
    {L"cellphone", Role::MobilePhone},
    {L"homephone", Role::HomePhone},
    {L"phonehome", Role::HomePhone},
    {L"emailaddress", Role::Email},
    {L"email", Role::Email},
    {L"email2address", Role::Email},
    {L"email3address", Role::Email},
    {L"secondaryemail", Role::Email},
    {L"primaryemail", Role::PrimaryEmail},
    {L"emailprimary", Role::PrimaryEmail},
    {L"mailbox", Role::Mailbox},
    {L"faxmailbox", Role::Mailbox},
    {L"categories", Role::Groups},
    {L"labels", Role::Groups},
    {L"groupmembership", Role::Groups},
    {L"groups", Role::Groups},
};

// 0xFEFF is the byte order mark; left on the first name of a file, it would keep that column from
// matching. Dropping the other marks turns "E-mail 1 - Value" into "email1value".
bool IsMark(wchar_t ch) {
    return std::iswspace(ch) || ch == L'-' || ch == L'_' || ch == L'.' || ch == L'(' || ch == L')' ||
           ch == L'/' || ch == 0xFEFF;
}

// "phone3value" and the like: the prefix, the number, then one of the given endings.
bool IsPair(const std::wstring& name, const wchar_t* prefix, int& number, std::wstring& ending) {
    const std::wstring start(prefix);
    if (name.compare(0, start.size(), start) != 0) return false;
    size_t at = start.size();
    number = 0;
    size_t digits = 0;
    // At most four digits are read, so the number cannot overflow. A fifth stays in the ending and
    // makes the match fail: "phone12345value" leaves "5value".
    while (at < name.size() && name[at] >= L'0' && name[at] <= L'9' && digits < 4) {
        number = number * 10 + (name[at] - L'0');
        ++at;
        ++digits;
    }
    // Zero is refused because a column that belongs to no pair carries the number 0.
    if (digits == 0 || number == 0) return false;
    // "phone3value" gives the number 3 and the ending "value". The ending must match as a whole,
    // so further text after it rules the pair out.
    ending = name.substr(at);
    return ending == L"type" || ending == L"label" || ending == L"value";
}

}  // namespace

// Both sides of a comparison must pass through here; the names in the table above are therefore
// written in lower case and without marks.
std::wstring ContactHeader::Normalise(const std::wstring& name) {
    std::wstring out;
    for (wchar_t ch : name)
        if (!IsMark(ch)) out += static_cast<wchar_t>(std::towlower(ch));
    return out;
}

ContactHeader::Column ContactHeader::RoleOf(const std::wstring& name,
                                            const std::vector<std::wstring>& labels) {
    const std::wstring normal = Normalise(name);
    // A name made up of marks alone is empty by now and gets a default column before it is
    // compared with anything.
    if (normal.empty()) return {};
    // The labels come in blocks of eight, one block for each language, so the remainder gives the
    // role: index 10 is 10 % 8 = 2, the last name. An empty label is passed over but still holds
    // its place. Earlier blocks win, which puts the loaded language first.
    for (size_t i = 0; i < labels.size(); ++i)
        if (!labels[i].empty() && Normalise(labels[i]) == normal)
            return {kLabelRoles[i % std::size(kLabelRoles)].second, 0};
    for (const auto& [known, role] : kNames)
        if (normal == known) return {role, 0};
    // Pairs are tried last, after the exact names. "type" and "label" endings both mean the label
    // half of a pair.
    int number = 0;
    std::wstring ending;
    if (IsPair(normal, L"phone", number, ending))
        return {ending == L"value" ? Role::PhoneValue : Role::PhoneLabel, number};
    if (IsPair(normal, L"email", number, ending))
        return {ending == L"value" ? Role::EmailValue : Role::EmailLabel, number};
    return {};
}

void ContactHeader::Recognise(const std::vector<std::wstring>& names,
                              const std::vector<std::wstring>& labels) {
    m_columns.clear();
    m_recognised = 0;
    m_named = false;
    for (const std::wstring& name : names) {
        const Column column = RoleOf(name, labels);
        // Unrecognised names are stored too, so that a column's index here equals the index of its
        // value in a record.
        m_columns.push_back(column);
        if (column.role == Role::Skip) continue;
        ++m_recognised;
        // A middle name is recognised but does not count as naming the contact.
        m_named = m_named || column.role == Role::DisplayName || column.role == Role::FirstName ||
                  column.role == Role::LastName;
    }
}

// Asking for two known names, one of them a name field, keeps a data line that happens to contain
// a single such word from being taken for a header.
bool ContactHeader::IsHeader() const { return m_recognised >= 2 && m_named; }

bool ContactHeader::HasGroups() const {
    for (const Column& column : m_columns)
        if (column.role == Role::Groups) return true;
    return false;
}

// Returns the loaded language's labels first, then a block of the same length and order for each
// other language found. If the folders cannot be searched, the first block alone is returned.
std::vector<std::wstring> ContactHeader::ProgramLabels() {
    std::vector<std::wstring> labels;
    for (const auto& [id, role] : kLabelRoles)
        labels.push_back(TextResourceLoader::LoadStringW(id).GetString());
    // The other languages: the text libraries beside the loaded one (...\<language>\ktext.dll).
    const std::wstring loaded = TextResourceLoader::GetLoadedPath().GetString();
    // The last two backslashes split the path: "...\text\en\ktext.dll" gives the folder
    // "...\text\" and the language "en".
    const size_t slash = loaded.rfind(L'\\');
    const size_t parent =
        slash == std::wstring::npos || slash == 0 ? std::wstring::npos : loaded.rfind(L'\\', slash - 1);
    // Without a folder above the language folder there is no place to look for other languages.
    if (parent == std::wstring::npos) return labels;
    const std::wstring folder = loaded.substr(0, parent + 1);
    const std::wstring own = loaded.substr(parent + 1, slash - parent - 1);
    WIN32_FIND_DATAW found = {};
    UniqueFindHandle find(FindFirstFileW((folder + L"*").c_str(), &found));
    if (!find) return labels;
    // FindFirstFileW has already delivered an entry, so the body runs before FindNextFileW is
    // asked for another.
    do {
        const std::wstring language = found.cFileName;
        // The loaded language is left out because its labels are already in the list; case is
        // ignored, as in Windows file names.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || language == L"." || language == L".." ||
            _wcsicmp(language.c_str(), own.c_str()) == 0)
            continue;
        ResourceLoader other;
        // A folder without a loadable library adds no labels at all, which keeps the blocks
        // complete.
        if (!other.LoadDll((folder + language + L"\\ktext.dll").c_str())) continue;
        // An empty text must be added as well: leaving one out would shift the labels after it to
        // the wrong roles.
        for (const auto& [id, role] : kLabelRoles) labels.push_back(other.LoadStringW(id).GetString());
    } while (FindNextFileW(find.get(), &found));
    return labels;
}
