// Import of files whose first line names their columns, as address books export them: each
// layout written here as bytes, read into a real book, checked by dumping the book and by the
// summary the user reads.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ContactLayouts.h"
#include "TextIoFixture.h"
#include "VCardFixtures.h"
#include "VCardReader.h"

namespace textio {
namespace {

// Writes files with a header line, imports them through DelimitedTextTransfer into a new book and
// compares the dumped entries and groups with tables of expected values. The summary box is
// checked word for word, built from the same text library as the program's. Refusals are checked
// by the book's write counter as well as by its content, so a write that was undone would show
// too. The last tests need no book: they ask ContactHeader directly which role a column name has
// and when a line counts as a header. Entry takes its values in BookEntry's order, with the
// mailbox before the phone.
BookEntry Entry(const std::string& name, const std::string& fax, const std::string& organization = "",
                const std::string& mailbox = "", const std::string& phone = "",
                const std::string& email = "") {
    return {name, fax, organization, mailbox, phone, email};
}

// Copies the text into a std::wstring, so the result outlives the temporary CKString it came from.
std::wstring Part(const CKString& text) { return text.GetString(); }

// The label of a field in the text library's language.
std::string Label(UINT id) { return Utf8(TextResourceLoader::LoadStringW(id).GetString()); }

// The expected entries also give the summary its number of entries. It can differ from contacts: a
// contact with two fax numbers gives two entries, one without a fax number gives none.
struct HeaderCase {
    const char* what;
    std::string bytes;
    std::vector<BookEntry> expected;
    uint32_t contacts;     // the contacts the file holds
    std::wstring details;  // what the summary says after what was made
};

// The summary's first part: what came in and what was made of it.
std::wstring Made(uint32_t contacts, uint32_t entries, uint32_t groups) {
    return Part(FormatText<TextId::ImportContactsSummary>(contacts, entries, groups));
}

// Built at run time because the bytes depend on the text library's labels and on the ANSI code
// page. In the first row "+33 1 23-45" loses its hyphen but keeps plus sign and spaces, the title
// goes before the name, the business phone wins over the home phone and the job title is dropped.
// Ann Lee's home and other fax give two entries, reported as 1 contact with 2 entries.
std::vector<HeaderCase> Cases() {
    // Two fax columns and two numbers in one cell are treated differently. "030 9 ::: 030 8" gives
    // one entry with the first number and a note that 1 value was left out, while "88" and "99" in
    // separate columns give two entries. The work mail address is preferred to the home one,
    // although it comes second. A contact without a fax number still counts as a contact and is
    // named in the summary.
    return {
        {"the mail program's 92 columns in the ANSI code page, accents, a title, two fax numbers",
         Ansi(Wide(Layout(OutlookColumns(), {{{"Title", "Mr."},
                                              {"First Name", "Ren\xC3\xA9"},
                                              {"Last Name", "M\xC3\xBCller"},
                                              {"Company", "\"Caf\xC3\xA9, Ltd\""},
                                              {"Business Fax", "+33 1 23-45"},
                                              {"Home Phone", "01 222"},
                                              {"Business Phone", "01 111"},
                                              {"E-mail Address", "rene@example.fr"},
                                              {"Job Title", "Chef"}},
                                             {{"First Name", "Ann"},
                                              {"Middle Name", "B."},
                                              {"Last Name", "Lee"},
                                              {"Home Fax", "222"},
                                              {"Other Fax", "333"},
                                              {"Mobile Phone", "0170"}}}))),
         {Entry("Mr. Ren\xC3\xA9 M\xC3\xBCller", "+33 1 2345", "Caf\xC3\xA9, Ltd", "", "01 111",
                "rene@example.fr"),
          Entry("Ann B. Lee", "222", "", "", "0170"), Entry("Ann B. Lee", "333", "", "", "0170")},
         2, Part(FormatText<TextId::ImportSeveralFaxNumbers>(1u, 2u))},
        {"the web address book's UTF-8 with its mark: label and value pairs, several values in a cell",
         "\xEF\xBB\xBF" + Layout(GoogleColumns(), {{{"Name", "Zo\xC3\xAB \xC3\x85ng"},
                                                    {"Given Name", "Zo\xC3\xAB"},
                                                    {"E-mail 1 - Type", "Home"},
                                                    {"E-mail 1 - Value", "zoe@home"},
                                                    {"E-mail 2 - Type", "* Work"},
                                                    {"E-mail 2 - Value", "zoe@work"},
                                                    {"Phone 1 - Type", "Mobile"},
                                                    {"Phone 1 - Value", "0170 1"},
                                                    {"Phone 2 - Type", "Work Fax"},
                                                    {"Phone 2 - Value", "030 9 ::: 030 8"},
                                                    {"Organization 1 - Name", "\xC3\x84tna"},
                                                    {"Group Membership", "* myContacts"}},
                                                   {{"Name", "\"Bob \"\"B\"\"\nJones\""},
                                                    {"Phone 1 - Type", "Home Fax"},
                                                    {"Phone 1 - Value", "040 5"},
                                                    {"Phone 3 - Type", "Work"},
                                                    {"Phone 3 - Value", "040 6"}}}),
         {Entry("Zo\xC3\xAB \xC3\x85ng", "030 9", "\xC3\x84tna", "", "0170 1", "zoe@work"),
          Entry("Bob \"B\" Jones", "040 5", "", "", "040 6")},
         2, Part(FormatText<TextId::ImportValuesLeftOut>(1u))},
        {"the mail client's 37 columns in UTF-8 without a mark; a contact without a fax number",
         Layout(ThunderbirdColumns(), {{{"First Name", "Dana"},
                                        {"Last Name", "\xC3\x96z"},
                                        {"Fax Number", "555-1"},
                                        {"Home Phone", "040 2"},
                                        {"Primary Email", "d@example.com"},
                                        {"Secondary Email", "d2@example.com"},
                                        {"Organization",
                                         "\"\xC3\x9C"
                                         "ber, GmbH\""}},
                                       {{"Display Name", "Eli Noam"}, {"Work Phone", "1"}}}),
         {Entry("Dana \xC3\x96z", "5551",
                "\xC3\x9C"
                "ber, GmbH",
                "", "040 2", "d@example.com")},
         2, Part(FormatText<TextId::ImportWithoutFax>(1u, L"Eli Noam"))},
        {"UTF-16LE with its mark, tabs, and this program's labels in Hebrew",
         "\xFF\xFE" +
             Utf16(L"\u05e9\u05dd\t\u05de\u05e1\u05e4\u05e8 \u05e4\u05e7\u05e1\t\u05ea\u05d9\u05d1\u05ea "
                   L"\u05d3\u05d5\u05d0\u05e8\r\n\u05d3\u05e0\u05d4\t03 1\t12\r\n"),
         {Entry("\xD7\x93\xD7\xA0\xD7\x94", "03 1", "", "12")},
         1, L""},
        {"UTF-16BE with its mark, semicolons, and this program's labels in its own language",
         [] {
             // Puts the big-endian bytes together by hand, the high byte first, so "S" becomes 00
             // 53. The quoted semicolon must stay in the name although semicolons separate the
             // columns, and the mailbox "007" comes back as "7".
             std::string be;
             for (wchar_t ch : Wide(Label(TextId::FieldName) + ";" + Label(TextId::FieldMailbox) + ";" +
                                    Label(TextId::FieldFaxNumber) + "\r\n\"Sm\xC3\xADth; J\";007;99\r\n")) {
                 be += static_cast<char>(ch >> 8);
                 be += static_cast<char>(ch & 0xFF);
             }
             // The mark FE FF goes in front as bytes; the string carries its length, so the many
             // zero bytes after it are kept.
             return "\xFE\xFF" + be;
         }(),
         {Entry("Sm\xC3\xADth; J", "99", "", "7")},
         1, L""},
        {"semicolons and names spelt in other ways",
         "FIRST NAME;last_name;Fax (Work);E-Mail;Organisation;Notes\r\n"
         "Kim;Park;12;k@p;\"Park; Sons\";\"two\r\nlines\"\r\n;;;;;\r\n",
         {Entry("Kim Park", "12", "Park; Sons", "", "", "k@p")},
         1, L""},
        {"tabs, LF line ends, a home fax used when there is no work fax",
         "Given Name\tFamily Name\tWork Fax\tHome Fax\tEmail\nAl\tBo\t\t77\ta@b\nCy\tDe\t88\t99\t\n",
         {Entry("Al Bo", "77", "", "", "", "a@b"), Entry("Cy De", "88"), Entry("Cy De", "99")},
         2, Part(FormatText<TextId::ImportSeveralFaxNumbers>(1u, 2u))},
        {"a header line of this program's field labels is not a record",
         Label(TextId::FieldName) + "," + Label(TextId::FieldFaxNumber) + "\r\nAnn,111\r\n",
         {Entry("Ann", "111")},
         1, L""},
    };
}

class HeaderImportTest : public TextIoTest {
protected:
    // A book of its own for each import; the transfer left at its first choices.
    std::wstring FreshBook(int n) {
        // The book of the import before is still open in the model and is closed before another
        // takes its place.
        model->CloseBook();
        return ShowBook((L"h" + std::to_wstring(n) + L".kpb2").c_str(), "kpb2", {});
    }
};

TEST_F(HeaderImportTest, EachLayoutIsReadByItsColumnNames) {
    int n = 0;
    for (const HeaderCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::wstring book = FreshBook(++n);
        // Each file is named .csv, also those with tabs or semicolons and those in UTF-16, so the
        // name gives the import no hint about the content.
        const std::wstring file = folder.Path(L"h" + std::to_wstring(n) + L".csv");
        ASSERT_TRUE(WriteBytes(file, c.bytes));
        // The choices the dialog starts with: the header decides instead.
        transfer->SetFields(DelimitedTextTransfer::DefaultFields(true));
        // Leaves only the boxes of this import to be counted.
        catcher->Clear();

        EXPECT_TRUE(transfer->ImportFile(file.c_str()));

        // The table lists entries in the order of the file; sorting a copy brings them into the
        // order of the dump.
        std::vector<BookEntry> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(DumpEntries(book), expected);
        // The summary always says what came in; what else it says depends on the file.
        const std::wstring made = Made(c.contacts, static_cast<uint32_t>(c.expected.size()), 0);
        // Stops here when there is no box, because the next line reads the last one.
        ASSERT_EQ(catcher->Count(), 1u);
        // The details follow the first part after a blank line, and a file with nothing more to
        // say must end without one.
        EXPECT_EQ(catcher->Last().text, c.details.empty() ? made : made + L"\n\n" + c.details);
    }
}

TEST_F(HeaderImportTest, ASecondImportAddsNothingAndSaysTheEntriesAreInTheBook) {
    const std::wstring book = FreshBook(1);
    const std::wstring file = folder.Path(L"twice.csv");
    // Both contacts have a fax number, so the first import makes 2 entries from 2 contacts and
    // gives no details.
    ASSERT_TRUE(
        WriteBytes(file, Layout(ThunderbirdColumns(), {{{"Display Name", "Ann"}, {"Fax Number", "1"}},
                                                       {{"Display Name", "Bob"}, {"Fax Number", "2"}}})));
    transfer->SetFields(DelimitedTextTransfer::DefaultFields(true));
    EXPECT_TRUE(transfer->ImportFile(file.c_str()));
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().text, Made(2, 2, 0));
    catcher->Clear();
    // Taken after the first import, so an unchanged counter means that the second one did not
    // touch the book at all, not just that the entries look the same.
    const uint64_t writes = pbtest::BookWrites(book);

    EXPECT_TRUE(transfer->ImportFile(file.c_str()));

    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(DumpEntries(book), (std::vector<BookEntry>{Entry("Ann", "1"), Entry("Bob", "2")}));
    EXPECT_EQ(pbtest::BookWrites(book), writes);
    ASSERT_EQ(catcher->Count(), 1u);
    // Three parts with blank lines between them: 2 contacts came in and 0 entries were made, then
    // the two messages about the entries already in the book. The import still returns true, as
    // duplicates are no failure.
    EXPECT_EQ(catcher->Last().text, Made(2, 0, 0) + L"\n\n" + Part(FormatText<TextId::ImportSummary>(2u, 2u)) +
                                        L"\n\n" + Part(FormatText<TextId::ImportDuplicates>(2u, 2u)));
}

TEST_F(HeaderImportTest, ContactsWithoutAFaxNumberAreNamedUpToAFewAndCounted) {
    const std::wstring book = FreshBook(1);
    // One contact that can be imported, so the book is not empty and the total differs from the
    // number without a fax number.
    std::vector<std::map<std::string, std::string>> records = {
        {{"Display Name", "Has"}, {"Fax Number", "1"}}};
    // Two more than the summary will name, so the list has to be cut.
    for (size_t i = 0; i < DelimitedTextTransfer::kWithoutFaxNamesShown + 2; ++i)
        records.push_back({{"Display Name", "No fax " + std::to_string(i)}});
    // A contact with neither name nor fax number. It comes last, so it falls among those only
    // counted and needs no name in the message.
    records.push_back({{"Primary Email", "only@mail"}});
    const std::wstring file = folder.Path(L"nofax.csv");
    ASSERT_TRUE(WriteBytes(file, Layout(ThunderbirdColumns(), records)));
    transfer->SetFields(DelimitedTextTransfer::DefaultFields(true));

    EXPECT_TRUE(transfer->ImportFile(file.c_str()));

    EXPECT_EQ(DumpEntries(book), (std::vector<BookEntry>{Entry("Has", "1")}));
    std::wstring names;
    // Builds "No fax 0, No fax 1" and so on up to the cap, in the order of the file.
    for (size_t i = 0; i < DelimitedTextTransfer::kWithoutFaxNamesShown; ++i)
        names += (i ? L", No fax " : L"No fax ") + std::to_wstring(i);
    // The 3 are the two named contacts beyond the cap and the one with only a mail address.
    names += L", " + Part(FormatText<TextId::ImportMoreNames>(3u));
    // Follows the constant, so the test holds when the cap changes. With a cap of 5 there would be
    // 8 contacts without a fax number, 5 named and 3 counted, and 9 contacts in all with "Has".
    const auto count = static_cast<uint32_t>(DelimitedTextTransfer::kWithoutFaxNamesShown + 3);
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().text,
              Made(count + 1, 1, 0) + L"\n\n" + Part(FormatText<TextId::ImportWithoutFax>(count, names.c_str())));
}

// Group columns put each entry into the groups they name, made when missing; the address
// book's own marks ("* myContacts") are no groups. Off, the same file makes no group.
TEST_F(HeaderImportTest, GroupColumnsPutEntriesIntoTheirGroups) {
    using pbtest::BookGroup;
    // The groups expected when the import of groups is on. "Kunden; Berlin" loses the space after
    // the semicolon, and Cid with no category is in no group. "Friends" named twice in one cell
    // puts Ann in once. In the last row she is in twice because her numbers 1 and 2 are two
    // entries, each of them a member.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<BookGroup> groups;  // sorted by name
    } cases[] = {
        {"categories separated by semicolons",
         Ansi(Wide(Layout(OutlookColumns(),
                          {{{"First Name", "Ann"}, {"Business Fax", "1"}, {"Categories", "Kunden; Berlin"}},
                           {{"First Name", "Bob"}, {"Business Fax", "2"}, {"Categories", "Kunden"}},
                           {{"First Name", "Cid"}, {"Business Fax", "3"}}}))),
         {{"Berlin", {"Ann"}}, {"Kunden", {"Ann", "Bob"}}}},
        {"group membership joined by \" ::: \", the address book's marks left out",
         "\xEF\xBB\xBF" +
             Layout(GoogleColumns(), {{{"Name", "Ann"},
                                       {"Phone 1 - Type", "Work Fax"},
                                       {"Phone 1 - Value", "1"},
                                       {"Group Membership", "Friends ::: * myContacts ::: Friends"}},
                                      {{"Name", "Bob"},
                                       {"Phone 1 - Type", "Home Fax"},
                                       {"Phone 1 - Value", "2 ::: 3"},
                                       {"Group Membership", "* starred ::: Club"}}}),
         {{"Club", {"Bob"}}, {"Friends", {"Ann"}}}},
        {"labels, and a contact of two fax numbers in the group twice",
         "Name,Work Fax,Home Fax,Labels\r\nAnn,1,2,Team\r\n",
         {{"Team", {"Ann", "Ann"}}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same bytes run twice, each time into a new book, so the setting is the only
        // difference between the two runs.
        for (bool groups : {true, false}) {
            SCOPED_TRACE(groups ? "groups on" : "groups off");
            const std::wstring book = FreshBook(++n);
            const std::wstring file = folder.Path(L"g" + std::to_wstring(n) + L".csv");
            ASSERT_TRUE(WriteBytes(file, c.bytes));
            transfer->SetFields(DelimitedTextTransfer::DefaultFields(true));
            // Holds also in the round after one that turned groups off, so each new book must come
            // with a transfer at its starting choices.
            EXPECT_TRUE(transfer->ImportGroups()) << "on unless turned off";
            transfer->SetImportGroups(groups);

            EXPECT_TRUE(transfer->ImportFile(file.c_str()));
            if (groups) {
                // A second import adds no entry, so no member either.
                catcher->Clear();
                // An entry joined again would show below as a repeated name among the members.
                EXPECT_TRUE(transfer->ImportFile(file.c_str()));
            }

            // Groups and their members are sorted before comparing, so the test does not depend on
            // the order in which the book stores them.
            std::vector<BookGroup> seen = pbtest::Dump(book).groups;
            std::sort(seen.begin(), seen.end(),
                      [](const BookGroup& a, const BookGroup& b) { return a.name < b.name; });
            for (BookGroup& group : seen) std::sort(group.members.begin(), group.members.end());
            // With the setting off there must be no group at all, not even an empty one.
            EXPECT_EQ(seen, groups ? c.groups : std::vector<BookGroup>{});
        }
    }
}

// The books of the older kinds (the ANSI code page, a smaller capacity) take the same files, and
// their groups.
TEST_F(HeaderImportTest, BooksOfTheOlderKindsTakeAHeaderFileAndItsGroups) {
    // One accented name and two kinds of fax column, with both contacts in the same category: 2
    // contacts, 2 entries and 1 group in the summary.
    const std::string bytes = Ansi(Wide(
        Layout(OutlookColumns(), {{{"First Name", "Ren\xC3\xA9"},
                                   {"Last Name", "Roy"},
                                   {"Business Fax", "1"},
                                   {"Categories", "Kunden"}},
                                  {{"First Name", "Bob"}, {"Home Fax", "2"}, {"Categories", "Kunden"}}})));
    int n = 0;
    // Each format runs the whole import, so the accented name has to survive being stored in that
    // kind of book too.
    for (const char* format : {"kpb", "pb"}) {
        SCOPED_TRACE(format);
        model->CloseBook();
        const std::wstring book = ShowBook((L"old" + std::to_wstring(++n)).c_str(), format, {});
        const std::wstring file = folder.Path(L"old" + std::to_wstring(n) + L".csv");
        ASSERT_TRUE(WriteBytes(file, bytes));
        transfer->SetFields(DelimitedTextTransfer::DefaultFields(true));
        catcher->Clear();

        EXPECT_TRUE(transfer->ImportFile(file.c_str()));

        ASSERT_EQ(catcher->Count(), 1u);
        EXPECT_EQ(catcher->Last().text, Made(2, 2, 1));
        EXPECT_EQ(DumpEntries(book),
                  (std::vector<BookEntry>{Entry("Bob", "2"), Entry("Ren\xC3\xA9 Roy", "1")}));
        const pbtest::BookDump dump = pbtest::Dump(book);
        // Must stop when there is no group, since front() of an empty vector is undefined.
        ASSERT_EQ(dump.groups.size(), 1u);
        std::vector<std::string> members = dump.groups.front().members;
        // Only the membership matters here, so the order is made fixed before comparing.
        std::sort(members.begin(), members.end());
        EXPECT_EQ(dump.groups.front().name, "Kunden");
        EXPECT_EQ(members, (std::vector<std::string>{"Bob", "Ren\xC3\xA9 Roy"}));
    }
}

// Bad input behind a good header line: refused whole with a message that says why, nothing
// written, memory bounded by the reader's caps.
TEST_F(HeaderImportTest, AFileThatCannotBeReadWholeIsRefusedAndNothingIsWritten) {
    // A good record stands before the bad part. An import that wrote while it read would leave Ann
    // in the book and fail the checks below.
    const std::string header = "Name,Fax\r\nAnn,1\r\n";
    std::string columns = "Name,Fax";
    // Makes 100,002 columns with the two real ones in front, so the line begins like a proper
    // header.
    for (int i = 0; i < 100000; ++i) columns += ",x";
    // The binary part gives its length of 8, because the zero byte would otherwise end the literal
    // after "Bob,". The open quote swallows the rest of the file, Cid's line included. The
    // messages with a limit take it from the reader's own constants, so they follow a change of
    // the caps.
    const struct {
        const char* what;
        std::string bytes;
        std::wstring message;
    } cases[] = {
        {"a binary part", header + std::string("Bob,\0\x01\x02\xFF", 8) + "\r\n",
         Text(TextId::ImportNotText)},
        {"a line of 1 MB", header + "Bob," + std::string(1 << 20, 'y') + "\r\n",
         Part(
             FormatText<TextId::ImportRecordTooLong>(static_cast<uint32_t>(CsvTextReader::kMaxRecordChars)))},
        {"a quote never closed", header + "\"Bob,2\r\nCid,3\r\n", Text(TextId::ImportOpenQuote)},
        {"100,000 columns in a record", header + "Bob" + std::string(100000, ',') + "\r\n",
         Part(FormatText<TextId::ImportTooManyColumns>(static_cast<uint32_t>(CsvTextReader::kMaxColumns)))},
        {"100,000 columns in the header line", columns + "\r\nAnn,1\r\n",
         Part(FormatText<TextId::ImportTooManyColumns>(static_cast<uint32_t>(CsvTextReader::kMaxColumns)))},
    };
    // One book serves all the cases: each must leave it empty, so none can disturb the next.
    const std::wstring book = FreshBook(1);
    transfer->SetFields(DelimitedTextTransfer::DefaultFields(true));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring file = folder.Path(L"bad" + std::to_wstring(++n) + L".csv");
        ASSERT_TRUE(WriteBytes(file, c.bytes));
        catcher->Clear();
        // Read again for each case, so a failure points to the file that caused it.
        const uint64_t writes = pbtest::BookWrites(book);

        EXPECT_FALSE(transfer->ImportFile(file.c_str()));

        EXPECT_EQ(pbtest::BookWrites(book), writes);
        EXPECT_TRUE(DumpEntries(book).empty());
        // Compares title and text of the whole list, so one refusal shows exactly one box and no
        // summary beside it.
        EXPECT_EQ(Shown(), std::vector<std::wstring>{Text(TextId::ImportTitle) + L": " + c.message});
    }
}

// Damaged copies of a good file: cut short, bytes changed, quotes, zeros and line breaks put in
// (and for a vCard, a card begun and a soft line break). Each is imported whole or refused whole
// with one of the reader's messages; none crashes.
TEST_F(HeaderImportTest, DamagedCopiesAreImportedOrRefusedWhole) {
    const std::string csv =
        "\xEF\xBB\xBF" +
        Layout(GoogleColumns(),
               {{{"Name", "\"Ann, A\""}, {"Phone 1 - Type", "Work Fax"}, {"Phone 1 - Value", "1 ::: 2"}},
                {{"Given Name", "B\xC3\xA9"}, {"Phone 2 - Type", "Home Fax"}, {"Phone 2 - Value", "3"}}});
    // The refusals are texts without the title, since they are compared with the text of the box
    // alone. rounds divided by kinds says how often each damage is tried: 120 / 6 = 20 for the CSV
    // file, 96 / 8 = 12 for the vCard file. kinds must not exceed the eight branches of the
    // switch, or the last one is used more often.
    const struct {
        const wchar_t* name;
        std::string good;
        std::vector<std::wstring> refusals;
        int rounds, kinds;
        size_t mostEntries;
    } sources[] = {
        {L"damaged.csv", csv,
         {Text(TextId::ImportNotText), Text(TextId::ImportOpenQuote),
          Part(FormatText<TextId::ImportRecordTooLong>(static_cast<uint32_t>(CsvTextReader::kMaxRecordChars))),
          Part(FormatText<TextId::ImportTooManyColumns>(static_cast<uint32_t>(CsvTextReader::kMaxColumns)))},
         120, 6, 3},
        {L"damaged.vcf", vcardtest::Fixtures()[0].bytes + vcardtest::Fixtures()[2].bytes,
         {Text(TextId::VCardNotText), Text(TextId::VCardUnterminated), Text(TextId::VCardNestedBegin),
          Text(TextId::VCardNoCards),
          Part(FormatText<TextId::VCardLineTooLong>(static_cast<uint32_t>(VCardReader::kMaxLineBytes))),
          Part(FormatText<TextId::VCardCardTooLarge>(static_cast<uint32_t>(VCardReader::kMaxProperties),
                                                       static_cast<uint32_t>(VCardReader::kMaxCardBytes)))},
         96, 8, 10},
    };
    // A fixed seed gives the same damage in every run, so a failing round can be repeated. Both
    // sources draw from this one generator: changing the rounds or the content of the first also
    // changes the damage done to the second.
    std::mt19937 random(4180);
    transfer->SetFields(DelimitedTextTransfer::DefaultFields(true));
    for (const auto& source : sources) {
        SCOPED_TRACE(Utf8(source.name));
        const std::wstring file = folder.Path(source.name);
        for (int round = 0; round < source.rounds; ++round) {
            std::string bytes = source.good;
            // Less than the size, so bytes[at] exists. It can be 0, in which case cutting there
            // leaves an empty file.
            const size_t at = random() % bytes.size();
            // The kinds take turns by round number; only the place and some of the content are
            // random.
            switch (round % source.kinds) {
                case 0:
                    bytes.resize(at);
                    break;
                case 1:
                    // Keeps the low 8 bits, so any byte value can come up, including the one
                    // already there. Such a round imports the undamaged file.
                    bytes[at] = static_cast<char>(random());
                    break;
                case 2:
                    bytes.insert(at, 1, '"');
                    break;
                case 3:
                    bytes.insert(at, 1, '\0');
                    break;
                case 4:
                    bytes.insert(at, "\r\n");
                    break;
                case 5:
                    // Puts a copy of the file's beginning into the middle, so a mark or header
                    // line can turn up again among the records. The length runs from 0 to what is
                    // left after the position, and the + 1 keeps the divisor from being zero.
                    bytes.insert(at, bytes.substr(0, random() % (bytes.size() - at + 1)));
                    break;
                case 6:
                    // This branch and the next are reached only by the vCard source, whose kinds
                    // are 8; the CSV source stops at branch 5.
                    bytes.insert(at, "\r\nBEGIN:VCARD\r\n");
                    break;
                default:
                    // The equals sign at the line's end is a quoted-printable soft break, and the
                    // space that follows makes the next line a folded one, so two ways of
                    // continuing a line meet.
                    bytes.insert(at, "=\r\n ");
                    break;
            }
            SCOPED_TRACE("round " + std::to_string(round));
            // Each round uses the same book name, so the book of the round before has to be closed
            // before the file is made again.
            model->CloseBook();
            const std::wstring book = ShowBook(L"damaged.kpb2", "kpb2", {});
            // Taken after the book is made, so making it does not count as a write of the import.
            const uint64_t writes = pbtest::BookWrites(book);
            ASSERT_TRUE(WriteBytes(file, bytes));
            catcher->Clear();
            transfer->SetFields(DelimitedTextTransfer::DefaultFields(true));

            // Either result is accepted, because damage may leave a file that still reads well.
            // What is checked is that a refusal is complete and explained.
            const bool imported = transfer->ImportFile(file.c_str());

            if (!imported) {
                EXPECT_EQ(pbtest::BookWrites(book), writes) << "a refused file writes nothing";
                ASSERT_EQ(catcher->Count(), 1u);
                const std::wstring shown = catcher->Last().text;
                // A refusal with any other message fails the test, and the message is printed.
                EXPECT_NE(std::find(source.refusals.begin(), source.refusals.end(), shown), source.refusals.end())
                    << Utf8(shown);
            }
            // Checked for both results. The damage may change or drop entries but must not
            // multiply them beyond this bound.
            EXPECT_LE(DumpEntries(book).size(), source.mostEntries);
        }
    }
}

TEST(ContactHeaderNames, VariantsOfANameFindTheSameRole) {
    using Role = ContactHeader::Role;
    // The program's own field labels are handed to each lookup, so they are known names beside the
    // fixed ones.
    const std::vector<std::wstring> labels = ContactHeader::ProgramLabels();
    // Case, hyphens, underscores, brackets and outer spaces make no difference, so " E MAIL " and
    // "email" meet. A bare "FAX" counts as the work fax. pair is the number that ties a label
    // column to its value column: "Phone 12 - Value" gives 12, and names outside such pairs give
    // 0. Pairs start at 1, so "Phone 0 - Value" is skipped, as are names without a role.
    const struct {
        const wchar_t* name;
        Role role;
        int pair;
    } cases[] = {
        {L"E-mail Address", Role::Email, 0},
        {L"email", Role::Email, 0},
        {L" E MAIL ", Role::Email, 0},
        {L"Primary Email", Role::PrimaryEmail, 0},
        {L"Business Fax", Role::WorkFax, 0},
        {L"Work Fax", Role::WorkFax, 0},
        {L"Fax (Work)", Role::WorkFax, 0},
        {L"Fax Number", Role::WorkFax, 0},
        {L"FAX", Role::WorkFax, 0},
        {L"Home Fax", Role::HomeFax, 0},
        {L"Other Fax", Role::OtherFax, 0},
        {L"Company", Role::Organization, 0},
        {L"Organisation", Role::Organization, 0},
        {L"organization_name", Role::Organization, 0},
        {L"Organization 1 - Name", Role::Organization, 0},
        {L"Phone 12 - Value", Role::PhoneValue, 12},
        {L"Phone 3 - Label", Role::PhoneLabel, 3},
        {L"E-mail 2 - Type", Role::EmailLabel, 2},
        {L"Given Name", Role::FirstName, 0},
        {L"Additional Name", Role::MiddleName, 0},
        {L"Family Name", Role::LastName, 0},
        {L"Display Name", Role::DisplayName, 0},
        {L"Job Title", Role::Skip, 0},
        {L"Phone 0 - Value", Role::Skip, 0},
        {L"Business Phone 2", Role::Skip, 0},
        {L"", Role::Skip, 0},
        {L"\u05de\u05e1\u05e4\u05e8 \u05e4\u05e7\u05e1", Role::WorkFax, 0},
        {L"\u05e9\u05dd \u05e4\u05e8\u05d8\u05d9", Role::FirstName, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        const ContactHeader::Column column = ContactHeader::RoleOf(c.name, labels);
        // Role and pair are checked apart, since a right role with a wrong number would join a
        // value to another column's label.
        EXPECT_EQ(column.role, c.role);
        EXPECT_EQ(column.pair, c.pair);
    }
}

TEST(ContactHeaderNames, AFirstLineIsAHeaderWhenItNamesTwoColumnsOneOfThemAName) {
    const std::vector<std::wstring> labels = ContactHeader::ProgramLabels();
    // "Name" beside two unknown columns is one known name too few. Two fax columns are enough in
    // number but hold no name. Two name columns pass even without a fax column, so being a header
    // does not promise that any entry can be made.
    const struct {
        std::vector<std::wstring> fields;
        bool header;
    } cases[] = {
        {{L"First Name", L"Business Fax"}, true}, {{L"Name", L"x", L"y"}, false},
        {{L"Business Fax", L"Home Fax"}, false},  {{L"Ann", L"030 111"}, false},
        {{L"Family Name", L"Given Name"}, true},
    };
    for (const auto& c : cases) {
        // A new object for each line, so the result of one case cannot carry over to the next.
        ContactHeader header;
        header.Recognise(c.fields, labels);
        EXPECT_EQ(header.IsHeader(), c.header) << Utf8(c.fields.front());
    }
}

}  // namespace
}  // namespace textio
