/*
 * Checks loading of numbered texts from library files, first through loader objects and then
 * through the shared state behind the static calls of TextResourceLoader. A failed load keeps the
 * texts loaded before, and a missing text comes back empty. The last tests cover how the library's
 * folder follows from the user's interface language and from what is installed, which they vary by
 * making a folder beside the test program. The shared state outlives a test, so the test that
 * fills it also clears it.
 */
#include <gtest/gtest.h>

#include "ResourceLoader.h"
#include "TestPaths.h"
#include "TextResourceLoader.h"

namespace {

CKString Fixture(const wchar_t* language) {
    return CKString((TestProgramDirectory() + L"fixtures\\" + language + L"\\texts.dll").c_str());
}

CKString UserLocale() {
    // If the conversion of the language identifier fails, the zeroed buffer gives an empty name,
    // which the language test refuses at its start.
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0);
    return CKString(name);
}

}  // namespace

TEST(ResourceLoader, LoadsTextsByIdAndGivesEmptyForMissingOnes) {
    ResourceLoader loader;
    EXPECT_EQ(loader.LoadStringW(1), L"");  // nothing loaded yet
    ASSERT_TRUE(loader.LoadDll(Fixture(L"en")));
    EXPECT_EQ(loader.LoadStringW(1), L"First text");
    // Windows keeps string resources in blocks of 16: 15 is the last id of the first block and 16
    // the first of the second, so this pair catches a slip of one in the block arithmetic.
    EXPECT_EQ(loader.LoadStringW(15), L"Last of the first block");
    EXPECT_EQ(loader.LoadStringW(16), L"Open %s failed");
    EXPECT_EQ(loader.LoadStringW(4023), L"Delete these %u items?");
    EXPECT_EQ(loader.LoadStringW(2), L"");     // a gap in a block
    EXPECT_EQ(loader.LoadStringW(9999), L"");  // a block the library lacks
    EXPECT_FALSE(loader.IsRightToLeftLanguage());
}

TEST(ResourceLoader, TellsRightToLeftFromTheLanguageOfItsTexts) {
    ResourceLoader loader;
    ASSERT_TRUE(loader.LoadDll(Fixture(L"he")));
    EXPECT_TRUE(loader.IsRightToLeftLanguage());
    EXPECT_EQ(loader.LoadStringW(1), L"\x05D8\x05E7\x05E1\x05D8 \x05E8\x05D0\x05E9\x05D5\x05DF");
}

TEST(ResourceLoader, AFailedLoadKeepsTheLibraryLoadedBefore) {
    ResourceLoader loader;
    ASSERT_TRUE(loader.LoadDll(Fixture(L"en")));
    EXPECT_FALSE(loader.LoadDll(L"Z:\\no\\such\\ktext.dll"));
    EXPECT_FALSE(loader.LoadDll(L""));
    EXPECT_EQ(loader.LoadStringW(1), L"First text");
}

TEST(TextResourceLoader, ServesTheLibraryItWasInitializedWith) {
    ASSERT_TRUE(TextResourceLoader::Initialize(Fixture(L"he"), false));
    EXPECT_TRUE(TextResourceLoader::IsRightToLeftLanguage());
    EXPECT_EQ(TextResourceLoader::LoadStringW(4023), L"\x05DC\x05DE\x05D7\x05D5\x05E7 %u \x05E4\x05E8\x05D9\x05D8\x05D9\x05DD?");
    // A second Initialize replaces the Hebrew library without an Uninitialize in between.
    ASSERT_TRUE(TextResourceLoader::Initialize(Fixture(L"en"), false));
    EXPECT_FALSE(TextResourceLoader::IsRightToLeftLanguage());
    EXPECT_EQ(TextResourceLoader::LoadStringW(1), L"First text");
    EXPECT_EQ(TextResourceLoader::GetLoadedPath(), Fixture(L"en"));
    EXPECT_FALSE(TextResourceLoader::Initialize(CKString(L"Z:\\missing\\ktext.dll"), true));
    EXPECT_EQ(TextResourceLoader::LoadStringW(1), L"First text");
    TextResourceLoader::Uninitialize();
    EXPECT_EQ(TextResourceLoader::LoadStringW(1), L"");
}

TEST(TextResourceLoader, PathForNoPrinterIsBesideTheProgram) {
    CKString expected = CKString(TestProgramDirectory().c_str()) + L"Korvia\\Language Data\\V5.0\\" +
                        TextResourceLoader::GetCurrentUserUILanguage() + L"\\ktext.dll";
    EXPECT_EQ(TextResourceLoader::GenerateTextDllFilePath(nullptr), expected);
}

TEST(TextResourceLoader, LanguageFallsBackToAnInstalledRegionThenToEnglish) {
    CKString user = UserLocale();
    ASSERT_FALSE(user.IsEmpty());
    // Nothing is installed beside the test program.
    EXPECT_EQ(TextResourceLoader::GetCurrentUserUILanguage(), L"en-US");

    // Another region of the user's language is taken when the user's own is missing.
    int dash = user.Find(L'-');
    CKString neutral = dash < 0 ? user : user.Left(dash);
    CKString base = TextResourceLoader::LanguageDataFolder(CKString(TestProgramDirectory().c_str()));
    // ZZ stands for no real region. For a user with de-DE the folder is de-ZZ, which can be found
    // only as another region of the same language.
    CKString region = neutral + L"-ZZ";
    CKString folder = base + region;
    ASSERT_TRUE(CreateDirectories(folder.Std()));
    ASSERT_TRUE(CopyFileW(Fixture(L"en").GetString(), (folder + L"\\ktext.dll").GetString(), FALSE));
    // The answer is taken while the folder exists and compared once it is gone. A folder left
    // behind would break the en-US check above on the next run.
    CKString answer = TextResourceLoader::GetCurrentUserUILanguage();
    DeleteFileW((folder + L"\\ktext.dll").GetString());
    RemoveDirectoryW(folder.GetString());
    // The parents go deepest first, since RemoveDirectoryW refuses a directory that still holds
    // something.
    for (const wchar_t* up : {L"Korvia\\Language Data\\V5.0", L"Korvia\\Language Data", L"Korvia"})
        RemoveDirectoryW((CKString(TestProgramDirectory().c_str()) + up).GetString());
    EXPECT_EQ(answer, region);
}
