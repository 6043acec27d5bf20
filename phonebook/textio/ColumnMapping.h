#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ContactHeader.h"

// Makes one contact of the values of a record, by the roles its header gave the columns:
//  - the name from a display-name column, else first, middle and last name (a title in front);
//  - every fax number: work faxes first, then home, then other (a record with several becomes
//    one entry for each number);
//  - the voice number: work, else main, else mobile, else home;
//  - the e-mail address: the one marked primary, else the first;
//  - organization and mailbox as their columns give them.
// "Phone N"/"E-mail N" columns come as a label and a value: the label says what the value is
// ("Work Fax", "Home Fax", "Mobile", ...; a "* " in front marks the primary one). A cell holding
// several values joined by " ::: " gives its first; the others are counted. A group column
// ("Categories", "Labels", "Group Membership") gives every name it holds, separated by ";" or
// " ::: "; names beginning with "* " are the address book's own marks, not groups. Other columns
// are skipped.
class ColumnMapping {
public:
    struct Contact {
        std::wstring name, organization, phone, email, mailbox;
        std::vector<std::wstring> faxes;   // distinct, in the order above
        std::vector<std::wstring> groups;  // distinct, in the order of the file
        uint32_t valuesLeftOut = 0;        // values after the first in cells of several
        bool blank = true;                 // no column kept held anything
    };

    explicit ColumnMapping(const std::vector<ContactHeader::Column>& columns);
    Contact Map(const std::vector<std::wstring>& values) const;

    // The first of the values " ::: " joins, trimmed; left out counts the others.
    static std::wstring FirstValue(const std::wstring& cell, uint32_t& leftOut);
    // The group names of a cell, in order, each once.
    static std::vector<std::wstring> GroupNames(const std::wstring& cell);

private:
    std::vector<ContactHeader::Column> m_columns;
};
