#pragma once
#include <string>
#include <vector>

// The header line of a contacts file: which column holds what. Column names are compared with
// case, blanks and the marks - _ . ( ) / left out, against this program's own field labels (in
// every language it has) and the names other address books write (see the README's table).
class ContactHeader {
public:
    enum class Role {
        Skip,  // a column this program does not keep
        DisplayName,
        Title,
        FirstName,
        MiddleName,
        LastName,
        WorkFax,
        HomeFax,
        OtherFax,
        Organization,
        WorkPhone,
        MainPhone,
        MobilePhone,
        HomePhone,
        Email,
        PrimaryEmail,
        Mailbox,
        Groups,      // group names: "Categories", "Labels", "Group Membership"
        PhoneLabel,  // "Phone N - Type" or "- Label": what the value column of pair N holds
        PhoneValue,
        EmailLabel,
        EmailValue,
    };

    struct Column {
        Role role = Role::Skip;
        int pair = 0;  // the number N of a label and value pair
    };

    // The fields of the first record; labels are the field labels of this program, in each
    // language it has, as the text library holds them.
    void Recognise(const std::vector<std::wstring>& names, const std::vector<std::wstring>& labels);
    // The first record names columns: at least two are recognised, one of them a name.
    bool IsHeader() const;
    int RecognisedCount() const { return m_recognised; }
    // A column names groups.
    bool HasGroups() const;
    const std::vector<Column>& Columns() const { return m_columns; }

    // The name without case, blanks and marks, as names are compared.
    static std::wstring Normalise(const std::wstring& name);
    // The role of one column name; labels as for Recognise.
    static Column RoleOf(const std::wstring& name, const std::vector<std::wstring>& labels);
    // The field labels of this program in every language the text library has, in the order
    // DisplayName, FirstName, LastName, WorkFax, Organization, WorkPhone, Email, Mailbox (8 a
    // language).
    static std::vector<std::wstring> ProgramLabels();

private:
    std::vector<Column> m_columns;
    int m_recognised = 0;
    bool m_named = false;
};
