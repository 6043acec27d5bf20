// The vCard reader, the mapping of cards to contacts and the writer, on real files: each trap of
// the three versions written here as bytes from the format's descriptions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CKString.h"
#include "PhonebookTestSupport.h"
#include "UniqueHandle.h"
#include "VCardContacts.h"
#include "VCardReader.h"
#include "VCardWriter.h"

namespace {

// Tests that put vCard bytes into temporary files, read them back through VCardReader and compare
// the outcome, mostly as UTF-8 text. The fixture turns a byte string into an open file and
// collects cards until Next answers something other than a card; the table-driven tests send their
// rows along that path. Later tests pass the cards on to VCardContacts::Map, where groups are
// resolved only after the whole file has been gone through. The writer is checked on its text
// alone and then in a round trip through writer, reader and mapping, which needs the same mailbox
// label on both sides.
std::string Utf8(const std::wstring& text) { return CKString(text).GetAsUtf8(); }

// Each test gets its own fixture object and so its own folder; the files opened in a test are
// locals, closed before that folder goes.
class VCardFileTest : public ::testing::Test {
protected:
    // The file of the bytes, open for reading.
    UniqueFile Open(const std::string& bytes) {
        // The counter is raised first, so the files are cards1.vcf, cards2.vcf and so on, and a
        // test that loops over many rows never reuses a name.
        const std::wstring path = folder.Path(L"cards" + std::to_wstring(++m_files) + L".vcf");
        {
            // Opened with no sharing, so this handle has to be closed before the file can be
            // opened for reading below; the inner block is there for that.
            UniqueFile out(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            EXPECT_TRUE(out);
            DWORD done = 0;
            // The length comes from size(), not from a terminator, so rows with zero bytes reach
            // the file complete.
            EXPECT_TRUE(WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
        }
        return UniqueFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    }
    // Every card of the bytes; last gets how the reading ended.
    std::vector<VCardReader::Card> ReadAll(const std::string& bytes, VCardReader::Result& last) {
        // The reader is given only the raw handle, so the file is declared before it and outlives
        // it.
        UniqueFile file = Open(bytes);
        VCardReader reader(file.get());
        std::vector<VCardReader::Card> cards;
        EXPECT_TRUE(reader.Begin());
        // One Card object serves every call of Next and a copy is kept each time; the loop leaves
        // in last the first result that is not a card, be it the end or an error.
        VCardReader::Card card;
        while ((last = reader.Next(card)) == VCardReader::Result::Card) cards.push_back(card);
        return cards;
    }
    // For input that must read without error: anything but a plain End fails the test, though the
    // cards read up to then are still returned.
    std::vector<VCardReader::Card> ReadAll(const std::string& bytes) {
        VCardReader::Result last = VCardReader::Result::End;
        std::vector<VCardReader::Card> cards = ReadAll(bytes, last);
        EXPECT_EQ(last, VCardReader::Result::End);
        return cards;
    }

    // Open to the tests as well, which put files and folders of their own in it, such as
    // written.vcf.
    pbtest::TempFolder folder;

private:
    int m_files = 0;
};

// The body must end its own last line with CR LF, otherwise END:VCARD would be joined to that
// line.
std::string Card(const std::string& version, const std::string& body) {
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}

// The UTF-8 text as UTF-16 with its byte-order mark.
std::string Utf16(const std::string& utf8, bool bigEndian) {
    // Neither mark holds a zero byte, so building the string from a literal keeps both of its
    // bytes.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // wchar_t is a 16-bit unit on Windows, so a character beyond U+FFFF passes here as two units.
    // U+1F600 is D83D DE00 and gives the bytes 3D D8 00 DE in little-endian order.
    for (wchar_t unit : std::wstring(CKString::FromUtf8(utf8.c_str()).GetString())) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// The text of the first property of the name, unescaped.
std::string ValueOf(const VCardReader::Card& card, const char* name) {
    // A missing property gives "(none)", so that a failure shows it apart from a property that is
    // there with an empty value.
    const VCardReader::Property* property = card.Find(name);
    return property ? Utf8(VCardReader::Unescape(property->Text())) : "(none)";
}

// Each row is one card whose FN must come out as given, so the trap may sit in the FN line itself
// or in what precedes it: a picture or an inner card read wrongly would swallow the FN that
// follows or put another in its place.
TEST_F(VCardFileTest, LinesAreUnfoldedAndDecodedAsEachVersionWritesThem) {
    const struct {
        const char* what;
        std::string bytes;
        std::string fn;
    } cases[] = {
        {"a byte-order mark and CR LF", "\xEF\xBB\xBF" + Card("3.0", "FN:Ann Lee\r\n"), "Ann Lee"},
        {"LF alone", "BEGIN:VCARD\nVERSION:4.0\nFN:Ann\nEND:VCARD\n", "Ann"},
        {"UTF-16LE with its mark", Utf16(Card("3.0", "FN:Zo\xC3\xAB \xF0\x9F\x98\x80\r\n"), false),
         "Zo\xC3\xAB \xF0\x9F\x98\x80"},
        {"UTF-16BE with its mark", Utf16(Card("3.0", "FN:Zo\xC3\xAB\r\n"), true), "Zo\xC3\xAB"},
        {"UTF-16 whose character the reader's block cuts in two", [] {
             // The reader reads 64 KiB at a time: the last unit of the first block is the first
             // half of the character after "FN:A".
             const std::string start = "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:", end = "\r\nFN:A";
             // The filler takes up whatever start and end leave, so head is 32767 units, or 65534
             // bytes without the mark, and stays so when either of them is edited.
             const std::string head = start + std::string(32 * 1024 - 1 - start.size() - end.size(), 'x') + end;
             // The literal is split before the B because B is a hexadecimal digit: written
             // together, \x80B would be read as one escape.
             return Utf16(head + "\xF0\x9F\x98\x80" "B\r\nEND:VCARD\r\n", false);
         }(),
         "A\xF0\x9F\x98\x80" "B"},
        {"the end-of-file mark of old programs", Card("2.1", "FN:Ann\r\n") + "\x1A", "Ann"},
        {"CR alone", "BEGIN:VCARD\rVERSION:3.0\rFN:Ann\rEND:VCARD\r", "Ann"},
        {"a fold with a space drops the space", Card("3.0", "FN:An\r\n n Lee\r\n"), "Ann Lee"},
        {"a fold with a tab", Card("4.0", "FN:An\r\n\tn\r\n"), "Ann"},
        {"a fold inside a UTF-8 character", Card("4.0", "FN:M\xC3\r\n \xBCller\r\n"), "M\xC3\xBCller"},
        {"a fold of 2.1 keeps its blank", Card("2.1", "FN:Ann\r\n Lee\r\n"), "Ann Lee"},
        {"quoted-printable with a soft line break and CHARSET",
         Card("2.1", "FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCl=\r\nler =3D x\r\n"),
         "M\xC3\xBCller = x"},
        {"quoted-printable as a bare word, UTF-8", Card("2.1", "FN;QUOTED-PRINTABLE;CHARSET=UTF-8:J=C3=BCrgen\r\n"),
         "J\xC3\xBCrgen"},
        {"no CHARSET and bytes that are not UTF-8: the ANSI code page",
         Card("2.1", "FN:" + CKString(L"M\u00fcller").GetAsMultiByte(CP_ACP) + "\r\n"), "M\xC3\xBCller"},
        {"escapes", Card("3.0", "FN:A\\, B\\; C\\\\D\\nE\r\n"), "A, B; C\\D\nE"},
        {"lower-case names and a group prefix", Card("3.0", "item1.fn:Ann\r\n"), "Ann"},
        {"a 2.1 picture in base64 whose lines are not indented",
         Card("2.1", "PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\nAAAA\r\nBBBB==\r\n\r\nFN:Ann\r\n"), "Ann"},
        {"a 2.1 picture in base64 ended by the next property", Card("2.1", "PHOTO;BASE64:\r\nAAAA\r\nFN:Ann\r\n"),
         "Ann"},
        {"a 3.0 picture folded", Card("3.0", "PHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\n BBBB\r\n FN:x\r\nFN:Ann\r\n"),
         "Ann"},
        {"a 2.1 AGENT's card inside the card",
         Card("2.1", "AGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nFN:Agent\r\nEND:VCARD\r\nFN:Ann\r\n"), "Ann"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<VCardReader::Card> cards = ReadAll(c.bytes);
        // An assertion that stops the test, since cards[0] is used next. It also matters for the
        // AGENT row: its bytes hold two BEGIN:VCARD lines, yet only the outer card may be
        // returned.
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(ValueOf(cards[0], "FN"), c.fn);
    }
}

// The same two types are written as bare words, as a list, as repeated parameters and in quotes;
// HasType must see through all of these spellings.
TEST_F(VCardFileTest, ParametersAreReadInAnyOrderCaseAndSpelling) {
    const std::string bytes = Card("3.0",
                                   "TEL;WORK;FAX:1\r\n"
                                   "TEL;type=fax:2\r\n"
                                   "TEL;TYPE=work,fax:3\r\n"
                                   "TEL;TYPE=work;TYPE=fax:4\r\n"
                                   "TEL;TYPE=\"fax,work\";PREF=1:5\r\n"
                                   "item2.TEL;Type=Voice:6\r\n"
                                   "TEL;VALUE=uri;TYPE=\"voice,home\":tel:+1-555-0100;ext=9\r\n");
    const std::vector<VCardReader::Card> cards = ReadAll(bytes);
    ASSERT_EQ(cards.size(), 1u);
    // One element for each TEL line in file order, so position n in both vectors belongs to the
    // n-th TEL above.
    std::vector<bool> fax, work;
    for (const VCardReader::Property& property : cards[0].properties) {
        if (property.name != "TEL") continue;
        // Asked in capitals here and in small letters below, while the lines use both, so the
        // comparison has to ignore case on either side.
        fax.push_back(property.HasType("FAX"));
        work.push_back(property.HasType("work"));
    }
    // The second line, type=fax, is a fax but not work; the last two carry only voice and home and
    // are neither.
    EXPECT_EQ(fax, (std::vector<bool>{true, true, true, true, true, false, false}));
    EXPECT_EQ(work, (std::vector<bool>{true, false, true, true, true, false, false}));
    // VERSION, which Card puts before the body, is property 0, so the TEL lines are 1 to 7: the
    // sixth has the group item2 and the fifth has PREF=1.
    EXPECT_EQ(cards[0].properties[6].group, "item2");
    EXPECT_EQ(cards[0].properties[5].Parameter("PREF"), "1");
    // Both the tel: scheme and the ;ext=9 parameter are taken off the URI.
    EXPECT_EQ(Utf8(VCardContacts::TelNumber(cards[0].properties[7].Text())), "+1-555-0100");
}

TEST(VCardValues, SplittingHonoursEscapes) {
    // An escaped separator stays in its part without the backslash, and a separator at the very
    // end gives one more, empty part.
    EXPECT_EQ(VCardReader::Split(L"Acme\\, Inc.;Sales\\;East;", L';'),
              (std::vector<std::wstring>{L"Acme, Inc.", L"Sales;East", L""}));
    // In a\\,b the first backslash escapes the second, so the comma after them does separate.
    // Looking only at the character before a comma would get this wrong.
    EXPECT_EQ(VCardReader::Split(L"Friends,Work\\, Berlin,a\\\\,b", L','),
              (std::vector<std::wstring>{L"Friends", L"Work, Berlin", L"a\\", L"b"}));
    // The text is C:\temp\n: \t is no escape of the format and is kept as two characters, while \n
    // becomes a line break.
    EXPECT_EQ(VCardReader::Unescape(L"C:\\temp\\n"), L"C:\\temp\n") << "a backslash that escapes nothing stays";
}

// Bad input gives a result that says what is wrong, and memory stays bounded: nothing of a long
// line past the limit is kept.
TEST_F(VCardFileTest, BadInputEndsTheReadingWithItsReason) {
    using Result = VCardReader::Result;
    std::string photo;
    // 137970 lines, each starting with a blank so that it continues the PHOTO line: together one
    // logical line of about 10 MB, which must be passed over without counting against the limits.
    for (int i = 0; i < 10 * 1024 * 1024 / 76; ++i) photo += " QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAx\r\n";
    const struct {
        const char* what;
        // The row with zero bytes gives its length, 7, explicitly, because a string made from the
        // bare literal would end at the first zero.
        std::string bytes;
        // A card is handed out only once its END has been read, so rows that fail inside their
        // first card expect 0 cards, while the unterminated Bob comes after a complete Ann and
        // leaves 1.
        Result result;
        size_t cards;  // read before it
    } cases[] = {
        {"a card never ended", Card("3.0", "FN:Ann\r\n") + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob\r\n",
         Result::Unterminated, 1},
        {"a card begun inside a card", "BEGIN:VCARD\r\nVERSION:3.0\r\nBEGIN:VCARD\r\nFN:Bob\r\nEND:VCARD\r\n",
         Result::NestedBegin, 0},
        {"a line of 1 MB", Card("3.0", "FN:Ann\r\nNOTE:" + std::string(1 << 20, 'x') + "\r\n"), Result::LineTooLong,
         0},
        {"a folded line of 1 MB", Card("3.0", "NOTE:" + std::string(1 << 19, 'x') + "\r\n " + std::string(1 << 19, 'y') + "\r\n"),
         Result::LineTooLong, 0},
        {"zero bytes", Card("3.0", std::string("FN:A\0\x01\x02", 7) + "\r\n"), Result::NotText, 0},
        {"too many properties", Card("3.0", [] {
             std::string lines;
             // The <= makes one line more than the limit allows.
             for (size_t i = 0; i <= VCardReader::kMaxProperties; ++i) lines += "X-N:1\r\n";
             return lines;
         }()),
         Result::CardTooLarge, 0},
        {"a card of more than 1 MB in lines of their limit", Card("3.0", [] {
             std::string lines;
             // 20 lines of 60 KiB are 1200 KiB, above 1 MiB for the card, while each line alone
             // stays within the limit for a line; otherwise the result would be LineTooLong.
             for (int i = 0; i < 20; ++i) lines += "NOTE:" + std::string(60 * 1024, 'n') + "\r\n";
             return lines;
         }()),
         Result::CardTooLarge, 0},
        {"a 10 MB picture is skipped", Card("3.0", "PHOTO;ENCODING=b;TYPE=JPEG:\r\n" + photo + "FN:Ann\r\n"),
         Result::End, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as a value that ReadAll can never leave there, so no row can pass on the initial
        // value.
        Result last = Result::Card;
        const std::vector<VCardReader::Card> cards = ReadAll(c.bytes, last);
        EXPECT_EQ(last, c.result);
        EXPECT_EQ(cards.size(), c.cards);
        // The cards returned before an error are held to the line limit too.
        for (const VCardReader::Card& card : cards)
            for (const VCardReader::Property& property : card.properties)
                EXPECT_LE(property.value.size(), VCardReader::kMaxLineBytes);
    }
}

// Blank lines, leading spaces, small letters and a byte-order mark may come before or in the first
// BEGIN, but any other text ahead of it, or an empty file, means no.
TEST_F(VCardFileTest, OnlyAFileThatBeginsWithACardIsTakenForOne) {
    const struct {
        std::string bytes;
        bool vcard;
    } cases[] = {
        {"BEGIN:VCARD\r\n", true},
        {"\xEF\xBB\xBF\r\n  begin:vcard\r\n", true},
        {Utf16("BEGIN:VCARD\r\n", false), true},
        {Utf16("\r\nBEGIN:VCARD\r\n", true), true},
        {"Name,Fax\r\nBEGIN:VCARD\r\n", false},
        {std::string("\0\0BEGIN:VCARD", 13), false},
        {"", false},
    };
    for (const auto& c : cases) {
        UniqueFile file = Open(c.bytes);
        EXPECT_EQ(VCardReader::IsVCardFile(file.get()), c.vcard) << c.bytes;
        LARGE_INTEGER position = {};
        // Moving by zero from the current position only reports it. The check must leave the
        // handle at the start, because the same handle is then given to a VCardReader, as the
        // round-trip test does.
        SetFilePointerEx(file.get(), LARGE_INTEGER{}, &position, FILE_CURRENT);
        EXPECT_EQ(position.QuadPart, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Cards to contacts

struct Expected {
    // Fields left empty here must come out empty in the contact; nothing is skipped in the
    // comparison.
    std::string name;
    // Compared in order, since the order of the faxes is part of what is expected.
    std::vector<std::string> faxes;
    std::string organization, phone, email, mailbox;
    std::vector<std::string> groups;
};

// In the first row the faxes stand in the file as 3 (no place), 2 (home), 1 (work) and 0
// (preferred), so keeping file order would fail; the result must be 0, 1, 2, 3. The phone is the
// work number 030 although the mobile number comes earlier.
TEST_F(VCardFileTest, CardsBecomeTheContactsAUserExpects) {
    const struct {
        const char* what;
        std::string card;
        Expected expected;
    } cases[] = {
        {"FN before N; every fax, preferred first, then work, home, other",
         Card("3.0",
              "N:Lee;Ann;;;\r\nFN:Ann Lee\r\nTEL;TYPE=fax:3\r\nTEL;TYPE=HOME,FAX:2\r\nTEL;TYPE=WORK,FAX:1\r\n"
              "TEL;TYPE=fax,pref:0\r\nTEL;TYPE=CELL:0170\r\nTEL;TYPE=WORK,VOICE:030\r\nTEL;TYPE=PAGER:9\r\n"),
         {"Ann Lee", {"0", "1", "2", "3"}, "", "030", "", "", {}}},
        {"N when there is no FN: given, additional, family",
         Card("2.1", "N:M\\;ller;Hans;Peter;Dr.;\r\nTEL;WORK;FAX:5\r\nTEL;HOME;VOICE:6\r\n"),
         {"Hans Peter M;ller", {"5"}, "", "6", "", "", {}}},
        {"ORG's first component, escaped commas and semicolons kept",
         Card("3.0", "FN:Bo\r\nORG:Acme\\, Inc.\\; Ltd;Sales\r\nTEL;TYPE=fax:1\r\n"),
         {"Bo", {"1"}, "Acme, Inc.; Ltd", "", "", "", {}}},
        {"the preferred EMAIL, else the first", Card("4.0", "FN:Cy\r\nEMAIL:a@x\r\nEMAIL;PREF=1:b@x\r\nEMAIL:c@x\r\n"),
         {"Cy", {}, "", "", "b@x", "", {}}},
        {"the first EMAIL", Card("3.0", "FN:Cy\r\nEMAIL;TYPE=INTERNET:a@x\r\nEMAIL:c@x\r\n"),
         {"Cy", {}, "", "", "a@x", "", {}}},
        {"4.0 tel: URIs, PREF numbers",
         Card("4.0",
              "FN:Di\r\nTEL;VALUE=uri;TYPE=\"fax,home\":tel:+49-30-2\r\nTEL;VALUE=uri;TYPE=fax;PREF=2:tel:+49-30-1;ext=5\r\n"
              "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+49-170-1\r\n"),
         {"Di", {"+49-30-1", "+49-30-2"}, "", "+49-170-1", "", "", {}}},
        {"CATEGORIES with an escaped comma inside a name, each name once",
         Card("3.0", "FN:Ed\r\nCATEGORIES:Friends,Work\\, Berlin,Friends\r\nCATEGORIES:Club\r\n"),
         {"Ed", {}, "", "", "", "", {"Friends", "Work, Berlin", "Club"}}},
        {"the mailbox in a NOTE as the export writes it", Card("3.0", "FN:Flo\r\nNOTE:Mailbox: 12\r\n"),
         {"Flo", {}, "", "", "", "12", {}}},
        {"a NOTE that only talks about a mailbox", Card("3.0", "FN:Flo\r\nNOTE:Mailbox: ask Ann\r\n"),
         {"Flo", {}, "", "", "", "", {}}},
        {"a card of an organization alone", Card("2.1", "ORG:Acme;\r\nTEL;FAX:7\r\n"), {"Acme", {"7"}, "Acme", "", "", "", {}}},
        {"a number whose group's label says fax",
         Card("3.0", "FN:H\r\nitem1.TEL:030 1\r\nitem1.X-ABLabel:Voice\r\nitem2.TEL:030 2\r\n"
                     "item2.X-ABLabel:_$!<HomeFax>!$_\r\nitem3.TEL:030 3\r\nitem3.X-ABLabel:Fax (work)\r\n"),
         {"H", {"030 3", "030 2"}, "", "030 1", "", "", {}}},
        {"a fax written twice is one fax", Card("3.0", "FN:G\r\nTEL;TYPE=fax:7\r\nitem1.TEL;TYPE=fax,work:7\r\n"),
         {"G", {"7"}, "", "", "", "", {}}},
    };
    // The last name is the label that marks a mailbox in a NOTE: "Mailbox: 12" gives 12, whereas
    // "Mailbox: ask Ann" gives none.
    VCardContacts contacts({L"Name", L"First name", L"Last name", L"Fax number", L"Organization", L"Phone number",
                            L"E-mail address", L"Mailbox"});
    // All rows share one contacts object, so nothing of an earlier card may show up in a later
    // contact.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<VCardReader::Card> cards = ReadAll(c.card);
        ASSERT_EQ(cards.size(), 1u);
        const ColumnMapping::Contact contact = contacts.Map(cards[0]).contact;
        EXPECT_EQ(Utf8(contact.name), c.expected.name);
        std::vector<std::string> faxes, groups;
        for (const std::wstring& fax : contact.faxes) faxes.push_back(Utf8(fax));
        for (const std::wstring& group : contact.groups) groups.push_back(Utf8(group));
        EXPECT_EQ(faxes, c.expected.faxes);
        EXPECT_EQ(Utf8(contact.organization), c.expected.organization);
        EXPECT_EQ(Utf8(contact.phone), c.expected.phone);
        EXPECT_EQ(Utf8(contact.email), c.expected.email);
        EXPECT_EQ(Utf8(contact.mailbox), c.expected.mailbox);
        EXPECT_EQ(groups, c.expected.groups);
        // Holds for rows without any fax as well: a name with an e-mail address or a category is
        // enough for a contact.
        EXPECT_FALSE(contact.blank);
    }
}

TEST_F(VCardFileTest, GroupCardsNameTheirMembersByUid) {
    // Team stands before both of its members, so its list cannot be turned into entries while it
    // is being read. The UIDs differ in case (AAAA-1, aaaa-1) and in the urn:uuid: prefix, and
    // must match all the same.
    const std::string bytes =
        Card("4.0", "KIND:group\r\nFN:Team\r\nMEMBER:urn:uuid:AAAA-1\r\nMEMBER:urn:uuid:bbbb-2\r\nMEMBER:urn:uuid:none\r\n") +
        Card("4.0", "UID:urn:uuid:aaaa-1\r\nFN:Ann\r\nTEL;TYPE=fax:1\r\n") +
        Card("3.0", "X-ADDRESSBOOKSERVER-KIND:group\r\nFN:Club\r\nX-ADDRESSBOOKSERVER-MEMBER:urn:uuid:bbbb-2\r\n") +
        Card("4.0", "UID:bbbb-2\r\nFN:Bob\r\nTEL;TYPE=fax:2\r\n");
    VCardContacts contacts({});
    std::vector<std::wstring> kinds;
    // Stands in for the ids of stored entries: Ann gets 10 and Bob 11, as only contacts use one
    // up.
    uint16_t id = 10;
    for (const VCardReader::Card& read : ReadAll(bytes)) {
        const VCardContacts::Card card = contacts.Map(read);
        if (card.isGroup) {
            kinds.push_back(L"group " + card.contact.name);
            contacts.NoteGroup(card.contact.name, card.members);
        } else {
            kinds.push_back(L"contact " + card.contact.name);
            // Ties the card's UID to the entries made from it; the parameter is a list, here with
            // a single id.
            contacts.NoteEntries(card.uid, {id++});
        }
    }
    EXPECT_EQ(kinds, (std::vector<std::wstring>{L"group Team", L"contact Ann", L"group Club", L"contact Bob"}));
    // Called only after the loop, when the UIDs of all contacts are known.
    const auto groups = contacts.ResolvedGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, L"Team");
    // The third member, urn:uuid:none, belongs to no card and is left out without spoiling the
    // group.
    EXPECT_EQ(groups[0].second, (std::vector<uint16_t>{10, 11}));
    EXPECT_EQ(groups[1].first, L"Club");
    EXPECT_EQ(groups[1].second, (std::vector<uint16_t>{11}));
}

// ---------------------------------------------------------------------------------------------
// The writer

TEST(VCardWriterCards, ACardHoldsEveryFieldEscapedAndFolded) {
    VCardWriter writer(L"Mailbox");
    // The fields are, in order, name, fax, organization, phone, e-mail, mailbox and groups.
    VCardWriter::Entry entry{L"M\u00fcller, Hans", L"+49 30 1", L"Acme; Inc.", L"030 2", L"h@x", L"7",
                             {L"Kunden", L"Work, Berlin"}};
    // The comma in the name is escaped in FN, but in N it decides the split: what precedes it is
    // the family name. Commas between categories stay bare, and only the one inside "Work, Berlin"
    // is escaped.
    EXPECT_EQ(writer.CardText(entry),
              "BEGIN:VCARD\r\nVERSION:3.0\r\n"
              "FN:M\xC3\xBCller\\, Hans\r\n"
              "N:M\xC3\xBCller;Hans;;;\r\n"
              "TEL;TYPE=WORK,FAX:+49 30 1\r\n"
              "ORG:Acme\\; Inc.\r\n"
              "TEL;TYPE=WORK,VOICE:030 2\r\n"
              "EMAIL;TYPE=INTERNET:h@x\r\n"
              "NOTE:Mailbox: 7\r\n"
              "CATEGORIES:Kunden,Work\\, Berlin\r\n"
              "END:VCARD\r\n");
    // Without a comma the last word becomes the family name, so N is Lee;Ann. Empty fields produce
    // no line at all.
    VCardWriter::Entry bare{L"Ann Lee", L"1", L"", L"", L"", L"", {}};
    EXPECT_EQ(writer.CardText(bare), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Lee\r\nN:Lee;Ann;;;\r\nTEL;TYPE=WORK,FAX:1\r\nEND:VCARD\r\n");
}

TEST(VCardWriterCards, FoldingKeepsLinesTo75OctetsAndCharactersWhole) {
    // The letters take 1, 2 and 3 octets in UTF-8, so the limit falls at different places within
    // them. In the last text FN:bbb is 6 octets and 34 letters bring it to 74; a 35th would make
    // 76, so that line has to stop short of 75.
    for (const std::wstring& text : {std::wstring(200, L'a'), std::wstring(100, L'\u00fc'), std::wstring(60, L'\u20ac'),
                                     std::wstring(3, L'b') + std::wstring(40, L'\u05d0')}) {
        const std::string line = "FN:" + Utf8(text);
        const std::string folded = VCardWriter::Fold(line);
        std::string unfolded;
        size_t start = 0;
        while (start < folded.size()) {
            const size_t end = folded.find("\r\n", start);
            // The last line must end in CR LF too. The test has to stop here if it does not, since
            // npos + 2 wraps round to 1 and the loop might never finish.
            ASSERT_NE(end, std::string::npos);
            const std::string part = folded.substr(start, end - start);
            // The blank that starts a continuation line counts towards the limit, the CR LF does
            // not.
            EXPECT_LE(part.size(), VCardWriter::kFoldOctets);
            // Half a character would not survive the way to UTF-16 and back unchanged.
            EXPECT_TRUE(CKString::FromUtf8(part.c_str()).GetAsUtf8() == part) << "no character cut";
            // Takes one character off every line but the first; the check below makes sure that it
            // was the fold's blank.
            unfolded += start == 0 ? part : part.substr(1);
            if (start > 0) {
                EXPECT_EQ(part[0], ' ');
            }
            start = end + 2;
        }
        EXPECT_EQ(unfolded, line);
    }
}

// What the writer writes, the reader and the mapping read back as it was.
TEST_F(VCardFileTest, WrittenCardsReadBackAsTheyWere) {
    // The second entry has a backslash and 40 letters of 2 octets each, so its FN must be both
    // escaped and folded; the empty fields must come back empty.
    const std::vector<VCardWriter::Entry> entries = {
        {L"Anna Schmidt", L"+49 30 1111", L"Acme, Inc.", L"030 1", L"anna@example.com", L"7", {L"Friends", L"A;B"}},
        {L"J\u00fcrgen M\u00fcller \\ " + std::wstring(40, L'\u00e9'), L"0049 89 2222", L"M\u00fcller & S\u00f6hne", L"", L"",
         L"", {}},
        {L"Clara", L"3333", L"", L"", L"", L"", {}},
    };
    const std::wstring path = folder.Path(L"written.vcf");
    VCardWriter writer(L"Mailbox");
    size_t next = 0;
    DWORD error = 0;
    ASSERT_TRUE(writer.WriteFile(
        path,
        [&](VCardWriter::Entry& entry) {
            if (next == entries.size()) return false;
            // The whole entry is assigned, so no field of the one before can remain in it; false,
            // with nothing assigned, ends the list.
            entry = entries[next++];
            return true;
        },
        error));
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    // Runs on the very handle the reader gets next and relies on the position being put back to
    // the start.
    ASSERT_TRUE(VCardReader::IsVCardFile(file.get()));
    VCardReader reader(file.get());
    ASSERT_TRUE(reader.Begin());
    // Only the mailbox label is needed here, and it must be the word given to the writer, or the
    // NOTE would not be recognised as a mailbox.
    VCardContacts contacts({L"", L"", L"", L"", L"", L"", L"", L"Mailbox"});
    VCardReader::Card card;
    for (const VCardWriter::Entry& entry : entries) {
        // Stops at the first card that is missing, as the comparisons below would otherwise look
        // at the card of the entry before.
        ASSERT_EQ(reader.Next(card), VCardReader::Result::Card);
        const ColumnMapping::Contact contact = contacts.Map(card).contact;
        EXPECT_EQ(contact.name, entry.name);
        EXPECT_EQ(contact.faxes, std::vector<std::wstring>{entry.fax});
        EXPECT_EQ(contact.organization, entry.organization);
        EXPECT_EQ(contact.phone, entry.phone);
        EXPECT_EQ(contact.email, entry.email);
        EXPECT_EQ(contact.mailbox, entry.mailbox);
        EXPECT_EQ(contact.groups, entry.groups);
    }
    // No card beyond those of the entries, and a proper end of the file.
    EXPECT_EQ(reader.Next(card), VCardReader::Result::End);
}

// A file that cannot be put in place leaves the target as it was and no temporary file behind.
TEST_F(VCardFileTest, AFailedWriteLeavesTheTargetAndNothingElse) {
    // A folder takes the target's name, so the finished file cannot be put in its place.
    const std::wstring folderTarget = folder.Path(L"a folder.vcf");
    ASSERT_TRUE(CreateDirectoryW(folderTarget.c_str(), nullptr));
    VCardWriter writer(L"Mailbox");
    DWORD error = 0;
    int given = 0;
    EXPECT_FALSE(writer.WriteFile(
        folderTarget,
        [&](VCardWriter::Entry& entry) {
            entry.name = L"Ann";
            // Calls 1 to 3 return true and the fourth false, so there are three entries to write
            // before the end.
            return given++ < 3;
        },
        error));
    EXPECT_NE(error, 0u);
    EXPECT_NE(GetFileAttributesW(folderTarget.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    WIN32_FIND_DATAW found;
    // Searches the folder that holds the target; a search without a match gives no handle.
    UniqueFindHandle find(FindFirstFileW(folder.Path(L"*.tmp").c_str(), &found));
    EXPECT_FALSE(find) << "no temporary file is left";
    // Here the folder in the path does not exist and there are no entries; this too must be
    // reported as a failure.
    EXPECT_FALSE(writer.WriteFile(folder.Path(L"no such folder\\x.vcf"), [](VCardWriter::Entry&) { return false; }, error));
}

}  // namespace
