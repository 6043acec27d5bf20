/*
 * Drives the phone book database directly: adding, changing and counting records, and creating,
 * filling and renaming groups. Each test writes a book from a text listing, opens it, then checks
 * three things together: the call's return value, what is stored afterwards, and which windows the
 * catcher recorded. Group calls share one current record inside the database: ReadById fills it,
 * and CurrentGroupMemberIds, ListGroupMembers and RenameGroup work on it, so a group has to be
 * read before they are used. The lookup helpers here fill fresh records of their own instead.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "ModelFixture.h"

namespace {

class GroupOperationsTest : public ModelTest {
protected:
    PhonebookDB& db() { return model->DB(); }
    // Passing kNoId makes the lookup go by name and fax number. A miss is only an EXPECT failure,
    // so the test runs on with the id of an unfilled record; look for "missing record" first when
    // later checks fail too.
    uint16_t IdOf(const wchar_t* name, const wchar_t* fax) {
        auto record = db().NewRecord();
        EXPECT_EQ(db().GetRecord(*record, name, fax, kpbdb::kNoId), 0) << "missing record";
        return static_cast<uint16_t>(record->Id());
    }
    // The reverse lookup: name and number stay empty and the id decides. A missing id gives a
    // marker text, so the caller's comparison fails readably.
    std::wstring NameOf(uint16_t id) {
        auto record = db().NewRecord();
        if (db().GetRecord(*record, L"", L"", id) != 0) return L"<missing>";
        return record->Name().GetString();
    }
    // Builds a record in memory only; nothing reaches the book until it goes to AddRecord or
    // ModifyRecord. In these tests kind 1 is an entry and kind 2 a group.
    std::unique_ptr<EngineRecord> Record(uint8_t kind, const wchar_t* name, const wchar_t* fax = L"") {
        auto record = db().NewRecord();
        record->SetKind(kind);
        record->SetName(name, 31);
        record->SetFaxNumber(fax, 46);
        return record;
    }
    size_t RecordCount() {
        EntryList list;
        // The empty search has to come before loading, so that no earlier filter narrows the
        // count. With true the groups are loaded as well: the small listing gives 4 here, but 3
        // entries when AddMembers' test passes false.
        db().ApplySearch(L"");
        db().LoadAll(list, true);
        return list.Count();
    }
};

TEST_F(GroupOperationsTest, DuplicatesAreRefusedWithTheirMessages) {
    struct Case {
        const char* format;
        const wchar_t* file;
        uint8_t kind;
        const wchar_t* name;
        const wchar_t* fax;
        // The caption depends on the format for entries only: the old "pb" book has its own text
        // for a taken entry, while a taken group reads the same in both.
        UINT caption;
    } cases[] = {{"kpb2", L"d.kpb2", 1, L"Anna Schmidt", L"+49 30 1111", TextId::EntryExistsCaption},
                 {"pb", L"d.pb", 1, L"Anna Schmidt", L"+49 30 1111", TextId::EntryExistsCaptionOldBook},
                 {"kpb2", L"e.kpb2", 2, L"Friends", L"", TextId::GroupExistsCaption},
                 {"pb", L"e.pb", 2, L"Friends", L"", TextId::GroupExistsCaption}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Open(Book(c.file, c.format, SmallListing())));
        catcher->Clear();
        auto record = Record(c.kind, c.name, c.fax);
        // The second argument decides only whether the refusal is shown. The result is the same
        // either way, so the quiet call must leave the catcher at 0 and the next one bring it to
        // 1.
        EXPECT_EQ(db().AddRecord(*record, false), kpbdb::kResultExists);
        EXPECT_EQ(catcher->Count(), 0u);
        EXPECT_EQ(db().AddRecord(*record, true), kpbdb::kResultExists);
        ASSERT_EQ(catcher->Count(), 1u) << c.format;
        const DialogCatcher::Shown& shown = catcher->Last();
        EXPECT_TRUE(shown.messageDialog);
        EXPECT_EQ(shown.caption, Text(c.caption)) << c.format;
        const CKString expected = c.kind == 1 ? FormatText<TextId::EntryExistsMessage>(c.name, c.fax)
                                              : FormatText<TextId::GroupExistsMessage>(c.name);
        EXPECT_STREQ(shown.text.c_str(), expected);
        EXPECT_EQ(shown.button, Text(TextId::CloseButton));
        EXPECT_EQ(RecordCount(), 4u);
        db().Close();
    }
}

TEST_F(GroupOperationsTest, FullBookRefusesWithItsCapacity) {
    std::string listing;
    for (int i = 0; i < 1000; ++i)
        listing += pbtest::EntryLine("Entry " + std::to_string(i), std::to_string(i));
    ASSERT_TRUE(Open(Book(L"full.kpb", "kpb", listing)));
    // True means full, and the count is compared for equality: 1000 is full, while 999 and 1001
    // are not, even with messages allowed.
    EXPECT_TRUE(db().CheckCapacity(1000, false));
    EXPECT_FALSE(db().CheckCapacity(999, true));
    EXPECT_FALSE(db().CheckCapacity(1001, true));
    EXPECT_EQ(catcher->Count(), 0u);
    auto record = Record(1, L"One more", L"1");
    EXPECT_EQ(db().AddRecord(*record, true), kpbdb::kResultBookFull);
    EXPECT_TRUE(db().CheckCapacity(1000, true));
    // One window comes from the refused AddRecord and one from CheckCapacity with messages on; the
    // quiet check above added none.
    ASSERT_EQ(catcher->Count(), 2u);
    for (const DialogCatcher::Shown& shown : catcher->Windows()) {
        EXPECT_TRUE(shown.messageDialog);
        EXPECT_EQ(shown.caption, Text(TextId::PhoneBookFullCaption));
        EXPECT_STREQ(shown.text.c_str(), FormatText<TextId::PhoneBookFullMessage>(1000u));
    }
}

TEST_F(GroupOperationsTest, ModifyToATakenNameWarnsInAMessageBox) {
    ASSERT_TRUE(Open(Book(L"m.kpb2", "kpb2", SmallListing())));
    // Clara's record is to take over Anna's name and number, which another record already holds.
    // The outcome comes back through the result parameter, and Clara must keep her own name.
    const uint16_t id = IdOf(L"Clara Weiss", L"3333");
    auto record = Record(1, L"Anna Schmidt", L"+49 30 1111");
    int32_t result = -1;
    db().ModifyRecord(id, *record, result);
    EXPECT_EQ(result, kpbdb::kResultExists);
    ASSERT_EQ(catcher->Count(), 1u);
    // Changing a record warns in a plain message box owned by the host window, whereas AddRecord
    // uses the message dialog.
    EXPECT_FALSE(catcher->Last().messageDialog);
    EXPECT_EQ(catcher->Last().caption, Text(TextId::EntryExistsCaption));
    EXPECT_STREQ(catcher->Last().text.c_str(),
                 FormatText<TextId::EntryExistsMessage>(L"Anna Schmidt", L"+49 30 1111"));
    EXPECT_EQ(catcher->Last().owner, host.Window());
    EXPECT_EQ(catcher->Last().boxStyle, UINT(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(NameOf(id), L"Clara Weiss");
}

TEST_F(GroupOperationsTest, GroupMembershipReadAndChanged) {
    for (const char* format : {"kpb2", "pb"}) {
        const std::wstring path = Book(format[0] == 'k' ? L"grp.kpb2" : L"grp.pb", format, SmallListing());
        ASSERT_TRUE(Open(path));
        const uint16_t friends = IdOf(L"Friends", L"");
        const uint16_t anna = IdOf(L"Anna Schmidt", L"+49 30 1111");
        const uint16_t bernd = IdOf(L"bernd Maier", L"+49 89 2222");
        const uint16_t clara = IdOf(L"Clara Weiss", L"3333");
        ASSERT_TRUE(db().ReadById(friends));
        // The vectors are compared in order, so this fixes the sequence of members as well as who
        // belongs.
        EXPECT_EQ(db().CurrentGroupMemberIds(), (std::vector<uint16_t>{anna, clara}));
        EntryList members;
        db().ListGroupMembers(members);
        ASSERT_EQ(members.Count(), 2u);
        EXPECT_STREQ(members[0]->name, L"Anna Schmidt");
        EXPECT_STREQ(members[1]->name, L"Clara Weiss");

        // By name and number, then the group is read again into the scratch record.
        EXPECT_FALSE(db().AddToGroupByNameAndNumber(friends, L"Nobody", L"1"));
        // An empty name is refused just like an unknown one, and neither call may change the
        // group.
        EXPECT_FALSE(db().AddToGroupByNameAndNumber(friends, L"", L"1"));
        EXPECT_TRUE(db().AddToGroupByNameAndNumber(friends, L"bernd Maier", L"+49 89 2222"));
        // The new member goes to the end: {anna, clara} becomes {anna, clara, bernd}. No ReadById
        // is needed before this check.
        EXPECT_EQ(db().CurrentGroupMemberIds(), (std::vector<uint16_t>{anna, clara, bernd}));

        EXPECT_EQ(db().RemoveMember(friends, anna), 0);
        // No record in this book has the id 0x7000, as the failing ReadById below confirms. The
        // unknown id must not end up in the member list.
        EXPECT_EQ(db().AddMember(friends, 0x7000), kpbdb::kResultNotFound);
        ASSERT_TRUE(db().ReadById(friends));
        EXPECT_EQ(db().CurrentGroupMemberIds(), (std::vector<uint16_t>{clara, bernd}));
        EXPECT_FALSE(db().ReadById(0x7000));
        db().Close();
    }
}

TEST_F(GroupOperationsTest, AddMembersAddsEachEntryAndStopsAtTheFirstFailure) {
    ASSERT_TRUE(Open(Book(L"am.kpb2", "kpb2", SmallListing())));
    EntryList entries;
    db().ApplySearch(L"");
    db().LoadAll(entries, false);
    CKString name = L"Team";
    uint16_t team = 0;
    ASSERT_TRUE(db().CreateGroup(name, &team, true));
    // An empty list counts as failure, not as a success with nothing to do.
    EXPECT_FALSE(db().AddMembers(team, EntryList()));
    ASSERT_TRUE(db().AddMembers(team, entries));
    // Read without a ReadById in between: AddMembers leaves the group it filled as the current
    // record.
    EXPECT_EQ(db().CurrentGroupMemberIds().size(), 3u);

    CKString other = L"Other";
    uint16_t otherId = 0;
    ASSERT_TRUE(db().CreateGroup(other, &otherId, true));
    // The unknown entry sits between two stored ones. The first is added, the second fails, and
    // the third is never tried, which leaves 1 member: what was added before the failure is not
    // taken back.
    EntryList withStranger;
    withStranger.Append(entries[0]);
    auto* stranger = new PhonebookEntry{};
    lstrcpyW(stranger->name, L"Stranger");
    lstrcpyW(stranger->faxNumber, L"999");
    stranger->imageId = PhonebookEntry::kImageEntry;
    withStranger.Append(EntryRef(stranger));
    withStranger.Append(entries[2]);
    EXPECT_FALSE(db().AddMembers(otherId, withStranger));
    ASSERT_TRUE(db().ReadById(otherId));
    EXPECT_EQ(db().CurrentGroupMemberIds().size(), 1u);
    EXPECT_EQ(catcher->Count(), 0u);
}

TEST_F(GroupOperationsTest, CreateGroupStripsBracketsAndReportsTakenNames) {
    ASSERT_TRUE(Open(Book(L"cg.kpb2", "kpb2", SmallListing())));
    CKString name = L"[Colleagues]";
    uint16_t id = 0;
    ASSERT_TRUE(db().CreateGroup(name, &id, true));
    EXPECT_NE(id, 0);
    EXPECT_EQ(NameOf(id), L"Colleagues");
    CKString again = L"Friends";
    EXPECT_FALSE(db().CreateGroup(again, &id, true));
    // The id still held the first group's value before this call, so a failure must clear it.
    EXPECT_EQ(id, 0);
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_EQ(catcher->Last().caption, Text(TextId::GroupExistsCaption));
}

TEST_F(GroupOperationsTest, CreateGroupWithoutANameInventsOne) {
    ASSERT_TRUE(Open(Book(L"inv.kpb2", "kpb2", SmallListing())));
    CKString name;
    uint16_t id = 0;
    ASSERT_TRUE(db().CreateGroup(name, &id, false));
    // The name parameter is also an output: it comes back as the bare resource text, while the
    // stored name has a number appended to it.
    EXPECT_STREQ(name, TextResourceLoader::LoadStringW(TextId::NewGroup));
    const std::wstring stored = NameOf(id);
    const std::wstring prefix = name.GetString();
    ASSERT_EQ(stored.compare(0, prefix.size(), prefix), 0) << std::string(stored.begin(), stored.end());
    const std::wstring number = stored.substr(prefix.size());
    // Cutting off the prefix is valid only because the assertion above has shown that the stored
    // name starts with it. The rest must be digits and nothing else.
    ASSERT_FALSE(number.empty());
    EXPECT_EQ(number.find_first_not_of(L"0123456789"), std::wstring::npos);
}

TEST_F(GroupOperationsTest, CreateGroupTriesAnotherNumberWhileTheNameIsTaken) {
    // The generator is seeded with the tick count: every name it gives first for the seeds of
    // a window a little ahead is taken already, and the call is made inside that window.
    const std::wstring prefix = Text(TextId::NewGroup);
    const DWORD from = GetTickCount() + 2000;
    const DWORD until = from + 500;
    // A set, because different seeds can give the same first number and a repeated group name
    // would be a duplicate in the listing.
    std::set<std::wstring> taken;
    for (DWORD tick = from; tick < until; ++tick) {
        srand(tick);
        taken.insert(prefix + std::to_wstring(rand()));
    }
    std::string listing;
    for (const std::wstring& n : taken) listing += "G\t" + std::string(n.begin(), n.end()) + "\n";
    ASSERT_TRUE(Open(Book(L"taken.kpb2", "kpb2", listing)));
    const size_t before = RecordCount();
    // Past the start of the window, the unsigned difference given to Sleep would wrap round to a
    // wait of many days.
    if (GetTickCount() >= from) GTEST_SKIP() << "making the book took longer than the window ahead";
    Sleep(from - GetTickCount());
    CKString name;
    uint16_t id = 0;
    ASSERT_TRUE(db().CreateGroup(name, &id, false));
    // Shows that the generator was seeded inside the window. Later than that, the first number
    // might have been free and the retry never exercised.
    ASSERT_LT(GetTickCount(), until);
    EXPECT_EQ(RecordCount(), before + 1);
    EXPECT_EQ(taken.count(NameOf(id)), 0u);
    EXPECT_EQ(catcher->Count(), 0u);
}

TEST_F(GroupOperationsTest, CreateGroupInAReadOnlyBookFailsInsteadOfTryingForever) {
    const std::wstring path = Book(L"rog.kpb2", "kpb2", SmallListing());
    ASSERT_TRUE(Open(path, true));
    CKString name;
    // Starts at a value other than 0 so that the check below proves the failed call cleared it.
    uint16_t id = 7;
    // With no name given, numbers are tried while the name is taken. A refused write is a
    // different failure and has to end that loop at once.
    EXPECT_FALSE(db().CreateGroup(name, &id, true));
    EXPECT_EQ(id, 0);
    CKString named = L"Named";
    EXPECT_FALSE(db().CreateGroup(named, &id, true));
    EXPECT_EQ(catcher->Count(), 0u);
}

TEST_F(GroupOperationsTest, RenameGroup) {
    ASSERT_TRUE(Open(Book(L"rn.kpb2", "kpb2", SmallListing() + "G\tFamily\n")));
    const uint16_t friends = IdOf(L"Friends", L"");
    ASSERT_TRUE(db().ReadById(friends));
    // An empty new name counts as success and leaves the group as it is.
    EXPECT_TRUE(db().RenameGroup(L""));
    EXPECT_EQ(NameOf(friends), L"Friends");
    EXPECT_TRUE(db().RenameGroup(L"[Best friends]"));
    EXPECT_EQ(NameOf(friends), L"Best friends");
    // Renaming keeps the members.
    ASSERT_TRUE(db().ReadById(friends));
    EXPECT_EQ(db().CurrentGroupMemberIds().size(), 2u);
    // "Family" is the extra group added to the listing. The refusal must leave the name from the
    // previous rename in place.
    EXPECT_FALSE(db().RenameGroup(L"Family"));
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_FALSE(catcher->Last().messageDialog);
    EXPECT_EQ(catcher->Last().caption, Text(TextId::GroupExistsCaption));
    EXPECT_STREQ(catcher->Last().text.c_str(), FormatText<TextId::GroupExistsMessage>(L"Family"));
    EXPECT_EQ(NameOf(friends), L"Best friends");
}

TEST_F(GroupOperationsTest, RenameInAReadOnlyBookReportsFailure) {
    ASSERT_TRUE(Open(Book(L"rnro.kpb2", "kpb2", SmallListing()), true));
    ASSERT_TRUE(db().ReadById(IdOf(L"Friends", L"")));
    // Fails silently: a window is shown for a taken name, not for a book that cannot be written.
    EXPECT_FALSE(db().RenameGroup(L"Other"));
    EXPECT_EQ(catcher->Count(), 0u);
}

TEST_F(GroupOperationsTest, RightToLeftLanguageReadsMessageBoxesRightToLeft) {
    ASSERT_TRUE(pbtest::UseLanguage(L"he-IL"));
    {
        // A database of its own, created after the language switch and gone at the end of the
        // block, before English is set again.
        PhonebookDB hebrew(host.Window());
        hebrew.PrepareOpen();
        ASSERT_TRUE(hebrew.Open(Book(L"rtl.kpb2", "kpb2", SmallListing() + "G\tFamily\n").c_str(), 0, false));
        auto record = hebrew.NewRecord();
        ASSERT_EQ(hebrew.GetRecord(*record, L"Friends", L"", kpbdb::kNoId), 0);
        ASSERT_TRUE(hebrew.ReadById(static_cast<uint16_t>(record->Id())));
        EXPECT_FALSE(hebrew.RenameGroup(L"Family"));
    }
    // The language goes back before the window is checked, so a failing check below cannot leave
    // later tests in Hebrew.
    ASSERT_TRUE(pbtest::UseLanguage(L"en-US"));
    ASSERT_EQ(catcher->Count(), 1u);
    // The same flags as the English warning for a taken name, plus right-to-left reading.
    EXPECT_EQ(catcher->Last().boxStyle, UINT(MB_OK | MB_ICONWARNING | MB_RTLREADING));
}

}  // namespace
