// kpbook.exe itself, started as the fax driver starts it.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "AppTestSupport.h"
#include "PhonebookTestSupport.h"
#include "TestPaths.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

using apptest::KpbookProcess;

namespace {

std::string Listing() {
    return pbtest::EntryLine("Anna Schmidt", "+49 30 1111") +
           pbtest::EntryLine("bernd Maier", "+49 89 2222") + pbtest::EntryLine("Clara Weiss", "3333") +
           "G\tFriends\tAnna Schmidt\t+49 30 1111\n";
}

int ListRows(HWND dialog) {
    return static_cast<int>(SendMessageW(GetDlgItem(dialog, IDC_MAIN_LIST), LVM_GETITEMCOUNT, 0, 0));
}

std::wstring UserInterfaceLanguage() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0);
    return name;
}

bool CopyInto(const std::wstring& folder, const std::wstring& name) {
    return CopyFileW((OutDirectory() + name).c_str(), (folder + name).c_str(), FALSE) != FALSE;
}

TEST(KpbookProgram, OpensTheBookShowsTheMainDialogAndEndsWithZeroOnClose) {
    pbtest::TempFolder folder;
    // A folder name outside the ANSI code page: the path must reach the engine whole.
    const std::wstring books = folder.Path(L"\u05e1\u05e4\u05e8\u05d9\u05dd");
    ASSERT_TRUE(CreateDirectoryW(books.c_str(), nullptr));
    const std::wstring book = books + L"\\main.kpb2";
    ASSERT_TRUE(pbtest::MakeBook(book, "kpb2", Listing()));

    const std::wstring key = L"Software\\Korvia\\" + apptest::Text(TextId::WindowClassName);
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    RECT frame = {};
    {
        // A printer without a driver text library of its own: the program's library is used.
        KpbookProcess program(apptest::KpbookPath(), L"-f \"" + book + L"\" -p \"" + folder.Path(L"p.kpb2") +
                                                         L"\" -n \"No Such Printer\"");
        ASSERT_TRUE(program.Started());
        HWND dialog = program.WaitForWindow(L"#32770", true);
        ASSERT_NE(dialog, nullptr) << "no main dialog";
        GetWindowRect(dialog, &frame);
        EXPECT_NE(program.WaitForWindow(apptest::Text(TextId::WindowClassName).c_str(), false, 0), nullptr)
            << "the hidden main window has the class named by the text library";
        EXPECT_EQ(apptest::WindowText(dialog), apptest::Text(TextId::MainTitle));
        EXPECT_EQ(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
        EXPECT_EQ(ListRows(dialog), 4);
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitForExit(), 0);
    }
    EXPECT_EQ(apptest::ReadUserDword(key, L"InitSize_X"), frame.right - frame.left);
    EXPECT_EQ(apptest::ReadUserDword(key, L"InitSize_Y"), frame.bottom - frame.top);
}

// Started as the Start menu starts it, with no book: the book this user last had open is opened
// again.
TEST(KpbookProgram, AStartWithoutABookOpensTheLastBookTheUserHadOpen) {
    pbtest::TempFolder folder;
    const std::wstring book = folder.Path(L"last.kpb2");
    ASSERT_TRUE(pbtest::MakeBook(book, "kpb2", Listing()));
    const std::wstring key = L"Software\\Korvia\\" + apptest::Text(TextId::WindowClassName);
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, L"LastBook", 0, REG_SZ, reinterpret_cast<const BYTE*>(book.c_str()),
                   static_cast<DWORD>((book.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    {
        KpbookProcess program(apptest::KpbookPath(), L"");
        ASSERT_TRUE(program.Started());
        HWND dialog = program.WaitForWindow(L"#32770", true);
        ASSERT_NE(dialog, nullptr) << "no main dialog";
        EXPECT_EQ(ListRows(dialog), 4);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_MAIN_LIST)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_MAIN_START_TEXT)));
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitForExit(), 0);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

// Without its text library every text is empty, but the program still registers its window
// class under the built-in name and shows its main dialog.
TEST(KpbookProgram, StartsWithoutItsTextLibrary) {
    pbtest::TempFolder folder;
    for (const wchar_t* name : {L"kpbook.exe", L"kutil.dll", L"kcomms.dll", L"kpbdb.dll"})
        ASSERT_TRUE(CopyInto(folder.Folder(), name)) << "cannot copy the program";
    const std::wstring book = folder.Path(L"main.kpb2");
    ASSERT_TRUE(pbtest::MakeBook(book, "kpb2", Listing()));
    {
        KpbookProcess program(folder.Path(L"kpbook.exe"), L"-f \"" + book + L"\"");
        ASSERT_TRUE(program.Started());
        HWND dialog = program.WaitForWindow(L"#32770", true);
        ASSERT_NE(dialog, nullptr) << "the program showed no window";
        EXPECT_NE(program.WaitForWindow(L"KorviaFaxPhoneBook", false, 0), nullptr);
        EXPECT_EQ(apptest::WindowText(dialog), L"");
        // The book is open; without the text of the allowed fax characters only its group is
        // listed (entries are listed only when their fax number passes that text).
        EXPECT_EQ(ListRows(dialog), 1);
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitForExit(), 0);
    }
    for (const wchar_t* name : {L"kpbook.exe", L"kutil.dll", L"kcomms.dll", L"kpbdb.dll"})
        DeleteFileW(folder.Path(name).c_str());
}

// Run by the test entry that starts the tests with Hebrew as the user's interface language.
TEST(KpbookProgramInHebrew, ChoosesTheHebrewTextsAndTheRightToLeftTemplate) {
    if (UserInterfaceLanguage() != L"he-IL") GTEST_SKIP() << "runs with Hebrew as the interface language";
    ASSERT_TRUE(pbtest::UseLanguage(L"he-IL"));
    pbtest::TempFolder folder;
    const std::wstring book = folder.Path(L"main.kpb2");
    ASSERT_TRUE(pbtest::MakeBook(book, "kpb2", Listing()));
    KpbookProcess program(apptest::KpbookPath(), L"-f \"" + book + L"\"");
    ASSERT_TRUE(program.Started());
    HWND dialog = program.WaitForWindow(L"#32770", true);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    EXPECT_EQ(apptest::WindowText(dialog), apptest::Text(TextId::MainTitle));
    EXPECT_NE(apptest::Text(TextId::MainTitle).find(L'\u05e1'), std::wstring::npos) << "a Hebrew title";
    EXPECT_EQ(ListRows(dialog), 4);
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
    pbtest::UseLanguage(L"en-US");
}

}  // namespace
