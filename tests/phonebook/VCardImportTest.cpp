// Import and export of vCard files through the real reader and writer on real books: the book
// dumped with kpbtool, the messages the user reads caught.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextIoFixture.h"
#include "UniqueHandle.h"
#include "VCardFixtures.h"
#include "VCardTransfer.h"

namespace textio {
namespace {

using pbtest::BookGroup;

// Gives the text as a std::wstring, so that parts can be joined with + and compared with the
// caught messages.
std::wstring Part(const CKString& text) { return text.GetString(); }

// The groups of the book by name, each one's members sorted.
std::vector<BookGroup> SortedGroups(const std::wstring& book) {
    std::vector<BookGroup> groups = pbtest::Dump(book).groups;
    std::sort(groups.begin(), groups.end(), [](const BookGroup& a, const BookGroup& b) { return a.name < b.name; });
    // Vectors compare in order, so members are sorted as well. Duplicates stay, since a contact
    // with two fax entries is a member twice.
    for (BookGroup& group : groups) std::sort(group.members.begin(), group.members.end());
    return groups;
}

// Gives each test numbered books and input files in its folder. The transfer that does the import
// belongs to the base class and is replaced with every book shown.
class VCardImportTest : public TextIoTest {
protected:
    // Closes the book on show and opens an empty one named after n; a test that makes several
    // passes a different n each time. ShowBook builds a new transfer, so options set on the old
    // one are lost: set them after this call, as the settings below are.
    std::wstring FreshBook(int n) {
        model->CloseBook();
        const std::wstring book = ShowBook((L"v" + std::to_wstring(n) + L".kpb2").c_str(), "kpb2", {});
        // The import dialog's choices: whatever they are, a vCard is read by its own fields.
        transfer->SetFields(DelimitedTextTransfer::DefaultFields(true));
        transfer->SetProgressDelay(60000);
        return book;
    }
    // Writes the bytes unchanged under a new name, f1.vcf, f2.vcf and so on, and returns the path.
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value.
    std::wstring File(const std::string& bytes, const wchar_t* extension = L".vcf") {
        const std::wstring path = folder.Path(L"f" + std::to_wstring(++m_files) + extension);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

private:
    // Starts at zero in each test, because gtest makes a new fixture object for every one.
    int m_files = 0;
};

TEST_F(VCardImportTest, EachVersionImportsIntoTheEntriesAndGroupsAUserExpects) {
    // Counts from 1, so n == 2 below picks the 3.0 file. That one starts with a byte-order mark,
    // which must not hide the first card when the name ends in .txt.
    int n = 0;
    for (const vcardtest::Fixture& fixture : vcardtest::Fixtures()) {
        SCOPED_TRACE(fixture.version);
        const std::wstring book = FreshBook(++n);
        // A file that begins with a card is one, whatever its name says.
        const std::wstring file = File(fixture.bytes, n == 2 ? L".txt" : L".vcf");
        catcher->Clear();

        EXPECT_TRUE(transfer->ImportFile(file.c_str()));

        std::vector<BookEntry> expected = fixture.entries;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(DumpEntries(book), expected);
        EXPECT_EQ(SortedGroups(book), fixture.groups);
        // An ASSERT, because Last() below needs a window to have been caught.
        ASSERT_EQ(catcher->Count(), 1u);
        EXPECT_EQ(catcher->Last().text, fixture.summary());
    }
}

TEST_F(VCardImportTest, ASecondImportAddsNothingAndSaysTheEntriesAreInTheBook) {
    // The 3.0 file: two contacts, three entries, two groups.
    const vcardtest::Fixture fixture = vcardtest::Fixtures()[1];
    const std::wstring book = FreshBook(1);
    const std::wstring file = File(fixture.bytes);
    EXPECT_TRUE(transfer->ImportFile(file.c_str()));
    // Taken after the first import, so that an equal count later shows the second one did not
    // write the book again.
    const uint64_t writes = pbtest::BookWrites(book);
    catcher->Clear();

    EXPECT_TRUE(transfer->ImportFile(file.c_str()));

    EXPECT_EQ(pbtest::BookWrites(book), writes) << "nothing to write";
    EXPECT_EQ(SortedGroups(book), fixture.groups) << "no member twice";
    const auto entries = static_cast<uint32_t>(fixture.entries.size());
    ASSERT_EQ(catcher->Count(), 1u);
    // The two contacts are read again but make no entry and no group. Then 3 of 3 entries are
    // reported as left out, 3 of 3 as duplicates, and the contact with two fax numbers is
    // mentioned as before.
    EXPECT_EQ(catcher->Last().text, Part(FormatText<TextId::ImportContactsSummary>(2u, 0u, 0u)) + L"\n\n" +
                                        Part(FormatText<TextId::ImportSummary>(entries, entries)) + L"\n\n" +
                                        Part(FormatText<TextId::ImportDuplicates>(entries, entries)) + L"\n\n" +
                                        Part(FormatText<TextId::ImportSeveralFaxNumbers>(1u, 2u)));
}

TEST_F(VCardImportTest, GroupsAreLeftOutWhenTheBoxIsOff) {
    const std::wstring book = FreshBook(1);
    // Has to follow FreshBook, which replaces the transfer. The group card must then leave neither
    // a group nor an entry, while its two members are still imported.
    transfer->SetImportGroups(false);
    EXPECT_TRUE(transfer->ImportFile(File(vcardtest::Fixtures()[2].bytes).c_str()));
    EXPECT_TRUE(pbtest::Dump(book).groups.empty());
    EXPECT_EQ(DumpEntries(book).size(), vcardtest::Fixtures()[2].entries.size());
}

// Bad input: refused with a message that says why, nothing written; a big picture and a file of
// more cards than the book holds are read through with bounded memory.
TEST_F(VCardImportTest, BadFilesAreRefusedWholeOrReadThrough) {
    // A good card put before the bad part of a file: no entry in the book afterwards shows that
    // the whole file was refused, not just the rest of it.
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nTEL;TYPE=fax:1\r\nEND:VCARD\r\n";
    // The picture's property is left open here. Each line added below ends in CR LF and a blank,
    // so the next one continues the same value until it passes 10 MB.
    std::string photo = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Pia\r\nPHOTO;ENCODING=b;TYPE=JPEG:";
    while (photo.size() < 10u * 1024 * 1024) photo += "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5\r\n ";
    // Ends the picture on its last continued line. The fax number comes after it, so Pia gets an
    // entry only if reading goes on behind the skipped value.
    photo += "AA==\r\nTEL;TYPE=fax:5\r\nEND:VCARD\r\n";
    std::string many;
    // Names and numbers all differ, so no card drops out as a duplicate and the book's capacity
    // alone sets the limit.
    for (int i = 0; i < 100000; ++i)
        many += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P " + std::to_string(i) + "\r\nTEL;TYPE=fax:" + std::to_string(i) +
                "\r\nEND:VCARD\r\n";
    std::string binary(4096, '\0');
    // A fixed pattern, the same on every run: the first bytes are 00, DD, BB (for i = 1, 7919 >> 3
    // is 989, low byte DD).
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 7919) >> 3);
    const auto refused = [](const std::wstring& message) { return std::vector<std::wstring>{message}; };
    // Opened just to read the capacity that the table below needs; the loop makes its own books
    // from 1 on.
    FreshBook(0);
    // The last case needs this to be below 100,000, because the cards left over are worked out by
    // unsigned subtraction.
    const auto capacity = static_cast<uint32_t>(model->DB().Capacity());
    const struct {
        const char* what;
        std::string bytes;
        bool imported;
        std::vector<std::wstring> messages;  // refused: the one box; else the summary's start
        size_t entries;
    } cases[] = {
        {"a card never ended", card + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob\r\n", false,
         refused(Text(TextId::VCardUnterminated)), 0},
        {"a card begun inside a card", card + "BEGIN:VCARD\r\nBEGIN:VCARD\r\nFN:Bob\r\nEND:VCARD\r\nEND:VCARD\r\n",
         false, refused(Text(TextId::VCardNestedBegin)), 0},
        {"a line of 1 MB", card + "BEGIN:VCARD\r\nFN:Bob\r\nNOTE:" + std::string(1 << 20, 'n') + "\r\nEND:VCARD\r\n",
         false, refused(Part(FormatText<TextId::VCardLineTooLong>(static_cast<uint32_t>(VCardReader::kMaxLineBytes)))),
         0},
        {"a binary file named .vcf", binary, false, refused(Text(TextId::VCardNotText)), 0},
        {"a file of no card named .vcf", "Name,Fax\r\nAnn,1\r\n", false, refused(Text(TextId::VCardNoCards)), 0},
        {"a picture of 10 MB is skipped", card + photo, true,
         {Part(FormatText<TextId::ImportContactsSummary>(2u, 2u, 0u))}, 2},
        {"100,000 cards fill the book", many, true,
         {Part(FormatText<TextId::ImportContactsSummary>(100000u, capacity, 0u)),
          Part(FormatText<TextId::ImportSummary>(100000u - capacity, 100000u)),
          Part(FormatText<TextId::ImportFullSeveral>(100000u - capacity, capacity))},
         capacity},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring book = FreshBook(++n);
        const std::wstring file = File(c.bytes);
        // Read after the empty book is made, so that its creation does not count.
        const uint64_t writes = pbtest::BookWrites(book);
        catcher->Clear();

        EXPECT_EQ(transfer->ImportFile(file.c_str()), c.imported);

        EXPECT_EQ(DumpEntries(book).size(), c.entries);
        ASSERT_EQ(catcher->Count(), 1u);
        if (c.imported) {
            std::wstring start;
            // Joined with blank lines as in the message and compared with the whole text, so a
            // part too many fails as well.
            for (const std::wstring& part : c.messages) start += (start.empty() ? L"" : L"\n\n") + part;
            EXPECT_EQ(catcher->Last().text, start);
        } else {
            EXPECT_EQ(pbtest::BookWrites(book), writes) << "a refused file writes nothing";
            // Shown() puts the caption first, so this checks the box's title along with the
            // reason.
            EXPECT_EQ(Shown(), std::vector<std::wstring>{Text(TextId::ImportTitle) + L": " + c.messages.front()});
        }
    }
}

// What the import dialog shows before it writes: the cards, the entries to be made, the first
// contact as it will be stored.
TEST_F(VCardImportTest, APreviewCountsTheCardsAndEntriesWithoutWriting) {
    const std::wstring book = FreshBook(1);
    const uint64_t writes = pbtest::BookWrites(book);
    // Inspect gets the path alone and no book, so its entry count comes from the file: Ida and
    // Omar with one fax number each, the card without one adding none.
    const VCardTransfer::Preview preview = VCardTransfer::Inspect(File(vcardtest::Fixtures()[2].bytes).c_str());
    EXPECT_TRUE(preview.read);
    EXPECT_TRUE(preview.problem.IsEmpty());
    EXPECT_EQ(preview.cards, 4u) << "the group card is a card";
    EXPECT_EQ(preview.entries, 2u);
    EXPECT_TRUE(preview.groups);
    ASSERT_TRUE(preview.haveFirst);
    // The group card stands first in the file, but the first contact is the first card of a
    // person.
    EXPECT_EQ(preview.first.name, L"Ida Park");
    EXPECT_EQ(preview.first.faxes, std::vector<std::wstring>{L"+15555550110"});
    EXPECT_EQ(preview.first.organization, L"Example, Corp.");
    EXPECT_EQ(preview.first.phone, L"+1-555-555-0111");
    EXPECT_EQ(pbtest::BookWrites(book), writes);

    // A card without its END makes the preview fail with the same reason the import gives.
    const VCardTransfer::Preview bad = VCardTransfer::Inspect(File("BEGIN:VCARD\r\nFN:A\r\n").c_str());
    EXPECT_FALSE(bad.read);
    EXPECT_EQ(bad.problem, Text(TextId::VCardUnterminated));
    // The 2.1 file has no group card; its CATEGORIES are enough to report groups. The card in the
    // next check has neither.
    EXPECT_TRUE(transfer->InspectFile(File(vcardtest::Fixtures()[0].bytes).c_str()).groups);
    EXPECT_FALSE(transfer->InspectFile(File("BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n").c_str()).groups);
    const DelimitedTextTransfer::FileLayout layout = transfer->InspectFile(File(vcardtest::Fixtures()[2].bytes).c_str());
    EXPECT_TRUE(layout.vcard);
    EXPECT_FALSE(layout.header) << "no columns to map";
    EXPECT_TRUE(layout.hasContact);
    EXPECT_EQ(layout.first.name, L"Ida Park");
}

// A ".vcf" target is written as vCard 3.0 whatever the fields and delimiters say, and reads back
// into an empty book as the same book.
TEST_F(VCardImportTest, ExportToVcfImportsBackAsTheSameBook) {
    // Holds what the format must escape: a comma and a semicolon in the organization, a comma in
    // the group's name. The literal is split before "denscheid" because d is a hex digit and would
    // be read as part of \xBC.
    const std::string listing =
        SmallListing() +
        pbtest::EntryLine("J\xC3\xBCrgen M\xC3\xBC" "ller-L\xC3\xBC" "denscheid", "0049 89 2222", "M\xC3\xBCller, S\xC3\xB6hne; Co",
                          "999", "", "jm@example.de") +
        "G\tWork, Berlin\tJ\xC3\xBCrgen M\xC3\xBCller-L\xC3\xBC" "denscheid\t0049 89 2222\tbernd Maier\t+49 89 2222\n";
    // ShowBook takes entries but no groups, so the book is made from the listing and the transfer
    // rebuilt by hand.
    const std::wstring from = Book(L"from.kpb2", "kpb2", listing);
    Show(from);
    transfer = std::make_unique<DelimitedTextTransfer>(*model, host.Window());
    transfer->SetFields({{Text(TextId::FieldName), false}});  // no field checked: refused for a .csv
    transfer->SetFieldDelimiter(L"\"");
    const std::wstring target = folder.Path(L"book.vcf");
    catcher->Clear();
    ASSERT_TRUE(transfer->ExportFile(target.c_str()));
    EXPECT_TRUE(catcher->Windows().empty());
    const std::string bytes = ReadBytes(target);
    // rfind from position 0 can match only at the start, so this tests how the file begins.
    EXPECT_EQ(bytes.rfind("BEGIN:VCARD\r\nVERSION:3.0\r\n", 0), 0u);
    // Without the backslash the comma would split the name into two categories.
    EXPECT_NE(bytes.find("CATEGORIES:Work\\, Berlin\r\n"), std::string::npos);
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        // The limit is 75 bytes without the line break. For BEGIN:VCARD, end - start is 11 and the
        // next line starts at 13.
        EXPECT_LE(end - start, 75u);
        start = end + 2;
    }

    // The new transfer has none of the odd fields and delimiter set for the export.
    const std::wstring to = FreshBook(2);
    EXPECT_TRUE(transfer->ImportFile(target.c_str()));
    std::vector<BookEntry> expected = pbtest::Dump(from).entries, back = pbtest::Dump(to).entries;
    std::sort(expected.begin(), expected.end());
    std::sort(back.begin(), back.end());
    EXPECT_EQ(back, expected);
    EXPECT_EQ(SortedGroups(to), SortedGroups(from));
}

// A write that fails leaves the target as it was and says so.
TEST_F(VCardImportTest, AnExportThatCannotBeWrittenIsReportedAndLeavesNothing) {
    ShowBook(L"small.kpb2", "kpb2", {{"Ann", "1", "", "", "", ""}});
    const std::wstring target = folder.Path(L"taken.vcf");
    // A directory holds the target's name, so no file can be put there.
    ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
    catcher->Clear();
    EXPECT_FALSE(transfer->ExportFile(target.c_str()));
    EXPECT_EQ(Shown(), std::vector<std::wstring>{Text(TextId::ExportTitle) + L": " + Text(TextId::FileOpenFailedMessage)});
    WIN32_FIND_DATAW found;
    // A search that finds nothing gives an invalid handle, which tests as false.
    UniqueFindHandle left(FindFirstFileW(folder.Path(L"*.tmp").c_str(), &found));
    EXPECT_FALSE(left) << "no temporary file is left";

    // A file the user lets it replace, which another program holds open: it stays as it was.
    const std::wstring held = folder.Path(L"held.vcf");
    ASSERT_TRUE(WriteBytes(held, "BEGIN:VCARD\r\nFN:Old\r\nEND:VCARD\r\n"));
    // Shares reading and writing but not deletion, so while the handle is open Windows refuses to
    // delete the file or replace it by a rename.
    UniqueFile holder(CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);
    catcher->Clear();
    // Queued beforehand, because the question whether to replace the file comes up inside
    // ExportFile.
    catcher->QueueAnswer(IDYES);
    EXPECT_FALSE(transfer->ExportFile(held.c_str()));
    holder.reset();
    ASSERT_EQ(catcher->Count(), 2u) << "the question, then the failure";
    EXPECT_EQ(catcher->Last().text, Text(TextId::FileOpenFailedMessage));
    EXPECT_EQ(ReadBytes(held), "BEGIN:VCARD\r\nFN:Old\r\nEND:VCARD\r\n");
    UniqueFindHandle stillLeft(FindFirstFileW(folder.Path(L"*.tmp").c_str(), &found));
    EXPECT_FALSE(stillLeft) << "no temporary file is left";
}

}  // namespace
}  // namespace textio
