/*
 * Exercises the phone book's counted references, its entry list, the engine record in its wide and
 * narrow forms, and the conversions between record and entry. The reference and list tests take
 * the pool's block count first and compare against it later, so blocks held elsewhere don't
 * matter. The conversion tests fill one side by hand and check the other, while the last test
 * sends a mailbox number through an open book and reads it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineRecord.h"
#include "EntryList.h"
#include "EntryRef.h"
#include "ModelFixture.h"
#include "PhonebookDB.h"
#include "UtilitiesDllPerThreadStorage.h"

namespace {

size_t BlocksInUse() { return UtilitiesDllPerThreadStorage::GetSharedPointerPool().GetBlocksInUse(); }

// An entry that reports its own destruction through an outside counter. The counter is raised, not
// set, so a second deletion would show as 2.
struct CountedObject : PhonebookEntry {
    explicit CountedObject(int* deleted) : deleted(deleted) {
        // Clears the base part alone; the derived pointer, already set by the initializer, must
        // keep its value for the destructor.
        std::memset(static_cast<PhonebookEntry*>(this), 0, sizeof(PhonebookEntry));
    }
    ~CountedObject() { ++*deleted; }
    int* deleted;
};

TEST(EntryRef, CountsCopiesAndFreesObjectAndBlockWithTheLast) {
    const size_t before = BlocksInUse();
    int deleted = 0;
    {
        CountedRef<CountedObject> first(new CountedObject(&deleted));
        EXPECT_EQ(first.UseCount(), 1);
        EXPECT_EQ(BlocksInUse(), before + 1);
        {
            CountedRef<CountedObject> second = first;
            EXPECT_EQ(first.UseCount(), 2);
            EXPECT_EQ(second.Block(), first.Block());
        }
        EXPECT_EQ(first.UseCount(), 1);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(BlocksInUse(), before);
}

TEST(EntryRef, ReferenceToNoObjectStillHasABlockAndNotOwnedObjectsSurvive) {
    const size_t before = BlocksInUse();
    {
        EntryRef empty;
        EXPECT_FALSE(empty);
        // Even without an object there is a block, so Block() can't be used to test for an empty
        // reference; the conversion to bool can.
        ASSERT_NE(empty.Block(), nullptr);
        EXPECT_EQ(empty.Block()->object, nullptr);
        EXPECT_EQ(BlocksInUse(), before + 1);
    }
    int deleted = 0;
    // Lives on the stack, so the reference must not delete it; the false below says it isn't
    // owned. The counter is checked before the test ends, where the object's own destructor raises
    // it to 1.
    CountedObject kept(&deleted);
    { CountedRef<CountedObject> borrowed(&kept, false); }
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(BlocksInUse(), before);
}

TEST(EntryList, ClearingReleasesEveryReference) {
    const size_t before = BlocksInUse();
    EntryList list;
    list.Reserve(200);
    for (int i = 0; i < 5; ++i) list.Append(EntryRef(new PhonebookEntry{}));
    // Shares the block of the third entry, so Clear can return only four of the five blocks and
    // must leave this one with a count of 1.
    EntryRef kept = list[2];
    EXPECT_EQ(kept.UseCount(), 2);
    list.Clear();
    EXPECT_EQ(kept.UseCount(), 1);
    EXPECT_EQ(BlocksInUse(), before + 1);
}

// Records as the engine delivers them, for the conversions.
struct Filled {
    std::wstring name, fax, organization, phone, email, mailbox;
};

// Extra field 0 takes the organization, 2 the mailbox, 3 the phone number and 4 the e-mail
// address, the layout MakeEntry is expected to read. Field 1 is left unset.
std::unique_ptr<EngineRecord> MakeRecord(bool wide, uint8_t kind, const Filled& f) {
    auto record = std::make_unique<EngineRecord>(wide, kpbdb::kExtraFieldCount, 2500);
    record->SetId(0x1234);
    record->SetKind(kind);
    record->SetName(f.name.c_str(), 100);
    record->SetFaxNumber(f.fax.c_str(), 100);
    record->SetExtra(0, f.organization.c_str(), 100);
    record->SetExtra(3, f.phone.c_str(), 100);
    record->SetExtra(4, f.email.c_str(), 100);
    record->SetExtra(2, f.mailbox.c_str(), 100);
    return record;
}

TEST(ToEntry, CopiesEntryFieldsAndReadsTheMailboxNumber) {
    struct Case {
        const wchar_t* mailbox;
        // Leading blanks are skipped, a minus sign counts and reading stops at the first other
        // character, so "  12x" gives 12. An empty text and one without digits both give 0.
        int32_t value;
    } cases[] = {{L"007", 7}, {L"", 0}, {L"abc", 0}, {L"  12x", 12}, {L"-5", -5}, {L"999", 999}};
    for (bool wide : {true, false}) {
        for (const Case& c : cases) {
            auto record = MakeRecord(wide, 1, {L"Anna", L"123", L"Acme", L"030", L"a@b.c", c.mailbox});
            const EntryRef entry = PhonebookDB::MakeEntry(*record);
            EXPECT_EQ(entry->id, 0x1234);
            EXPECT_STREQ(entry->name, L"Anna");
            EXPECT_STREQ(entry->faxNumber, L"123");
            EXPECT_STREQ(entry->organization, L"Acme");
            EXPECT_STREQ(entry->phoneNumber, L"030");
            EXPECT_STREQ(entry->emailAddress, L"a@b.c");
            EXPECT_EQ(entry->mailbox, c.value) << (wide ? "wide " : "narrow ") << c.mailbox;
            EXPECT_EQ(entry->imageId, PhonebookEntry::kImageEntry);
        }
    }
}

// Fields at their longest come over whole, and a book with fewer extra fields than the entry
// has room for leaves the others empty, in both forms.
TEST(ToEntry, LongestFieldsComeOverWholeAndMissingExtrasStayEmpty) {
    for (bool wide : {true, false}) {
        EngineRecord record(wide, 1, 2500);  // organization only
        record.SetKind(1);
        // Each is one character short of the entry's buffer, which is 32, 47 and 60 with the
        // terminator.
        const std::wstring name(31, L'n'), fax(46, L'7'), organization(59, L'o');
        record.SetName(name.c_str(), 100);
        record.SetFaxNumber(fax.c_str(), 100);
        record.SetExtra(0, organization.c_str(), 100);
        // The record has one extra field, so index 3 is out of its range; the phone number must
        // come out empty, not as "030".
        record.SetExtra(3, L"030", 100);
        const EntryRef entry = PhonebookDB::MakeEntry(record);
        EXPECT_EQ(std::wstring(entry->name), name) << (wide ? "wide" : "narrow");
        EXPECT_EQ(std::wstring(entry->faxNumber), fax);
        EXPECT_EQ(std::wstring(entry->organization), organization);
        EXPECT_STREQ(entry->phoneNumber, L"");
        EXPECT_STREQ(entry->emailAddress, L"");
        EXPECT_EQ(entry->mailbox, 0);
    }
}

TEST(ToEntry, NegativeIdsAreSignExtended) {
    EngineRecord record(true, 5, 2500);
    // Ids are 16 bits wide in the record, where -2 is 0xFFFE; widening it without the sign would
    // give 65534.
    record.SetId(-2);
    EXPECT_EQ(PhonebookDB::MakeEntry(record)->id, -2);
}

// The opening bracket takes one of the 31 characters. 29 letters and two brackets fit exactly;
// with 30 the closing bracket falls off, and with 31 the last letter goes too.
TEST(ToEntry, GroupNamesGetBracketsCutTo31Characters) {
    struct Case {
        int length;
        std::wstring expected;
    } cases[] = {{5, L"[" + std::wstring(5, L'g') + L"]"},
                 {29, L"[" + std::wstring(29, L'g') + L"]"},
                 {30, L"[" + std::wstring(30, L'g')},
                 {31, L"[" + std::wstring(30, L'g')}};
    for (const Case& c : cases) {
        auto record = MakeRecord(true, 2, {std::wstring(c.length, L'g'), L"", L"Org", L"", L"", L""});
        const EntryRef entry = PhonebookDB::MakeEntry(*record);
        EXPECT_EQ(std::wstring(entry->name), c.expected) << c.length;
        EXPECT_STREQ(entry->organization, L"");
        EXPECT_EQ(entry->imageId, PhonebookEntry::kImageGroup);
    }
}

TEST(FromEntry, CutsEveryFieldToWhatTheFormStores) {
    PhonebookEntry entry = {};
    entry.id = 0x10005;  // only the low 16 bits are an id
    lstrcpynW(entry.name, std::wstring(40, L'n').c_str(), 32);
    lstrcpynW(entry.faxNumber, std::wstring(50, L'1').c_str(), 47);
    lstrcpynW(entry.organization, std::wstring(70, L'o').c_str(), 60);
    lstrcpynW(entry.phoneNumber, std::wstring(60, L'2').c_str(), 47);
    lstrcpynW(entry.emailAddress, std::wstring(70, L'e').c_str(), 60);
    entry.imageId = PhonebookEntry::kImageEntry;
    for (bool wide : {true, false}) {
        EngineRecord record(wide, kpbdb::kExtraFieldCount, 2500);
        // Set anew on each pass, because the cases below leave 999 behind. The record keeps three
        // characters of the mailbox, so 1234 comes out as "123".
        entry.mailbox = 1234;
        PhonebookDB::FromEntry(entry, record);
        EXPECT_EQ(record.Id(), 5);
        EXPECT_EQ(record.Kind(), 1);
        EXPECT_EQ(record.Name().GetLength(), 31);
        EXPECT_EQ(record.FaxNumber().GetLength(), 46);
        EXPECT_EQ(record.Extra(0).GetLength(), 59);
        EXPECT_EQ(record.Extra(3).GetLength(), 46);
        EXPECT_EQ(record.Extra(4).GetLength(), 59);
        EXPECT_STREQ(record.Extra(2), L"123");
        struct Case {
            int32_t mailbox;
            const wchar_t* text;
        } cases[] = {{7, L"007"}, {0, L""}, {42, L"042"}, {999, L"999"}};
        // Numbers are padded to three digits, except that 0 becomes an empty text, which reads
        // back as 0.
        for (const Case& c : cases) {
            record.Reset();
            entry.mailbox = c.mailbox;
            PhonebookDB::FromEntry(entry, record);
            EXPECT_STREQ(record.Extra(2), c.text) << c.mailbox;
        }
    }
}

TEST(FromEntry, GroupMarkersGiveGroupRecords) {
    for (int32_t image : {PhonebookEntry::kImageGroup, PhonebookEntry::kImageGroupAlternate}) {
        PhonebookEntry entry = {};
        entry.imageId = image;
        lstrcpyW(entry.name, L"[Team]");
        EngineRecord record(true, 5, 2500);
        PhonebookDB::FromEntry(entry, record);
        EXPECT_EQ(record.Kind(), 2);
        EXPECT_STREQ(record.Name(), L"[Team]");
    }
}

TEST(EngineRecord, ResetClearsTextsButNotMembers) {
    EngineRecord record(true, 5, 2500);
    record.SetKind(2);
    record.SetName(L"Team", 31);
    record.SetExtra(4, L"x", 59);
    record.Wide()->members[0] = 9;
    record.Wide()->memberCount = 1;
    // The 9 stays in the array after this, and only the count of 0 says it is no longer a member,
    // so readers must go by MemberCount.
    record.Reset();
    EXPECT_EQ(record.Kind(), 1);
    EXPECT_EQ(record.MemberCount(), 0);
    EXPECT_STREQ(record.Name(), L"");
    EXPECT_STREQ(record.Extra(4), L"");
    EXPECT_EQ(record.Wide()->members[0], 9);
}

// Through the engine: the mailbox 7 is stored as "007" and a text without digits reads as 0.
class MailboxThroughEngine : public ModelTest {};

TEST_F(MailboxThroughEngine, SevenIsStoredAs007AndLettersReadAsZero) {
    for (const char* format : {"kpb2", "pb"}) {
        const std::wstring path =
            Book((std::wstring(L"mailbox.") + (format[0] == 'k' ? L"kpb2" : L"pb")).c_str(), format,
                 pbtest::EntryLine("Letters", "1", "", "abc") + pbtest::EntryLine("Seven", "2"));
        ASSERT_TRUE(Open(path));
        PhonebookDB& db = model->DB();
        EntryList list;
        db.LoadAll(list, true);
        ASSERT_EQ(list.Count(), 2u);
        EXPECT_EQ(list[0]->mailbox, 0);
        PhonebookEntry changed = *list[1];
        changed.mailbox = 7;
        auto record = db.NewRecord();
        PhonebookDB::FromEntry(changed, *record);
        // Starts at a value other than success, so a call that leaves it alone fails the test.
        int32_t result = -1;
        db.ModifyRecord(static_cast<uint16_t>(changed.id), *record, result);
        ASSERT_EQ(result, 0);
        // Emptied before reading, so the "007" below comes from the engine and not from what
        // FromEntry wrote.
        record->Reset();
        ASSERT_EQ(db.GetRecord(*record, L"", L"", static_cast<uint16_t>(changed.id)), 0);
        EXPECT_STREQ(record->Extra(2), L"007") << format;
        db.Close();
    }
}

}  // namespace
