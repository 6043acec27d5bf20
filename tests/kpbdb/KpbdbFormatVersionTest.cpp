// What an engine must understand of a book: an engine from before the journal refuses a book with
// one instead of writing over it, and this engine refuses to open, or to write, a book that names
// a version above its own. A book that needs nothing new stays as it is.
#include <gtest/gtest.h>

#include <functional>

#include "EngineBeforeJournal.h"
#include "KpbdbTestSupport.h"

using namespace kpbdbtest;

namespace {

// A book with Zoe, as an engine before the journal made it.
std::wstring OlderEnginesBook(const TempDir& dir) {
    const std::wstring path = dir.Path(L"older.kpb2");
    if (!MakeBook(path, "kpb2", "E\tZoe\t9\n") || !SetSlotVersions(path, 0, 0)) return L"";
    return path;
}

bool AddThroughThisEngine(const std::wstring& path, std::initializer_list<const wchar_t*> names) {
    TestBook<WideSet> book;
    if (book.Open(path) != 0) return false;
    for (const wchar_t* name : names)
        if (book.AddEntry(name, L"1") == kpbdb::kNoId) return false;
    return true;
}

// The way an older engine meets a newer book: the product downgraded, or another PC on the
// network not yet updated.
TEST(KpbdbOlderEngine, RefusesABookWithAJournalInsteadOfWritingOverIt) {
    struct Case {
        const char* what;
        std::function<std::wstring(const TempDir&)> make;
        const wchar_t* names;  // the book as this engine lists it afterwards
    } cases[] = {
        {"made by this engine, Ann and Bob in its journal",
         [](const TempDir& dir) {
             const std::wstring path = dir.Path(L"new.kpb2");
             return MakeBook(path, "kpb2", "E\tZoe\t9\n") && AddThroughThisEngine(path, {L"Ann", L"Bob"}) ? path
                                                                                                       : L"";
         },
         L"Zoe;Ann;Bob;"},
        {"written by the older engine (both slots hold an image), then Ann added by this one",
         [](const TempDir& dir) {
             const std::wstring path = OlderEnginesBook(dir);
             EngineBeforeJournal older;
             if (path.empty() || older.Open(path) != 0 || older.AddEntry(L"Bob", L"2") != 0) return std::wstring();
             return AddThroughThisEngine(path, {L"Ann"}) ? path : L"";
         },
         L"Zoe;Bob;Ann;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::wstring path = c.make(dir);
        ASSERT_FALSE(path.empty());
        const std::vector<uint8_t> before = ReadBytes(path);
        {
            EngineBeforeJournal older;
            const int opened = older.Open(path);
            EXPECT_EQ(opened, 5) << "the older engine finds no intact slot";
            // What it did before the books named their versions: the image alone, then a new
            // image over the journal.
            if (opened == 0) older.AddEntry(L"Cid", L"3");
        }
        EXPECT_EQ(ReadBytes(path), before);
        TestBook<WideSet> book;
        ASSERT_EQ(book.Open(path), 0);
        EXPECT_EQ(JoinedNames(book), c.names);
    }
}

TEST(KpbdbFormatVersions, BookOfAnOlderEngineStaysAsItIsUntilChanged) {
    TempDir dir;
    const std::wstring path = OlderEnginesBook(dir);
    ASSERT_FALSE(path.empty());
    const std::vector<uint8_t> before = ReadBytes(path);
    {
        TestBook<WideSet> book;
        ASSERT_EQ(book.Open(path), 0);
        EXPECT_EQ(JoinedNames(book), L"Zoe;");
        EXPECT_EQ(book.Get(1), 0);
        EXPECT_EQ(book.Modify(1, kpbdb::kKindEntry, L"Zoe", L"9"), 0) << "the same fields: nothing to write";
    }
    EXPECT_EQ(ReadBytes(path), before);
    EngineBeforeJournal older;
    ASSERT_EQ(older.Open(path), 0);
    EXPECT_EQ(older.Names(), std::vector<std::wstring>{L"Zoe"});
}

TEST(KpbdbFormatVersions, BookNeedingANewerEngineIsRefusedOrOpensReadOnly) {
    struct Case {
        uint16_t readVersion, writeVersion;
        int readWrite, readOnly;  // results of the opens
    } cases[] = {
        {2, 2, 9, 9},
        {0x7FFF, 0x7FFF, 9, 9},
        {1, 2, 9, 0},
        {1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "read version " << c.readVersion << ", write version " << c.writeVersion);
        TempDir dir;
        const std::wstring path = dir.Path(L"newer.kpb2");
        ASSERT_TRUE(MakeBook(path, "kpb2", "E\tZoe\t9\n"));
        ASSERT_TRUE(SetSlotVersions(path, c.readVersion, c.writeVersion));
        const std::vector<uint8_t> before = ReadBytes(path);
        TestBook<WideSet> wide;
        EXPECT_EQ(wide.Open(path, true), c.readOnly);
        if (c.readOnly == 0) {
            EXPECT_EQ(JoinedNames(wide), L"Zoe;");
        }
        EXPECT_EQ(wide.Open(path), c.readWrite);
        TestBook<NarrowSet> narrow;
        EXPECT_EQ(narrow.Open(path, true), c.readOnly) << "either set reads the book alike";
        wide.Close();
        narrow.Close();
        EXPECT_EQ(ReadBytes(path), before) << "nothing is written into a book that is refused";
    }
}

// An open made before a newer engine wrote the book: its next change is refused, not written.
TEST(KpbdbFormatVersions, ChangeIsRefusedOnceANewerEngineHasWrittenTheBook) {
    TempDir dir;
    const std::wstring path = dir.Path(L"book.kpb2");
    ASSERT_TRUE(MakeBook(path, "kpb2", "E\tZoe\t9\n"));
    TestBook<WideSet> book;
    ASSERT_EQ(book.Open(path), 0);
    ASSERT_TRUE(SetSlotVersions(path, 1, 2));
    const std::vector<uint8_t> before = ReadBytes(path);
    EXPECT_EQ(book.Add(kpbdb::kKindEntry, L"Ann", L"1"), 9);
    EXPECT_EQ(book.BeginBatch(), 9);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(JoinedNames(book), L"Zoe;") << "it still reads the book";
}

}  // namespace
