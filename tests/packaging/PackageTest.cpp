// The installer package on a clean machine, used as an administrator and a user use it: installed
// silently, the fax phone book started from its Start menu shortcut, newer packages installed over
// it, and everything taken off again through the "Apps" entry. Runs in a Wine prefix of its own,
// made fresh for the run by run-in-fresh-prefix.sh, never in the build's prefix.
#include <windows.h>
#include <commctrl.h>
#include <knownfolders.h>
#include <msi.h>
#include <msiquery.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ProductVersion.h"
#include "TestPaths.h"
#include "UniqueHandle.h"
#include "ktext/TextIds.h"
#include "resource.h"

namespace {

const std::wstring kVersion = TEXT(KORVIA_VERSION_TEXT);
// Later packages of the same files: the next build number, and the next patch number.
const std::wstring kNextBuild = TEXT(KORVIA_NEXT_BUILD_TEXT);
const std::wstring kNextPatch = TEXT(KORVIA_NEXT_PATCH_TEXT);
const wchar_t kUpgradeCode[] = TEXT(KORVIA_UPGRADE_CODE_TEXT);
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const wchar_t kEventSourceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\kspool";
const wchar_t kSettingsKey[] = L"Software\\Korvia";
const wchar_t kShortcutName[] = L"Korvia Fax Phone Book.lnk";

const wchar_t kHelpKey[] = L"Software\\Korvia\\PhoneBookAppHelpPath";
const std::wstring kProductName = TEXT(KORVIA_PRODUCT_NAME);

// Every program and library the package puts in its folder, as the build's output folder has it;
// each carries the product version.
const wchar_t* const kInstalledBinaries[] = {
    L"kpbook.exe", L"kspool.exe", L"kprint.exe", L"kutil.dll", L"kcomms.dll", L"kpbdb.dll",
    L"Korvia\\Language Data\\V5.0\\en-US\\ktext.dll", L"Korvia\\Language Data\\V5.0\\he-IL\\ktext.dll",
};
// The help topics the phone book opens; each has a page in every language, beside an index.
const wchar_t* const kHelpPages[] = {
    L"index",          L"wi_fax_phonebook", L"db_new_book_entry", L"db_book_entry",  L"db_new_book_group",
    L"db_book_group",  L"db_add_to_group",  L"db_import_book",    L"db_export_book", L"db_convert_book",
};
const wchar_t* const kHelpLanguages[] = {L"en-US", L"he-IL"};

// Every file the package puts in its folder: the binaries, the help pages and their style.
std::vector<std::wstring> InstalledFiles() {
    std::vector<std::wstring> files(std::begin(kInstalledBinaries), std::end(kInstalledBinaries));
    files.push_back(L"Help\\help.css");
    for (const wchar_t* language : kHelpLanguages)
        for (const wchar_t* page : kHelpPages) files.push_back(std::wstring(L"Help\\") + language + L"\\" + page + L".htm");
    return files;
}
// Every folder it makes there, deepest first, and its folder itself.
const wchar_t* const kInstalledFolders[] = {
    L"Korvia\\Language Data\\V5.0\\en-US", L"Korvia\\Language Data\\V5.0\\he-IL", L"Korvia\\Language Data\\V5.0",
    L"Korvia\\Language Data", L"Korvia", L"Help\\en-US", L"Help\\he-IL", L"Help", L"",
};

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) folder = std::wstring(path) + L"\\";
    CoTaskMemFree(path);
    return folder;
}

std::wstring InstallFolder() { return KnownFolder(FOLDERID_ProgramFiles) + L"Korvia\\"; }

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Windows puts the shortcut of a per-machine package in every user's Start menu; Wine puts it in
// the installing user's.
std::wstring ShortcutPath() {
    const std::wstring everyone = KnownFolder(FOLDERID_CommonPrograms) + kShortcutName;
    const std::wstring user = KnownFolder(FOLDERID_Programs) + kShortcutName;
    return Exists(user) && !Exists(everyone) ? user : everyone;
}

std::wstring PackagePath() { return OutDirectory() + L"Korvia-" + kVersion + L"-x64.msi"; }
std::wstring LaterPackagePath(const std::wstring& version) {
    return TestProgramDirectory() + L"packaging\\Korvia-" + version + L"-x64.msi";
}

std::string ReadFileBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Windows Installer run as an administrator runs it: silently, waiting for its end.
int Msiexec(const std::wstring& arguments) {
    return testcommon::RunProcess(L"msiexec.exe " + arguments + L" /qn", nullptr, 180000);
}

int Install(const std::wstring& package) { return Msiexec(L"/i \"" + package + L"\""); }

struct RegistryData {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    std::wstring Text() const {
        std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return text;
    }
    DWORD Number() const { return bytes.size() == sizeof(DWORD) ? *reinterpret_cast<const DWORD*>(bytes.data()) : 0; }
};

bool KeyExists(HKEY root, const std::wstring& key) {
    UniqueRegKey opened;
    return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, opened.put()) == ERROR_SUCCESS;
}

// A value as stored, without expanding it: the type is part of what the package writes.
RegistryData ReadValue(HKEY root, const std::wstring& key, const wchar_t* name) {
    RegistryData data;
    DWORD size = 0;
    const DWORD flags = RRF_RT_ANY | RRF_NOEXPAND;
    if (RegGetValueW(root, key.c_str(), name, flags, &data.type, nullptr, &size) != ERROR_SUCCESS) return {};
    data.bytes.resize(size);
    if (RegGetValueW(root, key.c_str(), name, flags, &data.type, data.bytes.data(), &size) != ERROR_SUCCESS) return {};
    data.bytes.resize(size);
    return data;
}

// The names of a key's subkeys or of its values.
enum class Names { Subkeys, Values };
std::vector<std::wstring> ListNames(HKEY root, const std::wstring& key, Names what) {
    std::vector<std::wstring> names;
    UniqueRegKey opened;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, opened.put()) != ERROR_SUCCESS) return names;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(std::size(name));
        const LSTATUS status =
            what == Names::Subkeys ? RegEnumKeyExW(opened.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr)
                                   : RegEnumValueW(opened.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

// The entries "Apps" lists for the publisher Korvia: their uninstall keys.
std::vector<std::wstring> AppsEntries() {
    std::vector<std::wstring> entries;
    for (const std::wstring& name : ListNames(HKEY_LOCAL_MACHINE, kUninstallKey, Names::Subkeys)) {
        const std::wstring key = std::wstring(kUninstallKey) + L"\\" + name;
        if (ReadValue(HKEY_LOCAL_MACHINE, key, L"Publisher").Text() == L"Korvia") entries.push_back(key);
    }
    return entries;
}

// The products Windows Installer knows under the package's upgrade code.
int RelatedProducts() {
    int count = 0;
    wchar_t product[39];
    while (MsiEnumRelatedProductsW(kUpgradeCode, 0, count, product) == ERROR_SUCCESS) ++count;
    return count;
}

// What Windows Installer keeps of the product of this uninstall key (named by the product code)
// as installed for the machine, such as the icon "Apps" shows; empty when it knows no such thing.
std::wstring MachineProductInfo(const std::wstring& entry, const wchar_t* property) {
    const std::wstring product = entry.substr(entry.rfind(L'\\') + 1);
    wchar_t value[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    if (MsiGetProductInfoExW(product.c_str(), nullptr, MSIINSTALLCONTEXT_MACHINE, property, value, &length) !=
        ERROR_SUCCESS)
        return L"";
    return value;
}

struct Shortcut {
    bool loaded = false;
    std::wstring target, workingFolder, icon;
    int iconIndex = -1;
};

Shortcut ReadShortcut(const std::wstring& path) {
    Shortcut shortcut;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return shortcut;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
            wchar_t text[MAX_PATH] = {};
            shortcut.loaded = true;
            if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH))) shortcut.target = text;
            if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH))) shortcut.workingFolder = text;
            if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH, &shortcut.iconIndex))) shortcut.icon = text;
        }
        file->Release();
    }
    link->Release();
    return shortcut;
}

std::wstring WithoutTrailingSlash(std::wstring path) {
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(WithoutTrailingSlash(a).c_str(), -1, WithoutTrailingSlash(b).c_str(), -1, TRUE) ==
           CSTR_EQUAL;
}

// The version resource's four numbers of a file, as text; empty when it has none.
std::wstring FileVersion(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return L"";
    std::vector<BYTE> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data()) ||
        !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
        return L"";
    return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
           L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionLS));
}

// The File table of a package: each file's name (the long one) and version.
std::vector<std::pair<std::wstring, std::wstring>> PackageFileVersions(const std::wstring& package) {
    std::vector<std::pair<std::wstring, std::wstring>> files;
    MSIHANDLE database = 0, view = 0, record = 0;
    if (MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS) return files;
    if (MsiDatabaseOpenViewW(database, L"SELECT `FileName`, `Version` FROM `File`", &view) == ERROR_SUCCESS &&
        MsiViewExecute(view, 0) == ERROR_SUCCESS) {
        while (MsiViewFetch(view, &record) == ERROR_SUCCESS) {
            std::wstring fields[2];
            for (UINT i = 0; i < 2; ++i) {
                wchar_t text[256] = {};
                DWORD length = 256;
                MsiRecordGetStringW(record, i + 1, text, &length);
                fields[i] = text;
            }
            // "SHORT~1.HTM|long name.htm": the long name counts.
            const size_t bar = fields[0].find(L'|');
            if (bar != std::wstring::npos) fields[0] = fields[0].substr(bar + 1);
            files.emplace_back(fields[0], fields[1]);
            MsiCloseHandle(record);
        }
        MsiCloseHandle(view);
    }
    MsiCloseHandle(database);
    return files;
}

// The sizes of the pictures in an icon file (256 is written as 0 in its directory).
std::set<int> IconFileSizes(const std::wstring& path) {
    const std::string bytes = ReadFileBytes(path);
    std::set<int> sizes;
    if (bytes.size() < 6) return sizes;
    const auto byteAt = [&](size_t at) { return static_cast<unsigned char>(bytes[at]); };
    const size_t count = byteAt(4) | (byteAt(5) << 8);
    for (size_t i = 0; i < count && 6 + 16 * (i + 1) <= bytes.size(); ++i) {
        const int width = byteAt(6 + 16 * i);
        sizes.insert(width == 0 ? 256 : width);
    }
    return sizes;
}

// The help location the package wrote, the topic in the place of its %s.
std::wstring HelpPage(const std::wstring& topic) {
    const std::wstring helpTemplate = ReadValue(HKEY_LOCAL_MACHINE, kHelpKey, L"HelpPath").Text();
    const size_t at = helpTemplate.find(L"%s");
    if (at == std::wstring::npos) return L"";
    return helpTemplate.substr(0, at) + topic + helpTemplate.substr(at + 2);
}

// The help the package points to: the installed pages of the language, for every topic.
void ExpectHelpIn(const std::wstring& language) {
    const std::wstring folder = InstallFolder();
    const RegistryData helpPath = ReadValue(HKEY_LOCAL_MACHINE, kHelpKey, L"HelpPath");
    const std::wstring helpTemplate = helpPath.Text();
    EXPECT_EQ(helpPath.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(ListNames(HKEY_LOCAL_MACHINE, kHelpKey, Names::Values), (std::vector<std::wstring>{L"HelpPath"}));
    for (const wchar_t* page : kHelpPages) {
        if (std::wstring(page) == L"index") continue;
        SCOPED_TRACE(page);
        EXPECT_TRUE(SamePath(HelpPage(page), folder + L"Help\\" + language + L"\\" + page + L".htm"))
            << std::string(helpTemplate.begin(), helpTemplate.end());
        EXPECT_TRUE(Exists(HelpPage(page)));
    }
}

// What an installed build of the given version leaves on the machine; gives its "Apps" entry.
std::wstring ExpectInstalled(const std::wstring& version) {
    const std::wstring folder = InstallFolder();
    for (const std::wstring& name : InstalledFiles()) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_TRUE(Exists(folder + name)) << "not installed";
        EXPECT_EQ(ReadFileBytes(folder + name), ReadFileBytes(OutDirectory() + name)) << "not the build's file";
    }

    const Shortcut shortcut = ReadShortcut(ShortcutPath());
    EXPECT_TRUE(shortcut.loaded) << "no Start menu shortcut";
    EXPECT_TRUE(SamePath(shortcut.target, folder + L"kpbook.exe")) << std::string(shortcut.target.begin(), shortcut.target.end());
    EXPECT_TRUE(SamePath(shortcut.workingFolder, folder));
    EXPECT_EQ(ExtractIconExW(shortcut.icon.c_str(), -1, nullptr, nullptr, 0), 1u) << "the shortcut has no icon";

    const RegistryData messageFile = ReadValue(HKEY_LOCAL_MACHINE, kEventSourceKey, L"EventMessageFile");
    EXPECT_EQ(messageFile.type, static_cast<DWORD>(REG_SZ));
    EXPECT_TRUE(SamePath(messageFile.Text(), folder + L"kspool.exe"));
    const RegistryData types = ReadValue(HKEY_LOCAL_MACHINE, kEventSourceKey, L"TypesSupported");
    EXPECT_EQ(types.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(types.Number(), 7u) << "errors, warnings and information";

    // Nothing else the programs read: the spool service's switches keep their defaults; the help
    // location leads to the installed pages.
    EXPECT_EQ(ListNames(HKEY_LOCAL_MACHINE, kSettingsKey, Names::Values), (std::vector<std::wstring>{L"InstallPath", L"Version"}));
    EXPECT_EQ(ListNames(HKEY_LOCAL_MACHINE, kSettingsKey, Names::Subkeys),
              (std::vector<std::wstring>{L"PhoneBookAppHelpPath"}));
    ExpectHelpIn(L"en-US");
    EXPECT_TRUE(SamePath(ReadValue(HKEY_LOCAL_MACHINE, kSettingsKey, L"InstallPath").Text(), folder));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kSettingsKey, L"Version").Text(), version);

    EXPECT_EQ(RelatedProducts(), 1);
    const std::vector<std::wstring> entries = AppsEntries();
    if (entries.size() != 1) {
        ADD_FAILURE() << entries.size() << " entries in Apps";
        return L"";
    }
    const std::wstring& entry = entries.front();
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, entry, L"DisplayName").Text(), kProductName);
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, entry, L"DisplayVersion").Text(), version);
    EXPECT_EQ(MachineProductInfo(entry, INSTALLPROPERTY_VERSIONSTRING), version) << "installed for the machine";
    const std::wstring icon = MachineProductInfo(entry, INSTALLPROPERTY_PRODUCTICON);
    EXPECT_EQ(ExtractIconExW(icon.c_str(), -1, nullptr, nullptr, 0), 1u) << "Apps shows no icon";
    EXPECT_EQ(IconFileSizes(icon), (std::set<int>{16, 24, 32, 48, 128, 256})) << "large icon views need 256 pixels";
    // Its help and about links open the installed pages.
    EXPECT_TRUE(SamePath(ReadValue(HKEY_LOCAL_MACHINE, entry, L"HelpLink").Text(), HelpPage(L"wi_fax_phonebook")));
    const std::wstring about = ReadValue(HKEY_LOCAL_MACHINE, entry, L"URLInfoAbout").Text();
    EXPECT_TRUE(SamePath(about, folder + L"Help\\en-US\\index.htm")) << std::string(about.begin(), about.end());
    return entry;
}

// A process of the installed program, ended when the test is done with it.
class Program {
public:
    Program(const std::wstring& path, const std::wstring& arguments) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        std::wstring line = L"\"" + path + L"\" " + arguments;
        if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_info))
            m_info = {};
        m_process.reset(m_info.hProcess);
        m_thread.reset(m_info.hThread);
    }
    ~Program() {
        if (m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT) TerminateProcess(m_process.get(), 1);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return static_cast<bool>(m_process); }

    // Its first visible dialog, waiting up to 30 s.
    HWND WaitForDialog() const {
        struct Search {
            DWORD process;
            HWND found;
        };
        for (int i = 0; i < 600; ++i) {
            Search search = {m_info.dwProcessId, nullptr};
            EnumWindows(
                [](HWND window, LPARAM parameter) -> BOOL {
                    auto* search = reinterpret_cast<Search*>(parameter);
                    DWORD process = 0;
                    GetWindowThreadProcessId(window, &process);
                    wchar_t className[16] = {};
                    GetClassNameW(window, className, 16);
                    if (process != search->process || !IsWindowVisible(window) || std::wstring(className) != L"#32770")
                        return TRUE;
                    search->found = window;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&search));
            if (search.found) return search.found;
            if (WaitForSingleObject(m_process.get(), 50) == WAIT_OBJECT_0) break;
        }
        return nullptr;
    }

    long WaitForExit() const {
        DWORD code = 0;
        if (WaitForSingleObject(m_process.get(), 30000) != WAIT_OBJECT_0) return -1;
        GetExitCodeProcess(m_process.get(), &code);
        return static_cast<long>(code);
    }

private:
    PROCESS_INFORMATION m_info = {};
    UniqueHandle m_process, m_thread;
};

std::wstring UserInterfaceLanguage() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0);
    return name;
}

// A text of the installed text library of the user's language.
std::wstring InstalledText(UINT id) {
    const std::wstring path = InstallFolder() + L"Korvia\\Language Data\\V5.0\\" + UserInterfaceLanguage() + L"\\ktext.dll";
    UniqueModule library(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    const wchar_t* text = nullptr;
    const int length = library ? LoadStringW(library.get(), id, reinterpret_cast<LPWSTR>(&text), 0) : 0;
    return length > 0 ? std::wstring(text, length) : std::wstring();
}

// A user's phone book in the user's documents, made by kpbtool: three entries and a group.
std::wstring MakeUsersBook() {
    const std::wstring folder = KnownFolder(FOLDERID_Documents);
    const std::wstring listing = folder + L"book.txt", book = folder + L"Customers.kpb2";
    std::ofstream(listing.c_str(), std::ios::binary) << "E\tAnna Schmidt\t+49 30 1111\n"
                                                        "E\tBernd Maier\t+49 89 2222\n"
                                                        "E\tClara Weiss\t3333\n"
                                                        "G\tFriends\tAnna Schmidt\t+49 30 1111\n";
    const std::wstring kpbtool = TestProgramDirectory() + L"..\\tools\\kpbtool.exe";
    std::string output;
    const int code =
        testcommon::RunProcess(L"\"" + kpbtool + L"\" create kpb2 \"" + book + L"\" \"" + listing + L"\"", &output);
    DeleteFileW(listing.c_str());
    if (code != 0) ADD_FAILURE() << "kpbtool: " << output;
    return book;
}

// The installed program, started as its Start menu shortcut starts it, shows the book.
void ExpectShortcutOpensBook(const std::wstring& book) {
    const Shortcut shortcut = ReadShortcut(ShortcutPath());
    ASSERT_TRUE(SetCurrentDirectoryW(shortcut.workingFolder.c_str()));
    Program program(shortcut.target, L"-f \"" + book + L"\"");
    ASSERT_TRUE(program.Started());
    HWND dialog = program.WaitForDialog();
    ASSERT_NE(dialog, nullptr) << "no main dialog";
    wchar_t title[256] = {};
    GetWindowTextW(dialog, title, 256);
    const std::wstring expected = InstalledText(TextId::MainTitle);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(title, expected) << "the title comes from the installed text library";
    EXPECT_EQ(SendMessageW(GetDlgItem(dialog, IDC_MAIN_LIST), LVM_GETITEMCOUNT, 0, 0), 4) << "the book's entries and group";
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), 0);
    SetCurrentDirectoryW(TestProgramDirectory().c_str());
}

void ExpectRemoved(const std::wstring& appsIcon) {
    const std::wstring folder = InstallFolder();
    for (const std::wstring& name : InstalledFiles())
        EXPECT_FALSE(Exists(folder + name)) << "left: " << std::string(name.begin(), name.end());
    for (const wchar_t* name : kInstalledFolders) EXPECT_FALSE(Exists(folder + name)) << "left: folder " << name;
    EXPECT_FALSE(Exists(ShortcutPath())) << "left: the shortcut";
    EXPECT_FALSE(Exists(appsIcon)) << "left: the icon of Apps";
    EXPECT_FALSE(Exists(appsIcon.substr(0, appsIcon.rfind(L'\\')))) << "left: the folder of that icon";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kEventSourceKey)) << "left: the event source";
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kSettingsKey)) << "left: HKLM\\Software\\Korvia";
    EXPECT_TRUE(AppsEntries().empty()) << "left: the Apps entry";
    EXPECT_EQ(RelatedProducts(), 0);
}

class Package : public testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }
};

// The package names the version of every program and library it holds, the version their own
// version resources carry; the help pages are files without a version.
TEST_F(Package, ItsFileTableGivesTheVersionOfEveryProgramAndLibrary) {
    const auto files = PackageFileVersions(PackagePath());
    ASSERT_EQ(files.size(), InstalledFiles().size());
    size_t versioned = 0;
    for (const auto& [name, version] : files) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        const bool binary = name.size() > 4 && (name.ends_with(L".exe") || name.ends_with(L".dll"));
        if (!binary) {
            EXPECT_TRUE(version.empty());
            continue;
        }
        ++versioned;
        EXPECT_EQ(version, kVersion);
    }
    EXPECT_EQ(versioned, std::size(kInstalledBinaries));
    for (const wchar_t* name : kInstalledBinaries) EXPECT_EQ(FileVersion(OutDirectory() + name), kVersion) << name;
}

TEST_F(Package, InstallsRunsUpgradesAndRemovesBothPrograms) {
    ASSERT_TRUE(Exists(PackagePath())) << "the build made no package";
    ASSERT_TRUE(AppsEntries().empty()) << "not a clean machine";

    ASSERT_EQ(Install(PackagePath()), 0);
    {
        SCOPED_TRACE("installed");
        ExpectInstalled(kVersion);
    }

    const std::wstring book = MakeUsersBook();
    ExpectShortcutOpensBook(book);
    // What the program keeps for the user: its window size.
    const std::wstring windowKey = L"Software\\Korvia\\" + InstalledText(TextId::WindowClassName);
    ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, windowKey));

    // A newer build replaces the installed one, then a newer release that: one entry in Apps, with
    // the new version. Windows Installer compares three numbers only; the package sees to the build.
    std::wstring entry;
    for (const std::wstring& version : {kNextBuild, kNextPatch}) {
        SCOPED_TRACE(std::string("upgraded to ") + std::string(version.begin(), version.end()));
        ASSERT_EQ(Install(LaterPackagePath(version)), 0);
        entry = ExpectInstalled(version);
    }
    ASSERT_FALSE(entry.empty());
    // An older release does not go over a newer one (Windows Installer's "fatal error").
    EXPECT_EQ(Install(PackagePath()), static_cast<int>(ERROR_INSTALL_FAILURE));
    {
        SCOPED_TRACE("after the refused downgrade");
        ExpectInstalled(kNextPatch);
    }

    // The spool service's log, in the shared application data.
    const std::wstring logFolder = KnownFolder(FOLDERID_ProgramData) + L"Korvia\\";
    CreateDirectoryW(logFolder.c_str(), nullptr);
    std::ofstream((logFolder + L"kspool.log").c_str(), std::ios::binary) << "2026-01-02 03:04:05 job 7 failed\r\n";

    // Removed as "Apps" removes it, with its own command, silently.
    const std::wstring appsIcon = MachineProductInfo(entry, INSTALLPROPERTY_PRODUCTICON);
    ASSERT_FALSE(appsIcon.empty());
    const std::wstring uninstall = ReadValue(HKEY_LOCAL_MACHINE, entry, L"UninstallString").Text();
    ASSERT_EQ(uninstall.rfind(L"MsiExec.exe ", 0), 0u) << std::string(uninstall.begin(), uninstall.end());
    ASSERT_EQ(Msiexec(uninstall.substr(12)), 0);
    {
        SCOPED_TRACE("removed");
        ExpectRemoved(appsIcon);
    }

    // The user's data stays: the book, the window size, the spool service's log.
    EXPECT_TRUE(Exists(book));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, windowKey));
    EXPECT_EQ(ReadFileBytes(logFolder + L"kspool.log"), "2026-01-02 03:04:05 job 7 failed\r\n");
}

// Removing the programs leaves the switches an administrator set beside the package's values.
TEST_F(Package, RemovingKeepsTheSwitchesAnAdministratorSet) {
    ASSERT_TRUE(AppsEntries().empty()) << "not a clean machine";
    ASSERT_EQ(Install(PackagePath()), 0);
    const DWORD keep = 1;
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kSettingsKey, L"DoNotDeleteRSDSpoolFiles", REG_DWORD, &keep,
                              sizeof keep),
              ERROR_SUCCESS);

    ASSERT_EQ(Msiexec(L"/x \"" + PackagePath() + L"\""), 0);
    EXPECT_TRUE(AppsEntries().empty());
    EXPECT_EQ(ListNames(HKEY_LOCAL_MACHINE, kSettingsKey, Names::Values),
              (std::vector<std::wstring>{L"DoNotDeleteRSDSpoolFiles"}));
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, kSettingsKey, L"DoNotDeleteRSDSpoolFiles").Number(), keep);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSettingsKey);
}

// The help of the installing user's language: Hebrew for a Hebrew user, else English; or the
// language the administrator names. (Wine gives msiexec the prefix's language whatever the
// environment, so the administrator's choice stands in for a Hebrew user here; the package asks
// for the user's language alone when no language is named.)
TEST_F(Package, TheHelpIsInTheLanguageOfTheUserOrTheOneNamed) {
    ASSERT_TRUE(AppsEntries().empty()) << "not a clean machine";
    ASSERT_EQ(Msiexec(L"/i \"" + PackagePath() + L"\" HELPLANGUAGE=he-IL"), 0);
    ExpectHelpIn(L"he-IL");
    std::vector<std::wstring> entries = AppsEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(SamePath(ReadValue(HKEY_LOCAL_MACHINE, entries.front(), L"HelpLink").Text(),
                         InstallFolder() + L"Help\\he-IL\\wi_fax_phonebook.htm"));
    EXPECT_TRUE(SamePath(ReadValue(HKEY_LOCAL_MACHINE, entries.front(), L"URLInfoAbout").Text(),
                         InstallFolder() + L"Help\\he-IL\\index.htm"));
    ASSERT_EQ(Msiexec(L"/x \"" + PackagePath() + L"\""), 0);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kHelpKey));

    // The language the package takes when none is named: Hebrew for a user of Hebrew only.
    MSIHANDLE database = 0, view = 0, record = 0;
    ASSERT_EQ(MsiOpenDatabaseW(PackagePath().c_str(), MSIDBOPEN_READONLY, &database), static_cast<UINT>(ERROR_SUCCESS));
    ASSERT_EQ(MsiDatabaseOpenViewW(database,
                                   L"SELECT `Condition` FROM `InstallExecuteSequence` WHERE `Action` = 'HelpInHebrew'",
                                   &view),
              static_cast<UINT>(ERROR_SUCCESS));
    ASSERT_EQ(MsiViewExecute(view, 0), static_cast<UINT>(ERROR_SUCCESS));
    ASSERT_EQ(MsiViewFetch(view, &record), static_cast<UINT>(ERROR_SUCCESS));
    wchar_t condition[256] = {};
    DWORD length = 256;
    MsiRecordGetStringW(record, 1, condition, &length);
    EXPECT_STREQ(condition, L"NOT HELPLANGUAGE AND UserLanguageID = 1037");
    MsiCloseHandle(record);
    MsiCloseHandle(view);
    MsiCloseHandle(database);
}

}  // namespace
