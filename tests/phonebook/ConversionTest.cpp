// Opening old books (".kpb", ".pb" made with kpbtool): the conversion question, the conversion
// itself with its progress window, and every way it can end.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "BookDump.h"
#include "FilesTestSupport.h"
#include "PhonebookDB.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

using namespace filestest;

namespace {

// Widens char by char without decoding, so it is right for ASCII only. The callers pass format
// names and the ASCII group name; UTF-8 text such as the name Jürgen would come out wrong.
std::wstring Wide(const char* text) { return std::wstring(text, text + strlen(text)); }

// The buffer starts zeroed, so a missing control gives an empty string. Text longer than 511
// characters is cut.
std::wstring ItemText(HWND window, int id) {
    wchar_t text[512] = {};
    GetDlgItemTextW(window, id, text, 512);
    return text;
}

// Binary mode keeps CR LF and other bytes as they are on disk. A file that cannot be opened gives
// an empty string, which PatchBook then turns down by its size.
std::string ReadBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The common reflected CRC-32, worked out bit by bit: it starts from all ones and is inverted at
// the end. The ASCII digits 123456789 give 0xCBF43926. The range must lie inside the string, as
// indexing is not checked.
uint32_t Crc32(const std::string& bytes, size_t from, size_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < from + count; ++i) {
        // Without the cast a byte of 0x80 or more could be sign-extended and flip the upper 24
        // bits as well.
        crc ^= static_cast<uint8_t>(bytes[i]);
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// Reads eight bytes, lowest first, by starting at the highest one and shifting. The bytes 00 20
// followed by six zeros give 0x2000, or 8192.
uint64_t Read64(const std::string& b, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

// Overwrites four bytes in place, lowest first, so 0x12345678 is stored as 78 56 34 12. The length
// of the string stays the same.
void Write32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// Changes bytes inside the image of a book just made by kpbtool (header slot A in force) and
// puts the checksums right, as a book written by another program would be.
bool PatchBook(const std::wstring& path, const std::string& from, const std::string& to) {
    std::string book = ReadBytes(path);
    // The size check comes before the header reads, which reach byte 63. The two texts must be
    // equally long, because the image length and the position of all that follows in the image are
    // left unchanged.
    if (book.size() < 8192 || from.size() != to.size()) return false;
    const size_t imageOffset = static_cast<size_t>(Read64(book, 24));
    // Eight bytes are read from 32, but the cast keeps only the lower four, the length. The upper
    // four, at 36, are the image checksum that is rewritten below.
    const size_t imageLength = static_cast<uint32_t>(Read64(book, 32));
    const size_t at = book.find(from, imageOffset);
    // Only the first match is changed, and it must end inside the image. Text found past the image
    // would not be covered by the checksum.
    if (at == std::string::npos || at + from.size() > imageOffset + imageLength) return false;
    book.replace(at, to.size(), to);
    // The image checksum has to be written first: it lies at 36, within the first 60 bytes that
    // the header checksum at 60 covers.
    Write32(book, 36, Crc32(book, imageOffset, imageLength));
    Write32(book, 60, Crc32(book, 0, 60));
    WriteBytes(path, book);
    return true;
}

// Puts a zero byte after each character, which is little-endian UTF-16 for ASCII. "Twin" becomes
// eight bytes.
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Entries, groups and fields at the longest an old book holds them, extra field 1 included.
const std::string kLongName = "Bartholomew Maximilian Smithson";  // 31
// The lengths add up from the parts: 7 + 39 = 46 here, 4 + 55 = 59 for the phone and 47 + 12 = 59
// for the mail address.
const std::string kLongFax = "+49 30 " + std::string(39, '7');     // 46
const std::string kLongPhone = "030 " + std::string(55, '5');      // 59: more than the list holds
const std::string kLongOrganization(59, 'o');
const std::string kLongEmail = std::string(47, 'e') + "@example.com";  // 59
const std::string kLongGroup = "Friends and Family of the Smith";       // 31

// Tab-separated lines for kpbtool: E starts an entry, and G a group followed by a name and number
// for each member. The result is six records, three entries and then three groups. Beside the
// longest values they cover non-ASCII names in UTF-8, a group name with brackets and a group
// without members.
std::string WholeListing() {
    return "E\t" + kLongName + "\t" + kLongFax + "\t" + kLongOrganization + "\tlegacy\t1234\t" + kLongPhone + "\t" +
           kLongEmail + "\n" + pbtest::EntryLine("J\xC3\xBCrgen M\xC3\xBCller", "3333", "", "7") +
           pbtest::EntryLine("Clara Weiss", "4444") + "G\t" + kLongGroup + "\t" + kLongName + "\t" + kLongFax +
           "\tClara Weiss\t4444\n" + "G\tTeam [A]\tJ\xC3\xBCrgen M\xC3\xBCller\t3333\n" + "G\tEmpty Group\n";
}

class ConversionTest : public FileCommandsTest {
protected:
    std::wstring Converted(const std::wstring& name) const { return folder.Path(name); }
    // Afterwards the old book is shown again, as it was, and may be changed.
    void ExpectOldBookBack(const std::wstring& path, size_t items) {
        // The path and the version are checked together: the path shows which file is on screen,
        // and the version that it was not swapped for a converted one. The value 1 for bookKind
        // goes with an editable book; the read-only request below expects 2.
        EXPECT_TRUE(model->IsOpen());
        EXPECT_STREQ(state.bookPath, path.c_str());
        EXPECT_FALSE(model->DB().IsVersion22());
        EXPECT_EQ(Names().size(), items);
        EXPECT_EQ(state.bookKind, 1);
        EXPECT_TRUE(state.editable);
        EXPECT_TRUE(EntryButtonsEnabled());
    }
};

TEST(ConvertedBookName, ChangesOnlyTheExtensionOfTheFileName) {
    // A dot counts as the start of an extension only after the last separator, which may be a
    // backslash, a slash or a drive colon. So books.v1\old gains an extension while its folder
    // keeps its name, and of b.c.pb only the last part is replaced.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\books\\old.pb", L"C:\\books\\old.kpb2"},
        {L"C:\\books\\old.kpb", L"C:\\books\\old.kpb2"},
        {L"C:\\books.v1\\old", L"C:\\books.v1\\old.kpb2"},
        {L"C:\\books.v1\\old.pb", L"C:\\books.v1\\old.kpb2"},
        {L"C:\\a\\b.c.pb", L"C:\\a\\b.c.kpb2"},
        {L"C:\\a\\book.", L"C:\\a\\book.kpb2"},
        {L"old", L"old.kpb2"},
        {L"C:old.pb", L"C:old.kpb2"},
        {L"\\\\server\\share.x\\book", L"\\\\server\\share.x\\book.kpb2"},
        {L"D:/dir.x/book", L"D:/dir.x/book.kpb2"},
    };
    for (const auto& [old, converted] : cases)
        EXPECT_STREQ(BookFileCommands::ConvertedBookName(old), converted) << std::string(old, old + wcslen(old));
}

TEST_F(ConversionTest, YesConvertsEveryEntryGroupMemberAndFieldWholeAndShowsTheNewBook) {
    for (const char* format : {"pb", "kpb"}) {
        // The format is part of the name as well as the extension. Both books would otherwise
        // convert to the same .kpb2 file, and the second round would find it there and ask
        // nothing.
        const std::wstring old = Book(L"whole-" + Wide(format) + L"." + Wide(format), format, WholeListing());
        const std::vector<StoredRecord> before = ReadBook(old);
        ASSERT_EQ(before.size(), 6u) << format;
        catcher->Clear();
        std::wstring heading, details, yes, no;
        catcher->QueueAction([&](HWND window) {
            // The texts are copied while the question is up, as its window is gone once
            // OpenBookFile returns. The click is posted rather than sent, so this action finishes
            // before the dialog handles it.
            heading = ItemText(window, IDC_CONVERT_QUESTION);
            details = ItemText(window, IDC_CONVERT_DETAILS);
            yes = ItemText(window, IDC_CONVERT_YES);
            no = ItemText(window, IDC_CONVERT_NO);
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_CONVERT_YES, BN_CLICKED), 0);
        });
        EXPECT_TRUE(commands->OpenBookFile(old.c_str())) << format;

        ASSERT_EQ(catcher->Count(), 1u) << format << ": the question and nothing else";
        EXPECT_EQ(catcher->Last().caption, TextOf(TextId::ConversionCaption));
        EXPECT_EQ(catcher->Last().owner, host.Window());
        EXPECT_EQ(catcher->Last().windowExStyle & WS_EX_LAYOUTRTL, 0);
        EXPECT_EQ(heading, TextOf(TextId::ConversionQuestionHeading));
        EXPECT_EQ(details, TextOf(TextId::ConversionQuestionDetails));
        EXPECT_EQ(yes, TextOf(TextId::YesButton));
        EXPECT_EQ(no, TextOf(TextId::NoButton));

        const std::wstring converted = Converted(L"whole-" + Wide(format) + L".kpb2");
        EXPECT_STREQ(state.bookPath, converted.c_str()) << format;
        EXPECT_TRUE(model->DB().IsVersion22());
        EXPECT_EQ(state.bookKind, 1);
        EXPECT_TRUE(state.editable);
        EXPECT_TRUE(EntryButtonsEnabled());
        EXPECT_EQ(Names().size(), 6u);
        // The new book holds what the old one holds, field for field; the old one is untouched.
        const std::vector<StoredRecord> after = ReadBook(converted);
        // Comparing with the list read before the conversion catches a lost field on either side,
        // and the later check of the old file shows that converting did not write to it.
        EXPECT_EQ(Describe(after), Describe(before)) << format;
        // Made empty, then filled in one write.
        EXPECT_EQ(pbtest::BookWrites(converted), 2u) << format;
        EXPECT_EQ(Describe(ReadBook(old)), Describe(before)) << format;
        ASSERT_FALSE(after.empty());
        // The entry line has "1234" as its fifth value after the E, and it comes back as the third
        // extra field, since name and number are not extras.
        EXPECT_EQ(after[0].extras[2], L"1234") << "mailbox";
        EXPECT_EQ(after[0].extras[3].size(), 59u) << "phone number";
        EXPECT_EQ(after[3].name, Wide(kLongGroup.c_str())) << "31-character group name";
        EXPECT_EQ(after[4].name, L"Team [A]");
    }
}

TEST_F(ConversionTest, NoKeepsShowingTheOldBookAndTheRightToLeftDialogAsksInMirroredLayout) {
    const std::wstring old = Book(L"keep.pb", "pb", SmallListing());
    state.rightToLeft = true;
    // The answer has to be queued before the call, because OpenBookFile returns only after the
    // question is closed.
    Answer(IDC_CONVERT_NO);
    EXPECT_TRUE(commands->OpenBookFile(old.c_str()));
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_NE(catcher->Last().windowExStyle & WS_EX_LAYOUTRTL, 0) << "template 32798";
    EXPECT_FALSE(FileExists(Converted(L"keep.kpb2")));
    ExpectOldBookBack(old, 4);
    EXPECT_FALSE(model->DB().UseWide());
}

TEST_F(ConversionTest, NoQuestionWhenTheConvertedBookExistsOrAReadOnlyOpenWasAsked) {
    const std::wstring old = Book(L"twice.kpb", "kpb", SmallListing());
    const std::wstring converted = Book(L"twice.kpb2", "kpb2", pbtest::EntryLine("Other", "1"));
    EXPECT_TRUE(commands->OpenBookFile(old.c_str()));
    // The second open finds the converted book read-only. Its mere existence must suppress the
    // question, whether or not it could be written.
    SetFileAttributesW(converted.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(commands->OpenBookFile(old.c_str()));
    EXPECT_EQ(catcher->Count(), 0u);
    ExpectOldBookBack(old, 4);
    EXPECT_EQ(ReadBook(converted).size(), 1u);

    // This book has no converted file beside it, so only the read-only request can be what keeps
    // the question away.
    state.readOnlyRequest = true;
    const std::wstring another = Book(L"asked-read-only.pb", "pb", SmallListing());
    EXPECT_TRUE(commands->OpenBookFile(another.c_str()));
    EXPECT_EQ(catcher->Count(), 0u);
    EXPECT_TRUE(model->DB().IsReadOnly());
    EXPECT_EQ(state.bookKind, 2);
    EXPECT_FALSE(state.editable);
    EXPECT_TRUE(EntryButtonsDisabled());
    EXPECT_FALSE(FileExists(Converted(L"asked-read-only.kpb2")));
}

TEST_F(ConversionTest, AReadOnlyOldBookIsAskedAndYesSaysWhyAndShowsItReadOnly) {
    const std::wstring old = Book(L"locked.kpb", "kpb", SmallListing());
    SetFileAttributesW(old.c_str(), FILE_ATTRIBUTE_READONLY);
    Answer(IDC_CONVERT_YES);
    EXPECT_TRUE(commands->OpenBookFile(old.c_str()));
    // The question comes first, then the message with the reason. The text is searched rather than
    // compared whole, since it joins several parts.
    ASSERT_EQ(catcher->Count(), 2u);
    EXPECT_EQ(catcher->Last().caption, TextOf(TextId::ConversionCaption));
    EXPECT_NE(catcher->Last().text.find(FormatText<TextId::ConversionFailed>(CKString(old.c_str())).GetString()),
              std::wstring::npos);
    EXPECT_NE(catcher->Last().text.find(TextOf(TextId::ConversionReadOnlyBook)), std::wstring::npos);
    EXPECT_FALSE(FileExists(Converted(L"locked.kpb2")));
    // The old book is open again, read-only, with the entry buttons off.
    EXPECT_TRUE(model->IsOpen());
    EXPECT_STREQ(state.bookPath, old.c_str());
    EXPECT_TRUE(model->DB().IsReadOnly());
    EXPECT_EQ(Names().size(), 4u);
    EXPECT_FALSE(state.editable);
    EXPECT_TRUE(EntryButtonsDisabled());
}

TEST_F(ConversionTest, AConvertedBookThatAppearsWhileAskedIsReplacedOnlyWhenTheUserSaysSo) {
    struct Case {
        const wchar_t* name;
        bool readOnly;
        int answer;  // to the replace question
    };
    for (const Case& c : {Case{L"cancel", false, IDCANCEL}, Case{L"readonly", true, IDOK}, Case{L"replace", false, IDOK}}) {
        const std::wstring old = Book(std::wstring(c.name) + L".pb", "pb", SmallListing());
        const std::wstring converted = Converted(std::wstring(c.name) + L".kpb2");
        catcher->Clear();
        // Another program makes the file while the question is up.
        catcher->QueueAction([&](HWND window) {
            // The file must not exist before the question, or there would be no question at all.
            // Its content is not a book, so finding the same bytes afterwards proves that the
            // conversion left it alone.
            WriteBytes(converted, "someone else's file");
            if (c.readOnly) SetFileAttributesW(converted.c_str(), FILE_ATTRIBUTE_READONLY);
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_CONVERT_YES, BN_CLICKED), 0);
        });
        // Queued second, so it answers the second window. In the read-only case that window is a
        // plain message, and IDOK merely closes it.
        Answer(c.answer);
        EXPECT_TRUE(commands->OpenBookFile(old.c_str()));
        ASSERT_EQ(catcher->Count(), 2u);
        EXPECT_EQ(catcher->Last().caption, TextOf(TextId::ConversionCaption));
        EXPECT_EQ(catcher->Last().text, TextOf(c.readOnly ? TextId::FileReadOnly : TextId::ReplaceFileQuestion));
        if (c.answer == IDCANCEL || c.readOnly) {
            EXPECT_EQ(ReadBytes(converted), "someone else's file") << c.name;
            ExpectOldBookBack(old, 4);
        } else {
            EXPECT_STREQ(state.bookPath, converted.c_str());
            EXPECT_TRUE(model->DB().IsVersion22());
            EXPECT_EQ(Describe(ReadBook(converted)), Describe(ReadBook(old)));
        }
    }
}

TEST_F(ConversionTest, ARecordTheNewBookRefusesStopsTheConversionRemovesTheNewBookAndSaysSo) {
    // A book written by another program with the same entry twice: the new book takes it once.
    for (const char* format : {"kpb", "pb"}) {
        const std::wstring old = Book(L"twins." + Wide(format), format,
                                      SmallListing() + pbtest::EntryLine("Twin One", "5555") +
                                          pbtest::EntryLine("Twin Two", "5555"));
        const bool wide = std::string(format) == "kpb";
        // The two entries share the number 5555 and differ only in name until this patch. The
        // names are stored as UTF-16 in a kpb book and as single bytes in a pb book, so the search
        // text must match the format. "One" and "Two" are equally long, as PatchBook requires.
        ASSERT_TRUE(PatchBook(old, wide ? Utf16("Twin Two") : "Twin Two", wide ? Utf16("Twin One") : "Twin One"));
        const std::wstring converted = Converted(L"twins.kpb2");
        catcher->Clear();
        Answer(IDC_CONVERT_YES);
        EXPECT_TRUE(commands->OpenBookFile(old.c_str())) << "the old book is shown again";
        ASSERT_EQ(catcher->Count(), 2u) << format;
        const std::wstring& text = catcher->Last().text;
        EXPECT_EQ(catcher->Last().caption, TextOf(TextId::ConversionCaption));
        EXPECT_NE(text.find(FormatText<TextId::ConversionFailed>(CKString(old.c_str())).GetString()), std::wstring::npos);
        EXPECT_NE(text.find(FormatText<TextId::ConversionEntryNotCopied>(CKString(L"Twin One")).GetString()),
                  std::wstring::npos)
            << format;
        EXPECT_NE(text.find(FormatText<TextId::ConversionPartDeleted>(CKString(converted.c_str())).GetString()),
                  std::wstring::npos)
            << format;
        // The second format converts to the same file name, so a leftover from the first round
        // would also keep its question from appearing.
        EXPECT_FALSE(FileExists(converted)) << format << ": nothing half-made stays behind";
        ExpectOldBookBack(old, 6);

        // So the conversion is offered again next time.
        catcher->Clear();
        Answer(IDC_CONVERT_NO);
        EXPECT_TRUE(commands->OpenBookFile(old.c_str()));
        EXPECT_EQ(catcher->Count(), 1u) << format;
        EXPECT_EQ(catcher->Last().caption, TextOf(TextId::ConversionCaption));
    }
}

TEST_F(ConversionTest, AGroupThatCannotBeReadStopsTheConversionInsteadOfBecomingEmpty) {
    std::string listing;
    // As many entries as the old book holds beside the group: the copy takes as long as it can.
    for (int i = 0; i < 999; ++i) listing += pbtest::EntryLine("Person " + std::to_string(1000 + i), std::to_string(5550000 + i));
    listing += "G\tTeam\tPerson 1000\t5550000\tPerson 1001\t5550001\n";
    // Another user removes the group from the old book while its entries are being copied: the
    // removal starts as soon as the new book is there. One that lands only after the copy has
    // read the group leaves a whole conversion, which must hold the group whole; then the race
    // is run again on a book of its own.
    const int kAttempts = 20;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::wstring name = L"busy" + std::to_wstring(attempt);
        const std::wstring old = Book(name + L".kpb", "kpb", listing);
        const std::wstring converted = Converted(name + L".kpb2");
        uint16_t groupId = 0;
        {
            // The group's id is looked up beforehand in a scope of its own, so that the other
            // thread can remove the record at once when the new book appears. Zero means that no
            // group was found.
            PhonebookDB db(host.Window());
            db.PrepareOpen();
            ASSERT_TRUE(db.Open(old.c_str(), 0, true));
            EntryList records;
            db.LoadAll(records, true);
            for (const EntryRef& ref : records)
                if (ref->IsGroup()) groupId = static_cast<uint16_t>(ref->id);
        }
        ASSERT_NE(groupId, 0);

        // The catcher is not cleared between attempts, so the windows of this attempt are counted
        // from here.
        const size_t shownBefore = catcher->Count();
        // Stays at -100 if the other thread cannot open the old book, which keeps that apart from
        // a result of RemoveRecord, where 0 is success.
        std::atomic<int> removed{-100};
        std::thread other([&] {
            PhonebookDB db(nullptr);
            db.PrepareOpen();
            // The limit of 60 seconds ends the wait if the new book never appears; otherwise the
            // join below would hang.
            const DWORD deadline = GetTickCount() + 60000;
            while (!FileExists(converted) && GetTickCount() < deadline) Sleep(1);
            if (db.Open(old.c_str(), 0, false)) removed = db.RemoveRecord(groupId);
        });
        Answer(IDC_CONVERT_YES);
        EXPECT_TRUE(commands->OpenBookFile(old.c_str()));
        // The thread uses locals by reference, so it must be joined before anything can leave this
        // scope. That is why the first ASSERT comes after the join.
        other.join();
        ASSERT_EQ(removed.load(), 0) << "the group could not be removed";

        if (catcher->Count() == shownBefore + 1) {
            // Removed too late: the question alone was shown, and the new book is whole.
            const std::vector<StoredRecord> after = ReadBook(converted);
            // 999 entries and the group. The group comes last and must have both members, because
            // a group emptied without a message is the very result this test rules out.
            ASSERT_EQ(after.size(), 1000u);
            EXPECT_EQ(after.back().name, L"Team");
            EXPECT_EQ(after.back().members, (std::vector<std::wstring>{L"Person 1000", L"Person 1001"}));
            continue;
        }
        ASSERT_EQ(catcher->Count(), shownBefore + 2);
        const std::wstring& text = catcher->Last().text;
        EXPECT_NE(text.find(FormatText<TextId::ConversionRecordNotRead>(CKString(L"[Team]")).GetString()),
                  std::wstring::npos)
            << std::string(text.begin(), text.end());
        EXPECT_NE(text.find(FormatText<TextId::ConversionPartDeleted>(CKString(converted.c_str())).GetString()),
                  std::wstring::npos);
        EXPECT_FALSE(FileExists(converted));
        // Only the group is missing from the old book, so the 999 entries remain.
        ExpectOldBookBack(old, 999);
        return;
    }
    // Reaching this point means the refusal was never seen, so the test fails instead of passing
    // without having checked it.
    FAIL() << "in " << kAttempts << " conversions the group was never removed before the copy read it";
}

TEST_F(ConversionTest, TheConvertedBookGoesBesideTheOldOneWhateverDotsTheFolderHas) {
    const std::wstring subfolder = folder.Path(L"books.v1");
    ASSERT_TRUE(CreateDirectoryW(subfolder.c_str(), nullptr));
    const std::wstring old = subfolder + L"\\phonebook";
    ASSERT_TRUE(pbtest::MakeBook(old, "pb", SmallListing()));
    Answer(IDC_CONVERT_YES);
    EXPECT_TRUE(commands->OpenBookFile(old.c_str()));
    const std::wstring converted = subfolder + L"\\phonebook.kpb2";
    EXPECT_STREQ(state.bookPath, converted.c_str());
    EXPECT_TRUE(FileExists(converted));
    // This is where the book would land if the name were cut at the last dot of the whole path,
    // the one in books.v1.
    EXPECT_FALSE(FileExists(folder.Path(L"books.kpb2")));
    EXPECT_EQ(Names().size(), 4u);
    // The book is closed first so that the model no longer holds the file when it is deleted.
    // RemoveDirectoryW needs an empty folder, so both files go before it.
    model->CloseBook();
    DeleteFileW(converted.c_str());
    DeleteFileW(old.c_str());
    RemoveDirectoryW(subfolder.c_str());
}

}  // namespace
