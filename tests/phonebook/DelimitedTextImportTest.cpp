// Import of delimited text: small files given as bytes, read into real books through the real
// engine, checked by dumping the book with kpbtool and by the summary the user reads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TextIoFixture.h"
#include "resources/resource.h"

namespace textio {
namespace {

// Runs a table of small inputs through one import loop, then covers in separate tests what a table
// row cannot show: refused encodings, a file that does not open, a cancel from another thread,
// refused choices, single records and bare decoding. The fixture tests share a pattern: show a
// book, configure the transfer object, import or parse, then compare the result with what the
// catcher saw and, for files that open, with the book's dump. The transfer object keeps its
// settings between calls, so the loop sets them anew for each row. The catcher has to be cleared
// before an import whose windows are to be counted. The codec test needs no book and calls static
// functions directly.
constexpr UINT N = TextId::FieldName;
constexpr UINT Fi = TextId::FieldFirstName;
constexpr UINT La = TextId::FieldLastName;
constexpr UINT F = TextId::FieldFaxNumber;
constexpr UINT O = TextId::FieldOrganization;
constexpr UINT P = TextId::FieldPhoneNumber;
constexpr UINT E = TextId::FieldEmailAddress;
constexpr UINT M = TextId::FieldMailbox;

// The summary's parts, as the user reads them.
std::wstring Summary(uint32_t missing, uint32_t records) {
    // Expected texts are formatted from their text ids, not spelled out, so the rows pin the
    // numbers and the choice of text but not the wording.
    return FormatText<TextId::ImportSummary>(missing, records).GetString();
}
std::wstring Invalid(uint32_t invalid, uint32_t missing) {
    // Each further part begins with a blank line of its own, so a row builds its summary by plain
    // concatenation. The order counts: the invalid part comes before the duplicates part.
    return L"\n\n" + std::wstring(FormatText<TextId::ImportInvalid>(invalid, missing).GetString());
}
std::wstring InvalidBesideDuplicates(uint32_t invalid, uint32_t missing) {
    // Takes the place of Invalid when a Duplicates part follows. One bad record and two duplicates
    // among three missing give InvalidBesideDuplicates(1, 3) + Duplicates(2, 3).
    return L"\n\n" +
           std::wstring(FormatText<TextId::ImportInvalidBesideDuplicates>(invalid, missing).GetString());
}
std::wstring Duplicates(uint32_t duplicates, uint32_t missing) {
    return L"\n\n" + std::wstring(FormatText<TextId::ImportDuplicates>(duplicates, missing).GetString());
}
std::wstring FullOnce(uint32_t capacity) {
    // For exactly one record left over, so the text takes the capacity but no count; from two
    // upwards FullSeveral names both.
    return L"\n\n" + std::wstring(FormatText<TextId::PhoneBookFullMessage>(capacity).GetString());
}
std::wstring FullSeveral(uint32_t full, uint32_t capacity) {
    return L"\n\n" + std::wstring(FormatText<TextId::ImportFullSeveral>(full, capacity).GetString());
}

// Rows fill this aggregate by position, so the order of the members is part of the table. A row
// that changes a late member must spell out those before it: choosing the ANSI code page means
// giving fields and both delimiters first.
struct ImportCase {
    const char* what;
    // A plain literal ends at its first zero byte when it becomes a string, so UTF-16 input has to
    // come from a helper that returns a whole std::string.
    std::string bytes;
    // Includes the entries of start that are still there, not just the new ones. The order is
    // free, as the loop sorts a copy.
    std::vector<BookEntry> expected;  // the book's entries afterwards
    std::wstring summary;             // empty: no summary is shown
    std::vector<UINT> fields = {N, F};
    const wchar_t* recordDelimiter = L"\r\n";
    const wchar_t* fieldDelimiter = L",";
    bool utf8 = true;
    const char* format = "kpb2";
    std::vector<BookEntry> start = {};
};

// The argument order is not the column order of the files: mailbox comes before phone. In the
// first row "030 1" is the fourth column but the fifth argument. Text is given as UTF-8 bytes.
BookEntry Entry(const std::string& name, const std::string& fax, const std::string& organization = "",
                const std::string& mailbox = "", const std::string& phone = "",
                const std::string& email = "") {
    return {name, fax, organization, mailbox, phone, email};
}

// Names and numbers both differ from entry to entry, so none is a duplicate of another:
// Numbered(998) runs from "Entry 0" with 1000 to "Entry 997" with 1997.
std::vector<BookEntry> Numbered(int count) {
    std::vector<BookEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(Entry("Entry " + std::to_string(i), std::to_string(1000 + i)));
    return entries;
}

// The first list is taken by value, so the additions go into a copy and the caller's list stays as
// it was.
std::vector<BookEntry> Plus(std::vector<BookEntry> entries, const std::vector<BookEntry>& more) {
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

std::vector<ImportCase> Cases() {
    // The longest name accepted: the row with one more character, 32 in all, expects a refusal.
    const std::string name31(31, 'n');
    // 46 digits are the most a fax number may have. The row adds a "1" to make 47, which is
    // refused.
    const std::string fax46(46, '5');
    // Shows that length is measured after dashes are dropped: "1-", 45 fives and "-" are 48
    // characters in the file, but 46 remain and the record is accepted.
    const std::string fax45(45, '5');
    // Blank records do not count. In the row with short records, the empty line, the spaces, the
    // lone comma and the pair of empty quotes vanish; Ann, Bob and Cid make three records, and Bob
    // without a fax is the one missing. A byte-order mark outweighs the utf8 flag, as the last row
    // shows. When a hex escape is followed by a letter such as A, the literal must be split, or
    // the letter is read as part of the escape.
    std::vector<ImportCase> cases = {
        {"a spreadsheet's UTF-8 file: byte-order mark, CR LF, quoted values",
         "\xEF\xBB\xBF\"Smith, John\",+49 30 1-2-3,\"Acme \"\"Best\"\" GmbH\",030 1,john@example.com,7\r\n"
         "M\xC3\xBCller,555,,,,\r\n",
         {Entry("Smith, John", "+49 30 123", "Acme \"Best\" GmbH", "7", "030 1", "john@example.com"),
          Entry("M\xC3\xBCller", "555")},
         L"",
         {N, F, O, P, E, M}},
        {"the ANSI code page",
         Ansi(L"Ren\u00e9,111\r\nBob,222\r\n"),
         {Entry("Bob", "222"), Entry("Ren\xC3\xA9", "111")},
         L"",
         {N, F},
         L"\r\n",
         L",",
         false},
        {"UTF-16LE with its byte-order mark",
         "\xFF\xFE" + Utf16(L"Zo\u00eb,123\r\n\"Ch\u00e9n, L\u00ec\",456\r\n"),
         {Entry("Ch\xC3\xA9n, L\xC3\xAC", "456"), Entry("Zo\xC3\xAB", "123")},
         L""},
        {"UTF-16LE without a mark: its second byte is zero",
         Utf16(L"Ann,1\r\nBob,2\r\n"),
         {Entry("Ann", "1"), Entry("Bob", "2")},
         L""},
        {"line ends of LF only, the last record without one",
         "Ann,111\nBob,222\nCid,333",
         {Entry("Ann", "111"), Entry("Bob", "222"), Entry("Cid", "333")},
         L""},
        {"line ends of CR only", "Ann,111\rBob,222\r", {Entry("Ann", "111"), Entry("Bob", "222")}, L""},
        {"a line break or tab inside a quoted name becomes a space",
         "\"Jone\rs Smith\",111\r\n\"Ann\n\tLee\",222\r\n",
         {Entry("Ann  Lee", "222"), Entry("Jone s Smith", "111")},
         L""},
        {"CR LF line ends with CR chosen",
         "Ann,111\r\nBob,222\r\n",
         {Entry("Ann", "111"), Entry("Bob", "222")},
         L"",
         {N, F},
         L"\r"},
        {"one delimiter for fields and records",
         "Ann;111;\"Smith; J\";222;Bob;333;",
         {Entry("Ann", "111"), Entry("Bob", "333"), Entry("Smith; J", "222")},
         L"",
         {N, F},
         L";",
         L";"},
        // Every field is one line: the line break and the tab of a quoted value become spaces.
        {"form feed and tab, with CR LF, tabs and quotes inside quoted values",
         "Ann\t111\t\"Line 1\r\nLine 2\"\fBob\t222\t\"Tab\there \"\"q\"\"\"\f",
         {Entry("Ann", "111", "Line 1  Line 2"), Entry("Bob", "222", "Tab here \"q\"")},
         L"",
         {N, F, O},
         L"\f",
         L"\t"},
        {"blank, separator-only and short records",
         "Ann,111\r\n\r\n   \r\n,\r\n\"\",\"\"\r\nBob\r\nCid,333\r\n",
         {Entry("Ann", "111"), Entry("Cid", "333")},
         Summary(1, 3) + Invalid(1, 1)},
        {"records longer than 120 bytes a field: extra columns are ignored",
         "Ann,111," + std::string(400, 'x') + "\r\nBob,222\r\n",
         {Entry("Ann", "111"), Entry("Bob", "222")},
         L""},
        {"a record over 64 KiB is skipped and counted",
         "Ann,111\r\nBig,999," + std::string(70000, 'x') + "\r\nBob,222\r\n",
         {Entry("Ann", "111"), Entry("Bob", "222")},
         Summary(1, 3) + Invalid(1, 1)},
        {"values the book cannot hold, and names the entry dialog refuses",
         "Ann,111,,5\r\n" + name31 + ",112,,\r\n" + name31 + "x,113,,\r\n" + "Long fax," + fax46 + "1,,\r\n" +
             "Dashes,1-" + fax45 + "-,,\r\n" + "Org,114," + std::string(60, 'o') + ",\r\n" +
             "Big box,115,,1234\r\nNo box,116,,0\r\nPadded box,117,,007\r\nLetter box,118,,12a\r\n" +
             "[Sales],119,,\r\nA|B,120,,\r\nBob],121,,\r\nBad fax,12x,,\r\n",
         {Entry("Ann", "111", "", "5"), Entry(name31, "112"), Entry("Dashes", "1" + fax45),
          Entry("Padded box", "117", "", "7")},
         Summary(10, 14) + Invalid(10, 10),
         {N, F, O, M}},
        {"the name made of first and last name",
         ",John,Smith,123\r\n,Solo,,124\r\n,,,125\r\nFull Name,X,Y,126\r\n",
         {Entry("Full Name", "126"), Entry("John Smith", "123"), Entry("Solo", "124")},
         Summary(1, 4) + Invalid(1, 1),
         {N, Fi, La, F}},
        {"duplicates, with an invalid record beside them",
         "Anna Schmidt,+49 30 1111\r\nAnna Schmidt,+49 30 1-1-1-1\r\nNew,1\r\nBad,abc\r\n",
         {Entry("Anna Schmidt", "+49 30 1111"), Entry("New", "1")},
         Summary(3, 4) + InvalidBesideDuplicates(1, 3) + Duplicates(2, 3),
         {N, F},
         L"\r\n",
         L",",
         true,
         "kpb2",
         {Entry("Anna Schmidt", "+49 30 1111")}},
        {"a first line that names no columns is a record like any other",
         "Name,Fax line\r\nAnn,111\r\n",
         {Entry("Ann", "111")},
         Summary(1, 2) + Invalid(1, 1)},
        {"files quoted by the old rules read as before",
         "\"Smith, John\",1-2-3\r\n",
         {Entry("Smith, John", "123")},
         L""},
        {"blanks around values and before an opening quote",
         "  Bob , 222 \r\nAnn,  \"1 2\"\r\n",
         {Entry("Ann", "1 2"), Entry("Bob", "222")},
         L""},
        {"an open quote runs to the end of the file",
         "Ann,111\r\n\"Bob,222\r\nCid,333\r\n",
         {Entry("Ann", "111")},
         Summary(1, 2) + Invalid(1, 1)},
        {"an empty file", "", {}, L""},
        {"a byte-order mark alone", "\xEF\xBB\xBF", {}, L""},
        {"a book that fills up in the middle of the file",
         "A,1\r\nB,2\r\nC,3\r\nD,4\r\nE,5\r\n",
         Plus(Numbered(998), {Entry("A", "1"), Entry("B", "2")}),
         Summary(3, 5) + FullSeveral(3, 1000),
         {N, F},
         L"\r\n",
         L",",
         true,
         "kpb",
         Numbered(998)},
        {"one record left over by a full book",
         "A,1\r\nB,2\r\n",
         Plus(Numbered(999), {Entry("A", "1")}),
         Summary(1, 2) + FullOnce(1000),
         {N, F},
         L"\r\n",
         L",",
         true,
         "kpb",
         Numbered(999)},
        {"a book of the oldest kind, quietly: duplicates and characters its code page lacks",
         "\xEF\xBB\xBF"
         "Anna Schmidt,+49 30 1111\r\nZo\xC3\xAB,5\r\nArrow \xE2\x86\x92,6\r\n",
         {Entry("Anna Schmidt", "+49 30 1111"), Entry("Zo\xC3\xAB", "5")},
         Summary(2, 3) + InvalidBesideDuplicates(1, 2) + Duplicates(1, 2),
         {N, F},
         L"\r\n",
         L",",
         false,
         "pb",
         {Entry("Anna Schmidt", "+49 30 1111")}},
    };
    // In the rows for full books the capacity is 1000: 998 entries leave room for A and B, so
    // three of five records are left over; 999 leave room for A alone.
    return cases;
}

class DelimitedTextImportTest : public TextIoTest {};

TEST_F(DelimitedTextImportTest, ReadsEachFileIntoTheBookAndSummarisesWhatWasLeftOut) {
    // Numbers the books and files, so that no row meets what an earlier one left in the folder.
    int n = 0;
    for (const ImportCase& c : Cases()) {
        // Names the row in failure messages, since the rows share the same checks.
        SCOPED_TRACE(c.what);
        model->CloseBook();
        const std::wstring book = ShowBook((L"book" + std::to_wstring(++n)).c_str(), c.format, c.start);
        const std::wstring file = folder.Path(L"in" + std::to_wstring(n) + L".csv");
        ASSERT_TRUE(WriteBytes(file, c.bytes));
        transfer->SetFields(Checked(c.fields));
        transfer->SetRecordDelimiter(c.recordDelimiter);
        transfer->SetFieldDelimiter(c.fieldDelimiter);
        transfer->SetUseUtf8(c.utf8);
        // Cleared after the book is shown and just before the import, so the counts below cover
        // the import alone.
        catcher->Clear();
        // Taken once the starting entries are in place, so only writes made by the import make a
        // difference.
        const uint64_t writes = pbtest::BookWrites(book);

        // Leaving records out is no failure: the import returns true even when its summary reports
        // refused, duplicate or surplus records.
        EXPECT_TRUE(transfer->ImportFile(file.c_str()));

        std::vector<BookEntry> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(DumpEntries(book), expected);
        // The whole file went into the book in one write; a file that adds nothing writes nothing.
        EXPECT_EQ(pbtest::BookWrites(book), writes + (expected.size() > c.start.size() ? 1 : 0));
        // The streamed text is evaluated only if the check fails, so front() is not called on an
        // empty list.
        if (c.summary.empty()) {
            EXPECT_TRUE(catcher->Windows().empty()) << Utf8(Shown().front());
        } else {
            // Must be an ASSERT: Last() below relies on a window having been caught.
            ASSERT_EQ(catcher->Count(), 1u);
            EXPECT_TRUE(catcher->Last().messageDialog);
            EXPECT_EQ(catcher->Last().caption, Text(TextId::ImportTitle));
            EXPECT_EQ(catcher->Last().text, c.summary);
            EXPECT_EQ(catcher->Last().button, Text(TextId::CloseButton));
        }
    }
}

TEST_F(DelimitedTextImportTest, AFileThatIsNotUtf8IsRefusedWholeUnlessReadInTheAnsiCodePage) {
    const std::wstring book = ShowBook(L"b.kpb2", "kpb2", {});
    const std::wstring file = folder.Path(L"latin1.csv");
    // "René" in Latin-1 followed by a good record: read as UTF-8 it would shift what follows.
    ASSERT_TRUE(WriteBytes(file, "Ann,111\r\nRen\xE9,222\r\nBob,333\r\n"));
    transfer->SetFields(Checked({N, F}));

    // Ann's record is good and stands before the bad byte, yet the dump below must be empty: the
    // refusal covers the whole file, not just the rest of it.
    EXPECT_FALSE(transfer->ImportFile(file.c_str()));
    EXPECT_EQ(Shown(),
              std::vector<std::wstring>{Text(TextId::ImportTitle) + L": " + Text(TextId::ImportNotUtf8)});
    EXPECT_TRUE(DumpEntries(book).empty());

    catcher->Clear();
    transfer->SetUseUtf8(false);
    EXPECT_TRUE(transfer->ImportFile(file.c_str()));
    EXPECT_TRUE(catcher->Windows().empty());
    // What byte E9 stands for depends on the machine's ANSI code page, so the expected name is
    // converted the same way instead of being written as "é". The 4 is the length in bytes.
    const std::string rene = Utf8(CKString::FromMultiByte("Ren\xE9", 4, CP_ACP).GetString());
    // Written in sorted order, because this test compares with the dump directly and does not
    // sort.
    EXPECT_EQ(DumpEntries(book),
              (std::vector<BookEntry>{Entry("Ann", "111"), Entry("Bob", "333"), Entry(rene, "222")}));
}

TEST_F(DelimitedTextImportTest, AFileThatCannotBeOpenedIsReported) {
    ShowBook(L"b.kpb2", "kpb2", {});
    transfer->SetFields(Checked({N, F}));
    EXPECT_FALSE(transfer->ImportFile(folder.Path(L"missing.csv").c_str()));
    std::wstring seen;
    // Gathers caption and text of each window, so a wrong count below also tells which windows
    // came up.
    for (const auto& shown : catcher->Windows()) seen += L"[" + shown.caption + L": " + shown.text + L"] ";
    SCOPED_TRACE(Utf8(seen));
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().caption, Text(TextId::ImportTitle));
    EXPECT_EQ(catcher->Last().text, Text(TextId::FileOpenFailedMessage));
    // The mask leaves the icon bits of the style, so buttons and other flags do not affect the
    // check.
    EXPECT_EQ(catcher->Last().boxStyle & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
}

// A long import shows its progress window; Cancel there keeps nothing of the file, and the
// user is told so.
TEST_F(DelimitedTextImportTest, CancelInTheProgressWindowKeepsNothingAndSaysSo) {
    // An entry from before the import shows that Cancel drops the file's records without touching
    // what the book already held.
    const std::wstring book = ShowBook(L"b.kpb2", "kpb2", {Entry("Zed", "9")});
    const std::wstring file = folder.Path(L"long.csv");
    // Good records first, then far more than the window needs to come up: records without a
    // fax number, read and refused one by one.
    std::string bytes;
    for (int i = 0; i < 100; ++i) bytes += "Entry " + std::to_string(i) + "," + std::to_string(1000 + i) + "\r\n";
    for (int i = 0; i < 400000; ++i) bytes += "No fax " + std::to_string(i) + ",\r\n";
    ASSERT_TRUE(WriteBytes(file, bytes));
    transfer->SetFields(Checked({N, F}));
    // No waiting time before the progress window may appear, so the watcher can find it while
    // records are still being read.
    transfer->SetProgressDelay(0);
    const uint64_t writes = pbtest::BookWrites(book);
    // The owner comes back to the front when the progress window goes: that is no message.
    DialogCatcher::Ignore(host.Window());
    catcher->Clear();

    // The progress window runs on its own thread: a watcher presses its Cancel button.
    const std::wstring title = Text(TextId::ImportTitle);
    // Written by the watcher and read here only after join(), so they need no lock.
    std::wstring progressText, cancelText;
    std::thread watcher([&] {
        // Sleep sits in the loop's step so that continue waits too. After 1000 rounds, about ten
        // seconds, the watcher gives up; the test then fails on its checks and does not hang.
        for (int wait = 0; wait < 1000; ++wait, Sleep(10)) {
            HWND window = FindWindowW(L"#32770", title.c_str());
            HWND cancel = window ? GetDlgItem(window, IDCANCEL) : nullptr;
            // Class and title alone do not identify the window, as the closing message has the
            // same caption. The progress control tells them apart, and a dialog whose controls are
            // not created yet is tried again.
            if (!cancel || !GetDlgItem(window, IDC_ACTIVITY_PROGRESS)) continue;
            wchar_t text[256] = {};
            GetDlgItemTextW(window, IDC_ACTIVITY_TEXT, text, 256);
            progressText = text;
            GetWindowTextW(cancel, text, 256);
            cancelText = text;
            // Posted, not sent, so the watcher does not wait for the window's thread to handle it.
            // The parameters are those of a real button click.
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
            return;
        }
    });
    // Blocks this thread until the import ends, which is why Cancel has to come from another one.
    const bool imported = transfer->ImportFile(file.c_str());
    // No ASSERT may stand between starting the thread and this line: leaving early would destroy a
    // joinable std::thread, which ends the process.
    watcher.join();

    EXPECT_FALSE(imported);
    EXPECT_EQ(progressText, Text(TextId::ImportProgress));
    EXPECT_EQ(cancelText, Text(TextId::CancelButton));
    EXPECT_EQ(DumpEntries(book), (std::vector<BookEntry>{Entry("Zed", "9")}));
    EXPECT_EQ(pbtest::BookWrites(book), writes);
    std::wstring seen;
    for (const std::wstring& shown : Shown()) seen += L"[" + shown + L"] ";
    ASSERT_EQ(catcher->Count(), 1u) << Utf8(seen);
    EXPECT_TRUE(catcher->Last().messageDialog);
    EXPECT_EQ(catcher->Last().caption, Text(TextId::ImportTitle));
    const std::wstring said = catcher->Last().text;
    // A percent sign left in the text would mean a placeholder that was not filled in.
    EXPECT_EQ(said.find(L"%"), std::wstring::npos);
    // How many records were read before Cancel varies from run to run, so just the first ten
    // characters are compared. rfind with position 0 yields 0 only if the text starts with them.
    EXPECT_EQ(said.rfind(std::wstring(FormatText<TextId::ImportCancelled>(0u).GetString()).substr(0, 10), 0), 0u);
}

TEST_F(DelimitedTextImportTest, ChoicesThatCannotBeReadBackAreRefusedBeforeTheFileIsRead) {
    const std::wstring book = ShowBook(L"b.kpb2", "kpb2", {});
    const std::wstring file = folder.Path(L"in.csv");
    ASSERT_TRUE(WriteBytes(file, "Ann,111\r\n"));
    struct Refused {
        std::vector<DelimitedTextTransfer::FieldItem> fields;
        const wchar_t* record;
        const wchar_t* field;
        UINT text;
    };
    // Delimiters overlap when one contains the other, whichever way round: "\n" lies in "\r\n",
    // ";" in ";;", "R" in "<R>". Two equal delimiters are allowed, hence the 0 for a pair of tabs.
    // In the first row both fields are listed but neither is ticked, which counts as no field
    // chosen.
    const Refused refused[] = {
        {{{Text(N), false}, {Text(F), false}}, L"\r\n", L",", TextId::NoFieldChosen},
        {Checked({N, F}), L"\r\n", L"\"", TextId::DelimiterHasQuote},
        {Checked({N, F}), L"\"\r", L",", TextId::DelimiterHasQuote},
        {Checked({N, F}), L"\r\n", L"\n", TextId::DelimitersOverlap},
        {Checked({N, F}), L";", L";;", TextId::DelimitersOverlap},
        {Checked({N, F}), L"", L",", TextId::DelimiterMissing},
        {Checked({N, F}), L"\t", L"\t", 0},
        {Checked({N, F}), L"<R>", L"R", TextId::DelimitersOverlap},
    };
    for (const Refused& r : refused) {
        transfer->SetFields(r.fields);
        transfer->SetRecordDelimiter(r.record);
        transfer->SetFieldDelimiter(r.field);
        // CheckChoices returns the id of the message to show, or 0 if the choices can be used.
        EXPECT_EQ(transfer->CheckChoices(), r.text) << Utf8(r.record) << " " << Utf8(r.field);
    }
    // Refused choices stop the import (and the export) with their message.
    transfer->SetRecordDelimiter(L"\r\n");
    // The fields are still those of the last row, so the quote is the one thing left to object to.
    transfer->SetFieldDelimiter(L"\"");
    EXPECT_FALSE(transfer->ImportFile(file.c_str()));
    EXPECT_FALSE(transfer->ExportFile(folder.Path(L"out.csv").c_str()));
    EXPECT_EQ(Shown(), (std::vector<std::wstring>{
                           Text(TextId::ImportTitle) + L": " + Text(TextId::DelimiterHasQuote),
                           Text(TextId::ExportTitle) + L": " + Text(TextId::DelimiterHasQuote)}));
    EXPECT_TRUE(DumpEntries(book).empty());
    // A refused export must not even create its file.
    EXPECT_EQ(GetFileAttributesW(folder.Path(L"out.csv").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DelimitedTextImportTest, ParseRecordTellsWhatBecameOfTheRecord) {
    ShowBook(L"b.kpb2", "kpb2", {Entry("Anna", "1")});
    // The delimiters keep their initial values here; the records below count on the comma
    // separating fields.
    transfer->SetFields(Checked({N, F}));
    using Outcome = DelimitedTextTransfer::RecordOutcome;
    // Blank is an outcome but not a counted record: four calls follow one another, yet recordCount
    // ends at 3, one each for imported, duplicate and invalid.
    EXPECT_EQ(transfer->ParseRecord(L" , "), Outcome::Blank);
    EXPECT_EQ(transfer->ParseRecord(L"Bob,2"), Outcome::Imported);
    EXPECT_EQ(transfer->ParseRecord(L"Anna,1"), Outcome::Duplicate);
    EXPECT_EQ(transfer->ParseRecord(L"Cid"), Outcome::Invalid);
    const DelimitedTextTransfer::Counters& c = transfer->ImportCounters();
    EXPECT_EQ(c.recordCount, 3u);
    EXPECT_EQ(c.importedCount, 1u);
    EXPECT_EQ(c.duplicateCount, 1u);
    EXPECT_EQ(c.invalidCount, 1u);
    // ParseRecord reports through its return value and the counters, without a window.
    EXPECT_TRUE(catcher->Windows().empty());
}

TEST(DelimitedTextCodec, DecodesTheGivenLengthInEachEncoding) {
    const char utf16[] = {'A', 0, 'B', 0, 'C', 0};
    // Only the first two units are given: nothing past them is read.
    EXPECT_STREQ(DelimitedTextTransfer::DecodeChunk(utf16, 4, TextEncoding::Utf16LE), L"AB");
    // An odd length leaves half a unit at the end, which is dropped: five bytes give the same two
    // characters as four.
    EXPECT_STREQ(DelimitedTextTransfer::DecodeChunk(utf16, 5, TextEncoding::Utf16LE), L"AB");
    // The length is in bytes, not characters: "ü" takes two of the seven, and six characters come
    // out.
    EXPECT_STREQ(DelimitedTextTransfer::DecodeChunk("M\xC3\xBCller", 7, TextEncoding::Utf8), L"M\u00fcller");
    // The comparison ends at the first zero character, so this pins the text before the embedded
    // zero and says nothing about "cd".
    EXPECT_STREQ(DelimitedTextTransfer::DecodeChunk("ab\0cd", 5, TextEncoding::Utf8), L"ab");
    const std::string utf8 = DelimitedTextTransfer::EncodeUtf8(L"M\u00fcller");
    EXPECT_EQ(utf8, "M\xC3\xBCller");
    EXPECT_EQ(utf8.c_str()[utf8.size()], '\0');
}

}  // namespace
}  // namespace textio
