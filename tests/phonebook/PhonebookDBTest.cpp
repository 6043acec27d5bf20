/*
 * Drives PhonebookDB against real book files of three formats: opening, falling back to read-only,
 * failing, creating, closing, and reading or removing records. The usual path is to make a book,
 * open it through the fixture's model, then compare the database's state and the number of dialogs
 * caught, so an unexpected message fails a test as surely as a missing one. Tests that call the
 * database's own Open pass the depth themselves and skip the fixture's helper. The last test needs
 * a process of its own: it copies the running program to a folder without the engine and runs
 * itself there, an environment variable telling the two roles apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "BookHeaderBytes.h"
#include "ModelFixture.h"
#include "PhonebookDB.h"
#include "TestPaths.h"

namespace {

class PhonebookDBTest : public ModelTest {
protected:
    PhonebookDB& db() { return model->DB(); }
    // The open-failure message: the book and why it could not be opened.
    void ExpectOpenFailureShown(const std::wstring& path, UINT reason) {
        // Exactly one dialog is expected, so a caller that has already caused one must clear the
        // catcher first. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(catcher->Count(), 1u);
        const DialogCatcher::Shown& shown = catcher->Last();
        EXPECT_TRUE(shown.messageDialog);
        EXPECT_EQ(shown.caption, Text(TextId::OpenFailureCaption));
        // The formatted message, an empty line, then the reason. An empty path is formatted in the
        // same way.
        EXPECT_EQ(shown.text, std::wstring(FormatText<TextId::OpenFailureMessage>(path.c_str()).GetString()) +
                                  L"\n\n" + Text(reason));
        EXPECT_EQ(shown.button, Text(TextId::CloseButton));
        EXPECT_EQ(shown.owner, host.Window());
        // A failed open resets the state: no book, read-only, and an empty path. Closing differs,
        // for it keeps the path.
        EXPECT_FALSE(db().IsBookOpen());
        EXPECT_TRUE(db().IsReadOnly());
        EXPECT_STREQ(db().CurrentPath(), L"");
    }
};

TEST_F(PhonebookDBTest, OpensEachFormatThroughTheRightFormWithItsCapacity) {
    struct Case {
        const char* format;
        const wchar_t* file;
        bool wide, version22;
        int capacity;
    } cases[] = {{"kpb2", L"a.kpb2", true, true, 2500},
                 {"kpb", L"a.kpb", true, false, 1000},
                 {"pb", L"a.pb", false, false, 1000}};
    for (const Case& c : cases) {
        const std::wstring path = Book(c.file, c.format, SmallListing());
        // No Close between the formats: each Open replaces the book before it, and the last step
        // also has to go from the wide form to the narrow one.
        ASSERT_TRUE(Open(path)) << c.format;
        EXPECT_EQ(db().UseWide(), c.wide) << c.format;
        EXPECT_EQ(db().IsVersion22(), c.version22) << c.format;
        EXPECT_EQ(db().Capacity(), c.capacity) << c.format;
        EXPECT_FALSE(db().IsReadOnly());
        EXPECT_TRUE(db().IsBookOpen());
        EXPECT_STREQ(db().CurrentPath(), path.c_str());
        // Only the form in use holds the file.
        EXPECT_EQ(db().WideHandle().fileHandle != INVALID_HANDLE_VALUE, c.wide);
        // The two forms mark "no file" differently: the wide one with INVALID_HANDLE_VALUE, the
        // narrow one with -1.
        EXPECT_EQ(db().NarrowHandle().fileHandle != -1, !c.wide);
        EntryList entries, all;
        db().ApplySearch(L"");
        db().LoadAll(entries, false);
        db().LoadAll(all, true);
        // The flag given to LoadAll decides whether the bracketed [Friends] is listed: 3 items
        // without it, 4 with it, and it comes last, at index 3.
        EXPECT_EQ(entries.Count(), 3u) << c.format;
        ASSERT_EQ(all.Count(), 4u) << c.format;
        EXPECT_STREQ(all[3]->name, L"[Friends]");
    }
    // Counted over all three formats, so changing form must not show anything to the user.
    EXPECT_EQ(catcher->Count(), 0u);
}

TEST_F(PhonebookDBTest, WideBookOpenedThroughTheNarrowFormIsReopenedWide) {
    const std::wstring path = Book(L"b.kpb2", "kpb2", SmallListing());
    // Starts from the wrong form on purpose: Open has to notice the wide format and change over by
    // itself.
    db().SetUseWide(false);
    ASSERT_TRUE(db().Open(path.c_str(), 0, false));
    EXPECT_TRUE(db().UseWide());
    EXPECT_TRUE(db().IsVersion22());
    EXPECT_EQ(db().Capacity(), 2500);
    EXPECT_EQ(db().NarrowHandle().fileHandle, -1);
    // The narrow handle must be reset and not merely closed, so neither the old descriptor nor its
    // signature is left behind after the switch.
    EXPECT_EQ(db().NarrowHandle().signature, 0);
    EntryList list;
    db().LoadAll(list, true);
    EXPECT_EQ(list.Count(), 4u);
}

TEST_F(PhonebookDBTest, OpenSwitchesFormAtMostTwice) {
    const std::wstring path = Book(L"c.pb", "pb", SmallListing());
    // Begun at depth 2, the switch to the narrow form would be a third open: refused.
    model->DB().PrepareOpen();
    EXPECT_FALSE(db().Open(path.c_str(), 2, false));
    ExpectOpenFailureShown(path, TextId::BookFailureDamaged);
    catcher->Clear();
    model->DB().PrepareOpen();
    // Depth 1 leaves room for one more open: the wide attempt runs at 1 and the narrow one at 2,
    // which is the last allowed.
    EXPECT_TRUE(db().Open(path.c_str(), 1, false));
    EXPECT_FALSE(db().UseWide());
}

TEST_F(PhonebookDBTest, ReadWriteRefusedFallsBackToReadOnly) {
    for (const char* format : {"kpb2", "pb"}) {
        const std::wstring path = Book(format[0] == 'k' ? L"ro.kpb2" : L"ro.pb", format, SmallListing());
        // Set once the book is written; from here on Windows refuses to open the file for writing.
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
        // The false asks for writing, so the read-only state checked next can only come from the
        // fallback.
        ASSERT_TRUE(Open(path, false)) << format;
        EXPECT_TRUE(db().IsReadOnly()) << format;
        EXPECT_EQ(catcher->Count(), 0u);
        // The engine refuses changes to it, and says so only by its result.
        auto record = db().NewRecord();
        record->SetName(L"New", 31);
        record->SetFaxNumber(L"1", 46);
        EXPECT_EQ(db().AddRecord(*record, true), kpbdb::kResultReadOnly);
        EXPECT_EQ(catcher->Count(), 0u);
        db().Close();
    }
}

// A book saved by a newer version: opened read-only when this version can read it, else refused
// with the reason in words.
TEST_F(PhonebookDBTest, BookOfANewerVersionOpensReadOnlyOrIsReported) {
    const std::wstring readable = Book(L"readable.kpb2", "kpb2", SmallListing());
    ASSERT_TRUE(testcommon::SetSlotVersions(readable, 1, 2));
    ASSERT_TRUE(Open(readable));
    EXPECT_TRUE(db().IsReadOnly());
    EXPECT_EQ(catcher->Count(), 0u);
    db().Close();

    const std::wstring unreadable = Book(L"unreadable.kpb2", "kpb2", SmallListing());
    // Only the first number differs from the readable book above: 1, 2 can still be read by this
    // version, while 2, 2 is refused.
    ASSERT_TRUE(testcommon::SetSlotVersions(unreadable, 2, 2));
    EXPECT_FALSE(Open(unreadable));
    ExpectOpenFailureShown(unreadable, TextId::BookFailureNewerVersion);
}

TEST_F(PhonebookDBTest, OpenFailuresShowTheMessageAndLeaveNothingOpen) {
    const std::wstring good = Book(L"good.kpb2", "kpb2", SmallListing());
    const std::wstring junk = folder.Path(L"junk.kpb2");
    HANDLE file = CreateFileW(junk.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // The file exists and can be opened, but holds 9000 letters instead of a book, so the reason
    // is "damaged" and not "cannot open".
    const std::string text(9000, 'x');
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
    const struct {
        std::wstring path;
        UINT reason;
    } cases[] = {{std::wstring(), TextId::BookFailureCannotOpen},
                 {folder.Path(L"missing.kpb2"), TextId::BookFailureCannotOpen},
                 {junk, TextId::BookFailureDamaged}};
    for (const auto& c : cases) {
        // A good book is open before each failure. The helper's checks for no open book and an
        // empty path therefore show that a failing Open also gives up the book before it.
        ASSERT_TRUE(Open(good));
        catcher->Clear();
        EXPECT_FALSE(Open(c.path));
        ExpectOpenFailureShown(c.path, c.reason);
    }
}

// A book another program keeps locked for writing (a batch) still opens, for writing as asked
// and not read-only instead: reading takes no lock. Only a change waits for the lock, and is
// refused as busy once the engine gives up (after a few seconds).
TEST_F(PhonebookDBTest, ABookLockedByAnotherProgramOpensAndOnlyItsChangesAreBusy) {
    const std::wstring path = Book(L"busy.kpb2", "kpb2", SmallListing());
    // Shares reading and writing, so the engine can open the file too and only the byte lock below
    // stands in its way.
    HANDLE other = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // The engine's lock: the byte at 1 GiB that a writer holds exclusively.
    OVERLAPPED lockAt = {};
    // Offset 1,073,741,824 lies far beyond the end of this small book. Windows allows locks past
    // the end of a file, and this one covers none of the book's data.
    lockAt.Offset = 1u << 30;
    // Fails at once instead of waiting. The result is kept and not asserted, so a system without
    // such locks leads to a skip at the end.
    const bool locked =
        LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &lockAt);
    if (locked) {
        EXPECT_TRUE(Open(path));
        EXPECT_FALSE(db().IsReadOnly());
        EntryList list;
        db().LoadAll(list, true);
        EXPECT_EQ(list.Count(), 4u);
        auto record = db().NewRecord();
        record->SetName(L"New", 31);
        record->SetFaxNumber(L"1", 46);
        // A lock belongs to the handle that took it, so the engine's own handle is refused
        // although both are in the same process.
        EXPECT_EQ(db().AddRecord(*record, true), kpbdb::kResultBusy);
        EXPECT_EQ(catcher->Count(), 0u);
        UnlockFileEx(other, 0, 1, 0, &lockAt);
    }
    CloseHandle(other);
    // GTEST_SKIP returns from the test, so it comes after the handle is closed.
    if (!locked) GTEST_SKIP() << "no byte-range locks here";
}

TEST_F(PhonebookDBTest, OpenFailureUsesTheMirroredDialogForRightToLeftLanguages) {
    ASSERT_TRUE(pbtest::UseLanguage(L"he-IL"));
    PhonebookDB hebrew(host.Window());
    hebrew.PrepareOpen();
    EXPECT_FALSE(hebrew.Open(folder.Path(L"missing.pb").c_str(), 0, false));
    // The language is process-wide. It is put back before the first ASSERT, which could otherwise
    // leave Hebrew set for the tests that follow.
    ASSERT_TRUE(pbtest::UseLanguage(L"en-US"));
    ASSERT_EQ(catcher->Count(), 1u);
    EXPECT_TRUE(catcher->Last().windowExStyle & WS_EX_LAYOUTRTL);
}

TEST_F(PhonebookDBTest, CreateMakesAnEmptyCurrentBookThatIsNotFull) {
    const std::wstring path = folder.Path(L"new.kpb2");
    // An empty path is refused without a message: the dialog count at the end is still 0.
    EXPECT_FALSE(db().Create(L""));
    ASSERT_TRUE(db().Create(path.c_str()));
    EXPECT_TRUE(db().IsBookOpen());
    EXPECT_TRUE(db().UseWide());
    EXPECT_FALSE(db().IsReadOnly());
    EXPECT_EQ(db().Capacity(), 2500);
    EXPECT_FALSE(db().CheckCapacity(0, true));
    EntryList list;
    db().LoadAll(list, true);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(catcher->Count(), 0u);
}

TEST_F(PhonebookDBTest, CloseKeepsThePathAndReleasesTheFile) {
    const std::wstring path = Book(L"close.pb", "pb", SmallListing());
    ASSERT_TRUE(Open(path));
    db().Close();
    EXPECT_FALSE(db().IsBookOpen());
    // The path outlives the closed book, unlike after a failed open, where it is emptied.
    EXPECT_STREQ(db().CurrentPath(), path.c_str());
    // Nothing holds the file any more.
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST_F(PhonebookDBTest, GetAndRemoveRecordsByIdAndByNameAndNumber) {
    for (const char* format : {"kpb2", "pb"}) {
        const std::wstring path = Book(format[0] == 'k' ? L"g.kpb2" : L"g.pb", format, SmallListing());
        ASSERT_TRUE(Open(path));
        auto record = db().NewRecord();
        // With kNoId the record is found by name and number; below, both are empty and the id
        // alone finds it.
        ASSERT_EQ(db().GetRecord(*record, L"bernd Maier", L"+49 89 2222", kpbdb::kNoId), 0) << format;
        const uint16_t id = static_cast<uint16_t>(record->Id());
        EXPECT_STREQ(record->Extra(0), L"Beta GmbH");
        // Emptied first, so the name checked next can only come from the lookup by id.
        record->Reset();
        ASSERT_EQ(db().GetRecord(*record, L"", L"", id), 0);
        EXPECT_STREQ(record->Name(), L"bernd Maier");
        EXPECT_EQ(db().RemoveRecord(id), 0);
        EXPECT_EQ(db().GetRecord(*record, L"", L"", id), kpbdb::kResultNotFound);
        db().Close();
    }
}

// Copies this test program where no engine lies beside it and runs this test there.
TEST(PhonebookDBWithoutEngine, EveryOperationFailsAndOpenSaysSo) {
    wchar_t marker[8] = {};
    // The call returns the length of the value, so it is nonzero only in the child process, where
    // the variable holds "1". The parent falls through to the part that makes the copy.
    if (GetEnvironmentVariableW(L"KPBOOK_TEST_NO_ENGINE", marker, 8)) {
        pbtest::ListHost& host = pbtest::ListHost::Get();
        DialogCatcher catcher;
        PhonebookDB db(host.Window());
        EXPECT_FALSE(db.EnsureEngine());
        EXPECT_FALSE(db.IsEngineLoaded());
        EngineRecord record(true, 5, 2500);
        EXPECT_EQ(db.GetRecord(record, L"a", L"1", kpbdb::kNoId), -1);
        EXPECT_EQ(db.RemoveRecord(1), -1);
        EXPECT_EQ(db.AddRecord(record, true), -1);
        EXPECT_FALSE(db.Create(L"Z:\\tmp\\never.kpb2"));
        EntryList list;
        db.LoadAll(list, true);
        EXPECT_EQ(list.Count(), 0u);
        db.PrepareOpen();
        EXPECT_FALSE(db.Open(L"Z:\\tmp\\any.kpb2", 0, false));
        ASSERT_EQ(catcher.Count(), 1u);
        EXPECT_EQ(catcher.Last().caption,
                  std::wstring(TextResourceLoader::LoadStringW(TextId::OpenFailureCaption)));
        // Without this return the child would copy and start itself again, without end.
        return;
    }
    // A folder beside build/tests, so the copy still finds the text libraries in build/out.
    const std::wstring folder = TestProgramDirectory() + L"..\\kpbook-noengine\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring copy = folder + L"kpbook_noengine.exe";
    ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
    // The child's result means something only if no engine library lies beside the copy, so this
    // is checked before it starts.
    ASSERT_EQ(GetFileAttributesW((folder + L"kpbdb.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    // Set in this process for the child to inherit, and removed after the run, so that a repeated
    // run of this test in the same process takes the parent's part again.
    SetEnvironmentVariableW(L"KPBOOK_TEST_NO_ENGINE", L"1");
    // The filter limits the child to this one test; its exit code is 0 only if the expectations in
    // the first half held.
    const int code = pbtest::RunProcess(
        L"\"" + copy + L"\" --gtest_filter=PhonebookDBWithoutEngine.EveryOperationFailsAndOpenSaysSo");
    SetEnvironmentVariableW(L"KPBOOK_TEST_NO_ENGINE", nullptr);
    DeleteFileW(copy.c_str());
    // Works only on an empty folder, hence after the copy is deleted.
    RemoveDirectoryW(folder.c_str());
    EXPECT_EQ(code, 0);
}

}  // namespace
