#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Writes entries as vCard 3.0: one card for each entry with FN, N (made from the name), the fax
// number as TEL;TYPE=WORK,FAX, ORG, the phone number as TEL;TYPE=WORK,VOICE, EMAIL, the mailbox
// in a NOTE ("<mailbox label>: <number>", which import reads back) and CATEGORIES of the groups
// the entry is in. UTF-8 without a byte-order mark, CR LF, lines folded at 75 octets and never
// inside a character.
class VCardWriter {
public:
    struct Entry {
        std::wstring name, fax, organization, phone, email, mailbox;
        std::vector<std::wstring> groups;
    };

    static constexpr size_t kFoldOctets = 75;

    explicit VCardWriter(const std::wstring& mailboxLabel);

    // The bytes of the entry's card.
    std::string CardText(const Entry& entry) const;

    // Writes the cards of the entries next gives (false from next: no more) into a new file beside
    // path, and puts it in path's place only when all of it was written; nothing of it is left
    // otherwise. False with the system's error when something failed.
    bool WriteFile(const std::wstring& path, const std::function<bool(Entry&)>& next, DWORD& error) const;

    // A content line cut into lines of at most kFoldOctets octets, each after the first beginning
    // with a space; each followed by CR LF.
    static std::string Fold(const std::string& line);
    // A text value with "\\", ",", ";" and line breaks escaped.
    static std::wstring Escape(const std::wstring& value);
    // N of a name: "Family, Given" as written, else the last word is the family name.
    static std::wstring StructuredName(const std::wstring& name);

private:
    std::wstring m_mailboxLabel;
};
