// kpbdb.dll through its entry points: results 0, 16 and 18, records, groups, form switching,
// read-only books, bad files and kpbtool.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "KpbdbTestSupport.h"

using namespace kpbdbtest;
using kpbdb::kKindEntry;
using kpbdb::kKindGroup;
using kpbdb::kNoId;

namespace {

// Keeps the order and any duplicates of the items, so a comparison with a literal list checks the
// engine's enumeration order as well as its contents.
std::vector<std::wstring> Names(const std::vector<Item>& items) {
    std::vector<std::wstring> names;
    for (const auto& i : items) names.push_back(i.name);
    return names;
}

// Builds the tab-separated text that MakeBook takes. Listing(2, 1) gives "E\tPerson 0\t5550000\n",
// "E\tPerson 1\t5550001\n" and "G\tGroup 0\n". The running number keeps every name and fax pair
// distinct, so no line is refused as a duplicate, and the groups have no members.
std::string Listing(int entries, int groups = 0) {
    std::string s;
    for (int i = 0; i < entries; ++i)
        s += "E\tPerson " + std::to_string(i) + "\t" + std::to_string(5550000 + i) + "\n";
    for (int i = 0; i < groups; ++i) s += "G\tGroup " + std::to_string(i) + "\n";
    return s;
}

TEST(KpbdbExports, AllTwentyTwoNamesResolve) {
    HMODULE module = LoadLibraryW(EnginePath().c_str());
    ASSERT_NE(module, nullptr);
    for (const char* name : kWideEntryPointNames) EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    for (const char* name : kNarrowEntryPointNames) EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    ASSERT_NE(Wide(), nullptr);
    ASSERT_NE(Narrow(), nullptr);
    // Gives back only the reference taken by LoadLibraryW above; Windows counts references per
    // module, so any other load of the DLL in this process stays valid.
    FreeLibrary(module);
}

TEST(KpbdbCreate, CreatesAnEmptyOpenCurrentBook) {
    TempDir dir;
    TestBook<WideSet> book;
    ASSERT_EQ(book.Create(dir.Path(L"new.kpb2")), 0);
    EXPECT_EQ(book.handle.signature, kpbdb::kWideSignature);
    EXPECT_EQ(book.handle.versionA, 2);
    EXPECT_EQ(book.handle.versionB, 2);
    EXPECT_EQ(book.handle.extraFieldCount, kpbdb::kExtraFieldCount);
    EXPECT_NE(book.handle.isWideFormat, 0);
    EXPECT_TRUE(WideSet::IsOpen(book.handle));

    auto record = book.NewRecord();
    // An empty book answers the very first find2 call with 0 and sets done at once, so a caller
    // must not treat the record as filled. A found record gives a nonzero return from find, as the
    // enumeration order test below shows: these calls do not use the 0, 16 and 18 result codes.
    uint16_t cursor = kpbdb::kCursorStart;
    int32_t done = 0;
    EXPECT_EQ(book.api().find2(&book.handle, &record->pbe, nullptr, &cursor, &done), 0);
    EXPECT_NE(done, 0);

    ASSERT_NE(book.AddEntry(L"Ann", L"123"), kNoId);
    // Reading the entry back after a close and a new open shows that it reached the file and was
    // not just held in memory.
    book.Close();
    ASSERT_EQ(book.Open(dir.Path(L"new.kpb2")), 0);
    EXPECT_EQ(Names(book.Enumerate()), std::vector<std::wstring>{L"Ann"});
}

TEST(KpbdbCreate, ReplacesAnExistingFileAndRefusesEmptyPaths) {
    TempDir dir;
    // The 100000 bytes of 'x' are no book, so creation has to replace the content instead of
    // opening it; the empty enumeration shows that nothing of it is left.
    ASSERT_TRUE(WriteBytes(dir.Path(L"old.kpb2"), std::vector<uint8_t>(100000, 'x')));
    TestBook<WideSet> book;
    ASSERT_EQ(book.Create(dir.Path(L"old.kpb2")), 0);
    EXPECT_TRUE(book.Enumerate().empty());
    // The same book object held a working book until this call. After the refused creation its
    // handle must no longer count as open.
    EXPECT_NE(book.Create(L""), 0);
    EXPECT_FALSE(WideSet::IsOpen(book.handle));
}

// Both sets, each on a book of its own form.
template <class Set>
class KpbdbBothSets : public ::testing::Test {
protected:
    // A fatal assertion here makes googletest skip the test body, so the typed tests can rely on
    // an open, empty book of the set's own form.
    void SetUp() override {
        ASSERT_NE(Set::Get(), nullptr);
        path = dir.Path(std::is_same_v<Set, WideSet> ? L"book.kpb2" : L"book.pb");
        ASSERT_EQ(book.Create(path), 0);
    }
    // Declared before the book because members are destroyed in reverse order: the book goes
    // first, then the directory that holds its file.
    TempDir dir;
    std::wstring path;
    TestBook<Set> book;
};
using Sets = ::testing::Types<WideSet, NarrowSet>;
// Instantiates every TYPED_TEST below once for WideSet and once for NarrowSet, each run with a
// fresh fixture.
TYPED_TEST_SUITE(KpbdbBothSets, Sets);

TYPED_TEST(KpbdbBothSets, RecordKeepsEveryField) {
    // The fixture is a base class that depends on the type parameter, so its members are found
    // only through this->.
    auto& book = this->book;
    // Every text is different, so two swapped fields would show. The umlauts check characters
    // outside ASCII in both sets, and "007" checks that leading zeros survive.
    const uint16_t id = book.AddEntry(L"Hans Müller", L"+49 30 1234567",
                                      {L"Müller & Söhne", L"spare", L"007", L"030 555", L"hans@example.com"});
    ASSERT_NE(id, kNoId);
    // The first pass reads the record from the book as it was created, the second from the file
    // after a close and a new open.
    for (int reopen = 0; reopen < 2; ++reopen) {
        Item item;
        ASSERT_EQ(book.Get(id, &item), 0);
        // The record carries its id as a signed 16-bit number, while the helpers use uint16_t,
        // hence the cast.
        EXPECT_EQ(item.id, int16_t(id));
        EXPECT_EQ(item.kind, kKindEntry);
        EXPECT_EQ(item.name, L"Hans Müller");
        EXPECT_EQ(item.fax, L"+49 30 1234567");
        EXPECT_EQ(item.extras[0], L"Müller & Söhne");
        EXPECT_EQ(item.extras[1], L"spare");
        EXPECT_EQ(item.extras[2], L"007");
        EXPECT_EQ(item.extras[3], L"030 555");
        EXPECT_EQ(item.extras[4], L"hans@example.com");
        EXPECT_TRUE(item.members.empty());
        Item byName;
        // With kNoId in place of an id the record is looked up by its name and fax number, and the
        // id comes back in the item.
        ASSERT_EQ(book.Get(kNoId, &byName, L"Hans Müller", L"+49 30 1234567"), 0);
        EXPECT_EQ(byName.id, int16_t(id));
        book.Close();
        ASSERT_EQ(book.Open(this->path), 0);
    }
}

TYPED_TEST(KpbdbBothSets, TextsWithoutTerminatorStopAtTheBuffer) {
    auto& book = this->book;
    auto record = book.NewRecord();
    // Fill makes a valid record first; the next two lines then overwrite both text buffers to
    // their last element, leaving no terminator in either.
    record->Fill(kKindEntry, L"", L"");
    std::fill(std::begin(record->pbe.name), std::end(record->pbe.name), 'n');
    std::fill(std::begin(record->pbe.faxNumber), std::end(record->pbe.faxNumber), '7');
    // Starts at a value that is not success, so a call that never writes the result cannot pass as
    // 0.
    int32_t result = -1;
    book.api().add(&book.handle, &record->pbe, &result);
    ASSERT_EQ(result, 0);
    Item item;
    // The add call writes the new id back into the caller's record, which is where this lookup
    // takes it from.
    ASSERT_EQ(book.Get(uint16_t(record->pbe.id), &item), 0);
    EXPECT_EQ(item.name, std::wstring(31, L'n'));
    EXPECT_EQ(item.fax, std::wstring(46, L'7'));
}

TYPED_TEST(KpbdbBothSets, DuplicatesAreRefusedWith18) {
    auto& book = this->book;
    const uint16_t ann = book.AddEntry(L"Ann", L"111");
    const uint16_t bob = book.AddEntry(L"Bob", L"222");
    const uint16_t friends = book.AddGroup(L"Friends");
    const uint16_t work = book.AddGroup(L"Work");
    ASSERT_NE(ann, kNoId);
    ASSERT_NE(friends, kNoId);
    // The call is stored as a function so that building the table changes nothing; each operation
    // runs only when the loop reaches its row.
    struct Case {
        const char* what;
        int expected;
        std::function<int()> call;
    };
    // The rows run in this order on one book, so each sees the changes of those before it. Entries
    // are told apart by name and fax together, with case counting, and groups by name alone.
    // Entries and groups do not collide with each other, and a record never counts as a duplicate
    // of itself.
    const Case cases[] = {
        {"same name and fax", 18, [&] { return book.Add(kKindEntry, L"Ann", L"111"); }},
        {"same name, other fax", 0, [&] { return book.Add(kKindEntry, L"Ann", L"112"); }},
        {"same fax, other name", 0, [&] { return book.Add(kKindEntry, L"Anne", L"111"); }},
        {"name differs in case", 0, [&] { return book.Add(kKindEntry, L"ann", L"111"); }},
        {"group of an existing group's name", 18, [&] { return book.Add(kKindGroup, L"Friends"); }},
        {"group named like an entry", 0, [&] { return book.Add(kKindGroup, L"Bob"); }},
        {"entry modified into another", 18, [&] { return book.Modify(bob, kKindEntry, L"Ann", L"111"); }},
        {"entry modified to itself", 0,
         [&] { return book.Modify(ann, kKindEntry, L"Ann", L"111", {L"Org"}); }},
        {"group renamed to another group", 18,
         [&] { return book.Modify(work, kKindGroup, L"Friends", L""); }},
        {"group renamed freely", 0, [&] { return book.Modify(work, kKindGroup, L"Office", L""); }},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;

    Item item;
    ASSERT_EQ(book.Get(bob, &item), 0);
    EXPECT_EQ(item.name, L"Bob");  // the refused modify changed nothing
    ASSERT_EQ(book.Get(work, &item), 0);
    EXPECT_EQ(item.name, L"Office");
}

// Groups and entries are added alternately, so plain insertion order would give a different list
// from the expected one.
TYPED_TEST(KpbdbBothSets, EntriesComeBeforeGroupsAndDoneComesWithTheLast) {
    auto& book = this->book;
    ASSERT_NE(book.AddGroup(L"Early group"), kNoId);
    ASSERT_NE(book.AddEntry(L"Ann", L"1"), kNoId);
    ASSERT_NE(book.AddGroup(L"Late group"), kNoId);
    ASSERT_NE(book.AddEntry(L"Bob", L"2"), kNoId);

    auto record = book.NewRecord();
    uint16_t cursor = kpbdb::kCursorStart;
    int32_t done = 0;
    std::vector<Item> items;
    int calls = 0;
    // The limit of 10 stops a search that never reports done. When the fourth call sets done, the
    // loop ends before calls++ is evaluated again, so calls stays at 4.
    while (!done && calls++ < 10) {
        // Clears the record between calls so that nothing from the previous result can be mistaken
        // for part of the next.
        record->Reset();
        ASSERT_NE(book.api().find(&book.handle, &record->pbe, &cursor, &done), 0);
        items.push_back(record->ToItem());
    }
    ASSERT_EQ(calls, 4);  // the fourth record arrives together with done
    EXPECT_EQ(Names(items), (std::vector<std::wstring>{L"Ann", L"Bob", L"Early group", L"Late group"}));
}

TYPED_TEST(KpbdbBothSets, GroupsHoldTheirMembersAndLoseRemovedEntries) {
    auto& book = this->book;
    const uint16_t ann = book.AddEntry(L"Ann", L"1");
    const uint16_t bob = book.AddEntry(L"Bob", L"2");
    const uint16_t cid = book.AddEntry(L"Cid", L"3");
    const uint16_t g1 = book.AddGroup(L"One");
    const uint16_t g2 = book.AddGroup(L"Two");
    ASSERT_EQ(book.AddToGroup(g1, ann), 0);
    ASSERT_EQ(book.AddToGroup(g1, bob), 0);
    ASSERT_EQ(book.AddToGroup(g1, bob), 0);  // once only
    ASSERT_EQ(book.AddToGroup(g2, bob), 0);
    ASSERT_EQ(book.AddToGroup(g2, cid), 0);

    Item group;
    ASSERT_EQ(book.Get(g1, &group), 0);
    EXPECT_EQ(group.kind, kKindGroup);
    // Members come back in the order they were added, and bob is there once although he was added
    // twice with result 0.
    EXPECT_EQ(group.members, (std::vector<uint16_t>{ann, bob}));
    Item entry;
    ASSERT_EQ(book.Get(bob, &entry), 0);
    EXPECT_TRUE(entry.members.empty());  // entries do not know their groups

    // Removing an entry must also take its id out of every group that holds it; bob is in both
    // groups, so both are checked.
    ASSERT_EQ(book.Remove(bob), 0);
    ASSERT_EQ(book.Get(g1, &group), 0);
    EXPECT_EQ(group.members, std::vector<uint16_t>{ann});
    ASSERT_EQ(book.Get(g2, &group), 0);
    EXPECT_EQ(group.members, std::vector<uint16_t>{cid});

    ASSERT_EQ(book.RemoveFromGroup(g2, cid), 0);
    // Taking out a member that is no longer there still answers 0, just as adding one twice does.
    ASSERT_EQ(book.RemoveFromGroup(g2, cid), 0);
    ASSERT_EQ(book.Get(g2, &group, L"Two", L""), 0);  // by name: a group has no fax number
    EXPECT_TRUE(group.members.empty());

    // Renaming a group keeps its members.
    ASSERT_EQ(book.Modify(g1, kKindGroup, L"First", L""), 0);
    ASSERT_EQ(book.Get(g1, &group), 0);
    EXPECT_EQ(group.members, std::vector<uint16_t>{ann});

    EXPECT_NE(book.AddToGroup(ann, cid), 0) << "an entry is no group";
    EXPECT_NE(book.AddToGroup(g1, g2), 0) << "a group is no member";
    EXPECT_NE(book.AddToGroup(g1, bob), 0) << "removed entry";
    EXPECT_NE(book.AddToGroup(0x1234, ann), 0) << "unknown group";
    EXPECT_NE(book.Remove(bob), 0);
    EXPECT_NE(book.Get(bob), 0);
    ASSERT_EQ(book.Remove(g1), 0);
    EXPECT_EQ(Names(book.Enumerate()), (std::vector<std::wstring>{L"Ann", L"Cid", L"Two"}));
}

TYPED_TEST(KpbdbBothSets, IdsAreUniqueAndNeverReserved) {
    auto& book = this->book;
    std::set<uint16_t> ids;
    uint16_t last = 0;
    // 300 entries go beyond 255, so a plain counter would run into that reserved id.
    for (int i = 0; i < 300; ++i) {
        last = book.AddEntry(L"P" + std::to_wstring(i), L"1");
        ASSERT_NE(last, kNoId);
        EXPECT_TRUE(ids.insert(last).second);
        EXPECT_NE(last, 0);
        EXPECT_NE(last, 255);
        // Ids below 0x8000 stay positive in the record's signed 16-bit id field.
        EXPECT_LT(last, 0x8000);
    }
    // A removed id is not handed out again at once.
    ASSERT_EQ(book.Remove(last), 0);
    const uint16_t next = book.AddEntry(L"New", L"2");
    EXPECT_NE(next, last);
    // Ids are never erased from the set, so this covers every id handed out so far, the removed
    // one included.
    EXPECT_EQ(ids.count(next), 0u);
}

TYPED_TEST(KpbdbBothSets, InvalidRecordsAreRefused) {
    auto& book = this->book;
    EXPECT_NE(book.Add(kKindEntry, L"", L"1"), 0);
    EXPECT_NE(book.Add(3, L"Odd", L"1"), 0);
    auto record = book.NewRecord();
    record->Fill(kKindGroup, L"Bad members", L"");
    // The book is empty, so no record has the id 0x2222. The add call has to check the members and
    // refuse the whole group.
    record->pbe.memberCount = 1;
    record->Members()[0] = 0x2222;
    int32_t result = -1;
    book.api().add(&book.handle, &record->pbe, &result);
    EXPECT_NE(result, 0);
    // A closed handle area is refused.
    book.Close();
    EXPECT_NE(book.Add(kKindEntry, L"Ann", L"1"), 0);
    EXPECT_NE(book.Get(1), 0);
}

TEST(KpbdbCapacity, FullBooksAnswer16) {
    struct Case {
        const char* format;
        int capacity;
    };
    // The limit counts entries and groups together. For 2500 the listing gives 2498 entries and 1
    // group, 2499 records; "Last one" fills the book, and then either kind is answered with 16.
    // Removing one record makes room for exactly one more, of either kind.
    for (const Case& c : {Case{"kpb2", 2500}, Case{"kpb", 1000}, Case{"pb", 1000}}) {
        SCOPED_TRACE(c.format);
        TempDir dir;
        const std::wstring path = dir.Path(L"full");
        ASSERT_TRUE(MakeBook(path, c.format, Listing(c.capacity - 2, 1)));
        // Generic because the two TestBook types are unrelated. A failed ASSERT inside returns
        // from the lambda only, and the loop goes on with the next format.
        auto check = [&](auto& book) {
            ASSERT_EQ(book.Open(path), 0);
            EXPECT_EQ(book.Capacity(), c.capacity);
            uint16_t id = book.AddEntry(L"Last one", L"9");
            ASSERT_NE(id, kNoId);
            EXPECT_EQ(book.Add(kKindEntry, L"One too many", L"9"), 16);
            EXPECT_EQ(book.Add(kKindGroup, L"Group too many"), 16);
            ASSERT_EQ(book.Remove(id), 0);
            EXPECT_EQ(book.Add(kKindGroup, L"Group fits"), 0);
            EXPECT_EQ(book.Enumerate().size(), size_t(c.capacity));
        };
        // A pb book has to be filled through the narrow set, since a set refuses to work on a book
        // of the other form.
        if (std::string(c.format) == "pb") {
            TestBook<NarrowSet> book;
            check(book);
        } else {
            TestBook<WideSet> book;
            check(book);
        }
    }
}

TEST(KpbdbForms, EachSetOpensEveryBookAndTellsItsForm) {
    struct Case {
        const char* format;
        bool wide;
        uint8_t versionA, versionB;
    };
    const Case cases[] = {{"kpb2", true, 2, 2}, {"kpb", true, 2, 1}, {"pb", false, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TempDir dir;
        const std::wstring path = dir.Path(L"book");
        ASSERT_TRUE(MakeBook(path, c.format, "E\tAnn\t1\nG\tTeam\tAnn\t1\n"));

        TestBook<WideSet> wide;
        ASSERT_EQ(wide.Open(path), 0);
        EXPECT_EQ(wide.handle.signature, kpbdb::kWideSignature);
        EXPECT_EQ(wide.handle.isWideFormat != 0, c.wide);
        EXPECT_EQ(wide.handle.versionA, c.versionA);
        EXPECT_EQ(wide.handle.versionB, c.versionB);
        EXPECT_TRUE(WideSet::IsOpen(wide.handle));

        TestBook<NarrowSet> narrow;
        ASSERT_EQ(narrow.Open(path), 0);
        EXPECT_EQ(narrow.handle.signature, kpbdb::kNarrowSignature);
        EXPECT_EQ(narrow.handle.isWideFormat != 0, c.wide);
        // Compares only whether the version is 2.2, not the exact numbers: for kpb and pb the
        // narrow handle may show any other pair.
        EXPECT_EQ(narrow.handle.versionA == 2 && narrow.handle.versionB == 2,
                  c.versionA == 2 && c.versionB == 2);
        EXPECT_TRUE(NarrowSet::IsOpen(narrow.handle));

        // The set of the book's form reads it; the other one refuses to work on it.
        if (c.wide) {
            EXPECT_EQ(Names(wide.Enumerate()), (std::vector<std::wstring>{L"Ann", L"Team"}));
            EXPECT_TRUE(narrow.Enumerate().empty());
            EXPECT_NE(narrow.Add(kKindEntry, L"Bob", L"2"), 0);
        } else {
            EXPECT_EQ(Names(narrow.Enumerate()), (std::vector<std::wstring>{L"Ann", L"Team"}));
            EXPECT_TRUE(wide.Enumerate().empty());
            EXPECT_NE(wide.Add(kKindEntry, L"Bob", L"2"), 0);
        }
        // The handles are the application's to close: CloseHandle and _lclose.
        EXPECT_NE(CloseHandle(wide.handle.fileHandle), 0);
        // Drops the closed value, so the book object does not keep a handle number that Windows
        // may give to another file.
        wide.handle.fileHandle = INVALID_HANDLE_VALUE;
        EXPECT_EQ(_lclose(HFILE(narrow.handle.fileHandle)), 0);
        narrow.handle.fileHandle = -1;
    }
}

TEST(KpbdbReadOnly, UnwritableFileOpensOnlyReadOnlyAndRefusesChanges) {
    TempDir dir;
    const std::wstring path = dir.Path(L"ro.kpb2");
    ASSERT_TRUE(MakeBook(path, "kpb2", "E\tAnn\t1\nE\tBob\t2\nG\tTeam\tAnn\t1\n"));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    // The whole file is compared with this copy later, which shows that neither opening the book
    // nor any refused change writes a byte.
    const std::vector<uint8_t> before = ReadBytes(path);

    TestBook<WideSet> book;
    // The second argument asks for read-only access. Without it the open must fail on this file
    // and not fall back to reading only.
    EXPECT_NE(book.Open(path, false), 0);
    EXPECT_FALSE(WideSet::IsOpen(book.handle));
    ASSERT_EQ(book.Open(path, true), 0);
    EXPECT_EQ(book.Enumerate().size(), 3u);
    EXPECT_NE(book.Add(kKindEntry, L"Cid", L"3"), 0);
    EXPECT_NE(book.Modify(1, kKindEntry, L"Ann", L"9"), 0);
    EXPECT_NE(book.Remove(1), 0);
    EXPECT_NE(book.AddToGroup(3, 2), 0);
    EXPECT_NE(book.RemoveFromGroup(3, 1), 0);
    book.Close();
    EXPECT_EQ(ReadBytes(path), before);

    // A writable file opened read-only refuses changes as well.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(book.Open(path, true), 0);
    EXPECT_NE(book.Add(kKindEntry, L"Cid", L"3"), 0);
    EXPECT_EQ(ReadBytes(path), before);
}

TEST(KpbdbBadFiles, OpenRefusesWhatIsNoIntactBook) {
    TempDir dir;
    const std::wstring good = dir.Path(L"good.kpb2");
    ASSERT_TRUE(MakeBook(good, "kpb2", "E\tAnn\t1\n"));
    const std::vector<uint8_t> bytes = ReadBytes(good);
    // The cases below cut and alter the file around offset 8192, where the header ends and the
    // image begins, so the good book must reach beyond it.
    ASSERT_GT(bytes.size(), 8192u);

    struct Case {
        const char* what;
        std::vector<uint8_t> content;
    };
    std::vector<Case> cases = {
        {"empty file", {}},
        {"text file", std::vector<uint8_t>(20000, 'a')},
        {"header only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8192)},
        {"cut inside the image", std::vector<uint8_t>(bytes.begin(), bytes.end() - 3)},
        {"cut inside the header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40)},
    };
    Case flipped{"image byte changed", bytes};
    // Flips one bit of the byte at offset 8204, inside the image. XOR with a nonzero mask always
    // changes the byte, whatever it held, and the file keeps its length, so only a check of the
    // content can notice.
    flipped.content[8192 + 12] ^= 0x40;
    cases.push_back(flipped);
    Case header{"header byte changed", bytes};
    // Does the same within the header, at offset 20.
    header.content[20] ^= 0x01;
    cases.push_back(header);

    for (const auto& c : cases) {
        const std::wstring path = dir.Path(L"bad.kpb2");
        ASSERT_TRUE(WriteBytes(path, c.content));
        TestBook<WideSet> wide;
        EXPECT_NE(wide.Open(path), 0) << c.what;
        EXPECT_FALSE(WideSet::IsOpen(wide.handle)) << c.what;
        // Both sets open intact books of every form, so a refusal here comes from the damaged
        // content and not from the book's form.
        TestBook<NarrowSet> narrow;
        EXPECT_NE(narrow.Open(path), 0) << c.what;
        EXPECT_FALSE(NarrowSet::IsOpen(narrow.handle)) << c.what;
    }
    TestBook<WideSet> missing;
    EXPECT_NE(missing.Open(dir.Path(L"missing.kpb2")), 0);
}

TEST(KpbdbSharing, ChangesThroughOneOpenAreSeenByAnotherAtItsNextCall) {
    TempDir dir;
    const std::wstring path = dir.Path(L"shared.kpb2");
    TestBook<WideSet> first, second;
    ASSERT_EQ(first.Create(path), 0);
    // Opened while the first is still open, and neither is closed until the end, so each change
    // has to reach the other open without a new one.
    ASSERT_EQ(second.Open(path), 0);
    const uint16_t ann = first.AddEntry(L"Ann", L"1");
    ASSERT_NE(ann, kNoId);
    EXPECT_EQ(Names(second.Enumerate()), std::vector<std::wstring>{L"Ann"});
    ASSERT_EQ(second.Modify(ann, kKindEntry, L"Anna", L"1"), 0);
    Item item;
    ASSERT_EQ(first.Get(ann, &item), 0);
    EXPECT_EQ(item.name, L"Anna");
    // The duplicate check also works on the current contents: the name Anna exists only since the
    // modification above.
    EXPECT_EQ(second.Add(kKindEntry, L"Anna", L"1"), 18);
    ASSERT_EQ(first.Remove(ann), 0);
    EXPECT_NE(second.Get(ann), 0);
    EXPECT_TRUE(second.Enumerate().empty());
}

TEST(KpbdbTool, DumpGivesBackTheListing) {
    // The empty text between two tabs stands for an empty extra field, and empty fields at the end
    // of a line are left out. "Tab\\there" puts a backslash and a t into the listing, so a tab
    // inside a name does not split the line. Group lines name each member by its name and fax
    // number.
    const std::string listing =
        "E\tHans Müller\t+49 30 1234567\tMüller & Söhne\t\t007\t030 555\thans@example.com\n"
        "E\tAnne-Marie\t+33 1 4455\n"
        "E\tTab\\there\t1\n"
        "G\tFamily\tHans Müller\t+49 30 1234567\tAnne-Marie\t+33 1 4455\n"
        "G\tEmpty\n";
    for (const char* format : {"kpb2", "kpb", "pb"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        const std::wstring path = dir.Path(L"book");
        ASSERT_TRUE(MakeBook(path, format, listing));
        std::string output;
        // The quotes keep the tool path and the book path whole if they contain spaces.
        ASSERT_EQ(RunProcess(L"\"" + ToolPath() + L"\" dump \"" + path + L"\"", &output), 0);
        std::string body;
        size_t pos = 0;
        while (pos < output.size()) {
            size_t end = output.find('\n', pos);
            // The + 1 keeps the line break, so the collected lines can be compared with the
            // listing character by character once those starting with # are dropped.
            std::string line = output.substr(pos, end - pos + 1);
            if (line[0] != '#') body += line;
            pos = end + 1;
        }
        EXPECT_EQ(body, listing);
        // The colon ends the format name; without it, looking for kpb would also accept kpb2.
        EXPECT_NE(output.find(std::string("# format ") + format + ":"), std::string::npos);
    }
    TempDir dir;
    // These listings must fail as a whole: a group with a member that is not in the book, the same
    // entry twice, and 1001 entries where a kpb book holds 1000.
    EXPECT_FALSE(MakeBook(dir.Path(L"bad"), "kpb2", "G\tTeam\tNobody\t1\n"));
    EXPECT_FALSE(MakeBook(dir.Path(L"bad"), "kpb2", "E\tAnn\t1\nE\tAnn\t1\n"));
    EXPECT_FALSE(MakeBook(dir.Path(L"bad"), "kpb", Listing(1001)));
}

}  // namespace
