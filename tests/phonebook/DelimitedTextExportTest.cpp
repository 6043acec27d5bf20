// Export of delimited text, and round trips export -> import of awkward values through real books.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextIoFixture.h"
#include "UniqueHandle.h"

namespace textio {
namespace {

// Drives DelimitedTextTransfer against real book files and checks the bytes it writes, the message
// boxes the catcher recorded and, in the round trips, the entries read back. Most tests show a
// book, build a transfer on the shared model, set its choices and then export. Expected messages
// are put together from the text library, so they do not depend on its language. Answers to a
// question must be queued before the export that asks it.
constexpr UINT N = TextId::FieldName;
constexpr UINT F = TextId::FieldFaxNumber;

class DelimitedTextExportTest : public TextIoTest {
protected:
    // Exports with the dialog's starting choices for export.
    bool Export(const std::wstring& path) {
        // Replaces any field choice made before, so a test that wants its own fields calls
        // ExportFile itself.
        transfer->SetFields(DelimitedTextTransfer::DefaultFields(false));
        return transfer->ExportFile(path.c_str());
    }
    // Shown() gives each box as title, ": " and text; this is the title part.
    std::wstring Caption() const { return Text(TextId::ExportTitle); }
};

// The listing takes name, fax, organization, mailbox, phone, email, and has Smith before Müller.
// The export below has another row order and puts the mailbox "7" last, so neither order can be
// right by accident.
const std::string kTwoEntriesAndAGroup =
    pbtest::EntryLine("Smith, John", "123", "Acme \"Best\"", "7", "030 1", "j@example.com") +
    pbtest::EntryLine("M\xC3\xBCller", "456") + "G\tFriends\tM\xC3\xBCller\t456\n";

// Müller has only a name and a fax number, yet the row keeps all six columns: the four empty ones
// still get their commas.
const std::string kTwoEntriesExported =
    "M\xC3\xBCller,456,,,,\r\n\"Smith, John\",123,\"Acme \"\"Best\"\"\",030 1,j@example.com,7\r\n";

TEST_F(DelimitedTextExportTest, WritesEveryEntryRowInListOrderAndNoGroup) {
    Show(Book(L"b.kpb2", "kpb2", kTwoEntriesAndAGroup));
    transfer = std::make_unique<DelimitedTextTransfer>(*model, host.Window());
    // Two entries and one group are in the list, so the two rows expected below show that the
    // group was passed over and not just absent.
    ASSERT_EQ(mainList.ItemCount(), 3);
    const std::wstring file = folder.Path(L"out.csv");
    EXPECT_TRUE(Export(file));
    // UTF-8 without a byte-order mark: "Müller" is 4D C3 BC 6C 6C 65 72.
    EXPECT_EQ(ReadBytes(file), kTwoEntriesExported);
    EXPECT_TRUE(catcher->Windows().empty());
}

TEST_F(DelimitedTextExportTest, APathWithoutCsvOrTxtGetsCsv) {
    Show(Book(L"b.kpb2", "kpb2", kTwoEntriesAndAGroup));
    transfer = std::make_unique<DelimitedTextTransfer>(*model, host.Window());
    // "book" becomes book.csv and "second." becomes second.csv without a double dot. "third.TXT"
    // stays as it is, so the check of the ending ignores case.
    EXPECT_TRUE(Export(folder.Path(L"book")));
    EXPECT_TRUE(Export(folder.Path(L"second.")));
    EXPECT_TRUE(Export(folder.Path(L"third.TXT")));
    EXPECT_EQ(ReadBytes(folder.Path(L"book.csv")), kTwoEntriesExported);
    EXPECT_EQ(ReadBytes(folder.Path(L"second.csv")), kTwoEntriesExported);
    EXPECT_EQ(ReadBytes(folder.Path(L"third.TXT")), kTwoEntriesExported);
    EXPECT_EQ(GetFileAttributesW(folder.Path(L"third.TXT.csv").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DelimitedTextExportTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    Show(Book(L"b.kpb2", "kpb2", kTwoEntriesAndAGroup));
    transfer = std::make_unique<DelimitedTextTransfer>(*model, host.Window());
    const std::wstring file = folder.Path(L"old.csv");
    ASSERT_TRUE(WriteBytes(file, "old"));
    const std::wstring question =
        Text(TextId::FileNameLabel) + L" " + file + L"\n" + Text(TextId::ReplaceFileQuestion);

    // The box opens inside ExportFile, so the answer has to be waiting. Answering No makes the
    // export return false with the old bytes kept and no second message.
    catcher->QueueAnswer(IDNO);
    EXPECT_FALSE(Export(file));
    EXPECT_EQ(ReadBytes(file), "old");
    ASSERT_EQ(Shown(), std::vector<std::wstring>{Caption() + L": " + question});
    // Only the button and icon bits are compared; other style bits may change without breaking the
    // test.
    EXPECT_EQ(catcher->Last().boxStyle & (MB_TYPEMASK | MB_ICONMASK),
              static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(catcher->Last().owner, host.Window());

    // Forgets the first question, so the count of 1 at the end belongs to the second export alone.
    catcher->Clear();
    catcher->QueueAnswer(IDYES);
    EXPECT_TRUE(Export(file));
    EXPECT_EQ(ReadBytes(file), kTwoEntriesExported);
    EXPECT_EQ(catcher->Count(), 1u);
}

TEST_F(DelimitedTextExportTest, AReadOnlyFileIsNotTouched) {
    Show(Book(L"b.kpb2", "kpb2", kTwoEntriesAndAGroup));
    transfer = std::make_unique<DelimitedTextTransfer>(*model, host.Window());
    const std::wstring file = folder.Path(L"locked.csv");
    ASSERT_TRUE(WriteBytes(file, "old"));
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(Export(file));
    EXPECT_EQ(ReadBytes(file), "old");
    // The whole list is compared: the read-only message is the only box, so the user is not asked
    // about replacing a file that cannot be replaced.
    EXPECT_EQ(Shown(), std::vector<std::wstring>{Caption() + L": " + Text(TextId::FileNameLabel) + L" " +
                                                 file + L"\n" + Text(TextId::FileReadOnly)});
    EXPECT_EQ(catcher->Last().boxStyle & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(DelimitedTextExportTest, AFileThatCannotBeCreatedIsReported) {
    Show(Book(L"b.kpb2", "kpb2", kTwoEntriesAndAGroup));
    transfer = std::make_unique<DelimitedTextTransfer>(*model, host.Window());
    // The parent folders do not exist and the export does not make them, so opening the file
    // fails. The icon is a warning here, where a read-only file gets an error.
    EXPECT_FALSE(Export(folder.Path(L"no\\such\\folder\\out.csv")));
    EXPECT_EQ(Shown(), std::vector<std::wstring>{Caption() + L": " + Text(TextId::FileOpenFailedMessage)});
    EXPECT_EQ(catcher->Last().boxStyle & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
}

// The test runner links this name to /dev/full before the tests run: every write to it fails
// with "disk full". (Wine cannot delete such a link, so what the writer leaves is not checked.)
TEST_F(DelimitedTextExportTest, AFailedWriteIsReported) {
    const std::wstring full = TestProgramDirectory() + L"textio-disk-full.csv";
    {
        // OPEN_EXISTING keeps the probe from creating an ordinary file when the link is absent,
        // which would let the export succeed. The handle shares nothing, so the inner block must
        // close it before the export opens the same name.
        UniqueFile probe(CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!probe) GTEST_SKIP() << "no link to /dev/full: run the test through ctest";
    }
    Show(Book(L"b.kpb2", "kpb2", kTwoEntriesAndAGroup));
    transfer = std::make_unique<DelimitedTextTransfer>(*model, host.Window());
    EXPECT_FALSE(Export(full));
    EXPECT_EQ(Shown(), std::vector<std::wstring>{Caption() + L": " + Text(TextId::FileOpenFailedMessage)});
}

TEST_F(DelimitedTextExportTest, AnsiExportSaysWhenCharactersWereReplaced) {
    Show(Book(L"b.kpb2", "kpb2",
              pbtest::EntryLine("Zo\xC3\xAB", "1") + pbtest::EntryLine("\xCE\xA9mega", "2") +
                  pbtest::EntryLine("Plain", "3")));
    transfer = std::make_unique<DelimitedTextTransfer>(*model, host.Window());
    transfer->SetUseUtf8(false);
    // Two columns are enough here: the names carry the characters under test.
    transfer->SetFields(Checked({N, F}));
    const std::wstring file = folder.Path(L"ansi.csv");
    EXPECT_TRUE(transfer->ExportFile(file.c_str()));
    // Sorted by name; the code page has "ë" but no "Ω".
    EXPECT_EQ(ReadBytes(file), Ansi(L"Plain,3\r\nZo\u00eb,1\r\n\u03a9mega,2\r\n"));
    // Replaced characters do not fail the export, they only add this message. The 1 stands for the
    // "Ω"; the "ë" fits the code page and is not counted.
    EXPECT_EQ(Shown(), std::vector<std::wstring>{
                           Caption() + L": " + FormatText<TextId::ExportCharactersReplaced>(1u).GetString()});
}

TEST_F(DelimitedTextExportTest, NoFieldChosenWritesNothing) {
    Show(Book(L"b.kpb2", "kpb2", kTwoEntriesAndAGroup));
    transfer = std::make_unique<DelimitedTextTransfer>(*model, host.Window());
    std::vector<DelimitedTextTransfer::FieldItem> none = DelimitedTextTransfer::DefaultFields(false);
    // The items stay in the list and are only unchecked, so this is a choice of nothing and not an
    // empty list.
    for (auto& item : none) item.checked = false;
    transfer->SetFields(none);
    const std::wstring file = folder.Path(L"none.csv");
    EXPECT_FALSE(transfer->ExportFile(file.c_str()));
    EXPECT_EQ(Shown(), std::vector<std::wstring>{Caption() + L": " + Text(TextId::NoFieldChosen)});
    // The refusal comes before the file is created, so not even an empty one is left.
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DelimitedTextExportTest, QuotesOnlyValuesThatWouldNotReadBack) {
    Show(Book(L"b.kpb2", "kpb2", ""));
    DelimitedTextTransfer& t = *transfer;
    // With ";" and "<R>" as delimiters a comma is ordinary text and stays bare. CR and LF are
    // quoted even though neither is a delimiter here. An inner quote is doubled and the value
    // wrapped, so 5" disk becomes "5"" disk", while an empty value gets no quotes.
    t.SetFieldDelimiter(L";");
    t.SetRecordDelimiter(L"<R>");
    EXPECT_STREQ(t.QuoteValue(L"plain, with comma"), L"plain, with comma");
    EXPECT_STREQ(t.QuoteValue(L"a;b"), L"\"a;b\"");
    EXPECT_STREQ(t.QuoteValue(L"a<R>b"), L"\"a<R>b\"");
    EXPECT_STREQ(t.QuoteValue(L"5\" disk"), L"\"5\"\" disk\"");
    EXPECT_STREQ(t.QuoteValue(L"one\rtwo"), L"\"one\rtwo\"");
    EXPECT_STREQ(t.QuoteValue(L"one\ntwo"), L"\"one\ntwo\"");
    EXPECT_STREQ(t.QuoteValue(L""), L"");
}

// Entries whose values hold every character that needs care in a delimited file.
std::string AwkwardListing() {
    // Line feed and tab are spelt as backslash escapes because the listing itself uses tabs
    // between fields and a line feed at each line's end. Form feed and carriage return stand in it
    // raw.
    return pbtest::EntryLine("Smith, \"JJ\"", "+1 (555) 0100", "Line 1\\nLine 2", "7", "030 12",
                             "jj@example.com") +
           pbtest::EntryLine("Zo\xC3\xAB \xC3\x9Cnal", "200", "Tab\\there", "", "", "a;b@example.com") +
           pbtest::EntryLine("\"Quoted\" Name", "300", "Form\ffeed", "", "+49 (30) 1") +
           pbtest::EntryLine("Semi;colon", "400", "Comma, Inc.|pipe", "999") +
           pbtest::EntryLine("Carriage", "500", "One\rTwo") + pbtest::EntryLine("Plain", "600") +
           "G\tFriends\tPlain\t600\n";
}

TEST_F(DelimitedTextExportTest, AHeaderLineOfTheCheckedLabelsOnlyWhenAskedFor) {
    Show(Book(L"b.kpb2", "kpb2", kTwoEntriesAndAGroup));
    transfer = std::make_unique<DelimitedTextTransfer>(*model, host.Window());
    EXPECT_FALSE(transfer->WriteHeader());
    transfer->SetWriteHeader(true);
    transfer->SetFieldDelimiter(L";");
    // The order of this list is the order of the columns: fax first, then name, with the unchecked
    // organization left out of header and rows alike. "Smith, John" needs no quotes since the
    // delimiter is ";".
    transfer->SetFields({{Text(TextId::FieldFaxNumber), true},
                         {Text(TextId::FieldOrganization), false},
                         {Text(TextId::FieldName), true}});
    const std::wstring file = folder.Path(L"header.csv");
    EXPECT_TRUE(transfer->ExportFile(file.c_str()));
    EXPECT_EQ(ReadBytes(file), Utf8(Text(TextId::FieldFaxNumber) + L";" + Text(TextId::FieldName)) +
                                   "\r\n456;M\xC3\xBCller\r\n123;Smith, John\r\n");
}

struct RoundTrip {
    const wchar_t* recordDelimiter;
    const wchar_t* fieldDelimiter;
    bool utf8;
    bool header = false;  // a first line of labels, which import reads by name
};

// The entries as import gives them back: every field one line, each control character a space.
std::vector<BookEntry> OneLine(std::vector<BookEntry> entries) {
    // The bytes are compared as unsigned: with a signed char, UTF-8 bytes such as 0xC3 would be
    // negative, count as below 0x20 and turn into spaces.
    for (BookEntry& e : entries)
        for (std::string* field : {&e.name, &e.fax, &e.organization, &e.mailbox, &e.phone, &e.email})
            for (char& c : *field)
                if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return entries;
}

TEST_F(DelimitedTextExportTest, RoundTripsGiveTheSameEntriesBackEachFieldOneLine) {
    const std::wstring source = Book(L"source.kpb2", "kpb2", AwkwardListing());
    const std::vector<BookEntry> original = OneLine(DumpEntries(source));
    // Six entries; the group line of the listing is not one of them. This also keeps the trips
    // from passing by comparing two empty lists.
    ASSERT_EQ(original.size(), 6u);
    // Several rows use a delimiter that also occurs inside the values, such as the form feed. With
    // "," for both delimiters only the number of fields can tell where a record ends. Rows that
    // give a fourth value write a header.
    const RoundTrip trips[] = {
        {L"\r\n", L",", true},      {L"\r", L"\t", true},        {L"\f", L";", true},
        {L",", L",", true},         {L"<EOR>", L"#", true},      {L"\r\n", L",", false},
        {L"\r", L"\t", false},      {L"\r\n", L",", true, true}, {L"\r\n", L";", false, true},
        {L"\n", L"\t", true, true},
    };
    int n = 0;
    for (const RoundTrip& trip : trips) {
        // The trace counts from 0 but the file names from 1: "trip 0" writes trip1.txt and
        // target1.kpb2.
        SCOPED_TRACE(testing::Message() << "trip " << n << (trip.utf8 ? " UTF-8" : " ANSI"));
        ++n;
        model->CloseBook();
        Show(source);
        transfer = std::make_unique<DelimitedTextTransfer>(*model, host.Window());
        transfer->SetRecordDelimiter(trip.recordDelimiter);
        transfer->SetFieldDelimiter(trip.fieldDelimiter);
        transfer->SetUseUtf8(trip.utf8);
        transfer->SetFields(DelimitedTextTransfer::DefaultFields(false));
        transfer->SetWriteHeader(trip.header);
        const std::wstring file = folder.Path(L"trip" + std::to_wstring(n) + L".txt");
        ASSERT_TRUE(transfer->ExportFile(file.c_str()));

        model->CloseBook();
        // Each trip gets its own empty target, so entries from an earlier trip can neither hide a
        // loss nor count as duplicates.
        const std::wstring target = Book((L"target" + std::to_wstring(n) + L".kpb2").c_str(), "kpb2", "");
        Show(target);
        // A new transfer, so nothing chosen for the export reaches the import unless it is set
        // again here.
        transfer = std::make_unique<DelimitedTextTransfer>(*model, host.Window());
        transfer->SetRecordDelimiter(trip.recordDelimiter);
        transfer->SetFieldDelimiter(trip.fieldDelimiter);
        transfer->SetUseUtf8(trip.utf8);
        // A file with its header needs no choices: the import starts from the dialog's.
        if (trip.header) {
            // Overrides the matching choices made just above. The ANSI trip with ";" is thus read
            // with UTF-8 chosen, and the import must find encoding and delimiters in the file
            // itself.
            transfer->SetRecordDelimiter(DelimitedTextTransfer::kDefaultRecordDelimiter);
            transfer->SetFieldDelimiter(DelimitedTextTransfer::kDefaultFieldDelimiter);
            transfer->SetUseUtf8(true);
            transfer->SetFields(DelimitedTextTransfer::DefaultFields(true));
        } else {
            // Without a header nothing in the file names its columns, so the import must be given
            // the same field order as the export.
            transfer->SetFields(DelimitedTextTransfer::DefaultFields(false));
        }
        ASSERT_TRUE(transfer->ImportFile(file.c_str()));
        EXPECT_EQ(DumpEntries(target), original) << ReadBytes(file);
        // A file read by its header line ends with the summary of what it made.
        const auto made = static_cast<uint32_t>(original.size());
        // Both numbers are 6 and no group is made, as the export left the group out. An import
        // without a header finishes without any box.
        if (trip.header)
            EXPECT_EQ(Shown(), std::vector<std::wstring>{
                                   Text(TextId::ImportTitle) + L": " +
                                   FormatText<TextId::ImportContactsSummary>(made, made, 0u).GetString()});
        else
            EXPECT_TRUE(catcher->Windows().empty()) << Utf8(Shown().front());
        catcher->Clear();
    }
}

}  // namespace
}  // namespace textio
