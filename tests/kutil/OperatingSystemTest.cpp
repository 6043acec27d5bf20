/*
 * Exercises the file and module helpers on real files and libraries. The file tests work in
 * temporary directories which they make and remove themselves; files have to be deleted before
 * their directory, because RemoveDirectoryW takes only an empty one. Handles are held in inner
 * blocks, so that the state after closing can be checked as well.
 */
#include <gtest/gtest.h>

#include "OperatingSystem.h"
#include "TestPaths.h"
#include "UniqueHandle.h"

namespace {

void WriteFile(const std::wstring& path) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // A failed assertion leaves only this helper; the calling test records the failure and goes
    // on.
    ASSERT_TRUE(file);
}

}  // namespace

TEST(OperatingSystem, FileIsInUseWhileAWriterHoldsIt) {
    std::wstring dir = MakeTempDirectory(L"kutil-inuse-");
    std::wstring path = dir + L"job.PRN";
    OperatingSystem os;
    EXPECT_FALSE(os.IsFileInUse(path.c_str()));  // missing
    WriteFile(path);
    EXPECT_FALSE(os.IsFileInUse(path.c_str()));
    {
        // The writer shares reading and writing, so others could open the file beside it, yet it
        // counts as in use all the same.
        UniqueFile writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(writer);
        EXPECT_TRUE(os.IsFileInUse(path.c_str()));
    }
    {
        // A reader that shares reading does not count.
        UniqueFile reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(reader);
        EXPECT_FALSE(os.IsFileInUse(path.c_str()));
    }
    EXPECT_FALSE(os.IsFileInUse(path.c_str()));
    DeleteFileW(path.c_str());
    RemoveDirectoryW(dir.c_str());
}

TEST(OperatingSystem, DeleteDirectoryRemovesOnlyMatchingFiles) {
    std::wstring dir = MakeTempDirectory(L"kutil-delete-");
    // b.tkt shows that case is ignored. d.TKTX has to stay, although a Windows file search for
    // *.TKT can match a longer extension through its 8.3 short name.
    for (const wchar_t* name : {L"a.TKT", L"b.tkt", L"c.PRN", L"d.TKTX"}) WriteFile(dir + name);
    // A folder whose name fits the pattern must survive, as only files are deleted.
    CreateDirectoryW((dir + L"folder.TKT").c_str(), nullptr);
    OperatingSystem os;
    // The directory is given without its last backslash here and with it further down; both forms
    // have to work.
    std::wstring withoutSlash = dir.substr(0, dir.size() - 1);
    EXPECT_TRUE(os.DeleteDirectory(withoutSlash.c_str(), L"*.TKT"));
    EXPECT_FALSE(os.FileExists((dir + L"a.TKT").c_str()));
    EXPECT_FALSE(os.FileExists((dir + L"b.tkt").c_str()));
    EXPECT_TRUE(os.FileExists((dir + L"c.PRN").c_str()));
    EXPECT_TRUE(os.FileExists((dir + L"d.TKTX").c_str()));
    // FileExists answers false for a directory, so it could not show that the folder survived.
    EXPECT_TRUE(SimpleFile::DoesFileExist((dir + L"folder.TKT").c_str()));
    EXPECT_TRUE(os.DeleteDirectory(dir.c_str(), L"*.TKT"));  // nothing left to match
    EXPECT_TRUE(os.DeleteDirectory(dir.c_str(), L"*.PRN"));
    EXPECT_FALSE(os.FileExists((dir + L"c.PRN").c_str()));
    DeleteFileW((dir + L"d.TKTX").c_str());
    RemoveDirectoryW((dir + L"folder.TKT").c_str());
    RemoveDirectoryW(dir.c_str());
}

TEST(OperatingSystem, FileExistsIsForFilesAndDoesFileExistForBoth) {
    std::wstring dir = MakeTempDirectory(L"kutil-exists-");
    OperatingSystem os;
    EXPECT_FALSE(os.FileExists(dir.c_str()));
    EXPECT_TRUE(SimpleFile::DoesFileExist(dir.c_str()));
    EXPECT_FALSE(SimpleFile::DoesFileExist((dir + L"none").c_str()));
    RemoveDirectoryW(dir.c_str());
}

TEST(OperatingSystem, LoadsModulesByPathAndSystemModulesByName) {
    OperatingSystem os;
    HMODULE system = os.LoadModule(L"uxtheme.dll", false);
    ASSERT_NE(system, nullptr);
    // Finding a known export shows that the handle belongs to the library asked for.
    EXPECT_NE(GetProcAddress(system, "OpenThemeData"), nullptr);
    EXPECT_TRUE(os.UnloadModule(system));

    std::wstring kcommsPath = OutDirectory() + L"kcomms.dll";
    HMODULE byPath = os.LoadModule(kcommsPath.c_str(), false);
    ASSERT_NE(byPath, nullptr);
    EXPECT_TRUE(os.UnloadModule(byPath));

    std::wstring texts = TestProgramDirectory() + L"fixtures\\en\\texts.dll";
    HMODULE data = os.LoadModule(texts.c_str(), true);
    EXPECT_NE(data, nullptr);
    EXPECT_TRUE(os.UnloadModule(data));

    // A failed load gives a null handle, and unloading a null handle answers false.
    EXPECT_EQ(os.LoadModule(L"no-such-library-1234.dll", false), nullptr);
    EXPECT_EQ(os.LoadModule(L"", false), nullptr);
    EXPECT_FALSE(os.UnloadModule(nullptr));
}
