/*
 * Builds delimited contact files as strings, so tests can feed an importer the headers of three
 * address books without keeping sample files. A test picks one of the column lists and passes it
 * to Layout with maps from column name to value. Layout walks the list once for the header and
 * once more for each record, so the list alone decides the order and number of fields. The lists
 * are shared, read-only objects, and Layout keeps no state between calls. It adds no byte-order
 * mark and converts no characters, so encoding is left to the caller.
 */
#pragma once
// The column layouts address books write when they export contacts as delimited text, and
// records made in them: a value for each named column, the others empty.
#include <map>
#include <string>
#include <vector>

namespace textio {

// "Comma Separated Values" of the Windows mail program: 92 columns, the ANSI code page.
inline const std::vector<std::string>& OutlookColumns() {
    // The order here is the order of the fields in the text, so moving a name moves its value in
    // each record. A record with only "Last Name" set to Weiss becomes three commas, Weiss and 88
    // more commas, because that name has index 3 of 92. The names are also the lookup keys, so
    // tests must spell them exactly, as in "E-mail 2 Address" or "Business Country/Region". No
    // name occurs twice; a repeated one would receive the same value in both places.
    static const std::vector<std::string> columns = {"Title",
                                                     "First Name",
                                                     "Middle Name",
                                                     "Last Name",
                                                     "Suffix",
                                                     "Company",
                                                     "Department",
                                                     "Job Title",
                                                     "Business Street",
                                                     "Business Street 2",
                                                     "Business Street 3",
                                                     "Business City",
                                                     "Business State",
                                                     "Business Postal Code",
                                                     "Business Country/Region",
                                                     "Home Street",
                                                     "Home Street 2",
                                                     "Home Street 3",
                                                     "Home City",
                                                     "Home State",
                                                     "Home Postal Code",
                                                     "Home Country/Region",
                                                     "Other Street",
                                                     "Other Street 2",
                                                     "Other Street 3",
                                                     "Other City",
                                                     "Other State",
                                                     "Other Postal Code",
                                                     "Other Country/Region",
                                                     "Assistant's Phone",
                                                     "Business Fax",
                                                     "Business Phone",
                                                     "Business Phone 2",
                                                     "Callback",
                                                     "Car Phone",
                                                     "Company Main Phone",
                                                     "Home Fax",
                                                     "Home Phone",
                                                     "Home Phone 2",
                                                     "ISDN",
                                                     "Mobile Phone",
                                                     "Other Fax",
                                                     "Other Phone",
                                                     "Pager",
                                                     "Primary Phone",
                                                     "Radio Phone",
                                                     "TTY/TDD Phone",
                                                     "Telex",
                                                     "Account",
                                                     "Anniversary",
                                                     "Assistant's Name",
                                                     "Billing Information",
                                                     "Birthday",
                                                     "Business Address PO Box",
                                                     "Categories",
                                                     "Children",
                                                     "Directory Server",
                                                     "E-mail Address",
                                                     "E-mail Type",
                                                     "E-mail Display Name",
                                                     "E-mail 2 Address",
                                                     "E-mail 2 Type",
                                                     "E-mail 2 Display Name",
                                                     "E-mail 3 Address",
                                                     "E-mail 3 Type",
                                                     "E-mail 3 Display Name",
                                                     "Gender",
                                                     "Government ID Number",
                                                     "Hobby",
                                                     "Home Address PO Box",
                                                     "Initials",
                                                     "Internet Free Busy",
                                                     "Keywords",
                                                     "Language",
                                                     "Location",
                                                     "Manager's Name",
                                                     "Mileage",
                                                     "Notes",
                                                     "Office Location",
                                                     "Organizational ID Number",
                                                     "Other Address PO Box",
                                                     "Priority",
                                                     "Private",
                                                     "Profession",
                                                     "Referred By",
                                                     "Sensitivity",
                                                     "Spouse",
                                                     "User 1",
                                                     "User 2",
                                                     "User 3",
                                                     "User 4",
                                                     "Web Page"};
    // The list is built on the first call and lives until the program ends, so callers may keep
    // the reference. As the function is inline, the source files that include this header share
    // one list.
    return columns;
}

// The web address book's export: UTF-8 with a byte-order mark, numbered label and value pairs.
inline const std::vector<std::string>& GoogleColumns() {
    // A phone number or mail address takes two columns here, a label and a value, and a record has
    // to name both: setting only "Phone 1 - Value" leaves the field before it empty. There is room
    // for two addresses, three phones and one organization. A key such as "Phone 4 - Value"
    // matches no column and its value does not reach the text. With 23 columns a line has 22
    // delimiters, even when the record is empty.
    static const std::vector<std::string> columns = {"Name",
                                                     "Given Name",
                                                     "Additional Name",
                                                     "Family Name",
                                                     "Name Prefix",
                                                     "Name Suffix",
                                                     "Nickname",
                                                     "Birthday",
                                                     "Notes",
                                                     "Group Membership",
                                                     "E-mail 1 - Type",
                                                     "E-mail 1 - Value",
                                                     "E-mail 2 - Type",
                                                     "E-mail 2 - Value",
                                                     "Phone 1 - Type",
                                                     "Phone 1 - Value",
                                                     "Phone 2 - Type",
                                                     "Phone 2 - Value",
                                                     "Phone 3 - Type",
                                                     "Phone 3 - Value",
                                                     "Organization 1 - Type",
                                                     "Organization 1 - Name",
                                                     "Organization 1 - Title"};
    return columns;
}

// The mail client's export: 37 columns, UTF-8 without a mark.
inline const std::vector<std::string>& ThunderbirdColumns() {
    // The names run across the rows, so "Screen Name" directly follows "Secondary Email". A
    // birthday is spread over three columns, "Birth Year", "Birth Month" and "Birth Day", where
    // the other two layouts have a single "Birthday". Spellings differ as well: "Home ZipCode"
    // here is "Home Postal Code" in the 92-column list, so a record made for one layout loses
    // values when it is written with another.
    static const std::vector<std::string> columns = {
        "First Name",   "Last Name",      "Display Name", "Nickname",   "Primary Email", "Secondary Email",
        "Screen Name",  "Work Phone",     "Home Phone",   "Fax Number", "Pager Number",  "Mobile Number",
        "Home Address", "Home Address 2", "Home City",    "Home State", "Home ZipCode",  "Home Country",
        "Work Address", "Work Address 2", "Work City",    "Work State", "Work ZipCode",  "Work Country",
        "Job Title",    "Department",     "Organization", "Web Page 1", "Web Page 2",    "Birth Year",
        "Birth Month",  "Birth Day",      "Custom 1",     "Custom 2",   "Custom 3",      "Custom 4",
        "Notes"};
    return columns;
}

// The header line of the columns, then one line for each record, CR LF after each. Values are
// written as given (quotes included).
inline std::string Layout(const std::vector<std::string>& columns,
                          const std::vector<std::map<std::string, std::string>>& records,
                          const std::string& delimiter = ",") {
    // With columns A and B and one record that sets B to x, the result is "A,B", CR LF, ",x", CR
    // LF. Without records only the header line is returned, and without columns each line is just
    // CR LF.
    std::string text;
    // Header and records go through the same loop, so they cannot differ in field count or order.
    // The parameter is generic because the two callers pass lambdas of different types; both must
    // return a std::string for a column name.
    const auto line = [&](const auto& valueOf) {
        // The delimiter goes before each field but the first, so a line does not end with one.
        // Nothing is quoted here: a value such as Smith, Ann counts as two fields under a comma
        // unless the caller supplies the quotes around it.
        for (size_t i = 0; i < columns.size(); ++i) text += (i ? delimiter : "") + valueOf(columns[i]);
        text += "\r\n";
    };
    // For the header each column is its own value. The names hold no comma, semicolon, tab or
    // double quote, so they need no quoting with those delimiters.
    line([](const std::string& column) { return column; });
    for (const auto& record : records)
        line([&](const std::string& column) {
            // The lookup is exact and case-sensitive. A mistyped key in a record raises no error;
            // the column it was meant for simply stays empty.
            const auto found = record.find(column);
            return found == record.end() ? std::string() : found->second;
        });
    // The last line ends with CR LF too, so the text never stops in the middle of a line.
    return text;
}

}  // namespace textio
