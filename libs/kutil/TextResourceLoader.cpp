/*
 * Finds the library with the program's texts for the user's language and serves strings from one
 * loaded copy. The language is settled first, by what is installed under the program's folder; the
 * path then prefers the printer's driver folder over the program's. Initialize creates or switches
 * the library under the exclusive lock, while readers hold the lock shared, so the library can't
 * change in the middle of a read. Until the first Initialize, readers get an empty string or
 * false.
 */
#include "TextResourceLoader.h"

#include <winspool.h>

#include <new>
#include <vector>

#include "PerThreadSlot.h"
#include "ResourceLoader.h"

namespace {

// The process-wide text library, shared by every thread of the program. Made by the first
// Initialize and freed only when kutil.dll is unloaded (ProcessTextLibraryDetach): a static
// object's destructor would unmap the library at process exit, while other threads may still
// read their texts from it.
SRWLOCK g_lock = SRWLOCK_INIT;
ResourceLoader* g_loader = nullptr;

const wchar_t kLanguageData[] = L"Korvia\\Language Data\\V5.0\\";
const wchar_t kTextDll[] = L"ktext.dll";
const wchar_t kFallbackLanguage[] = L"en-US";

// Keeps the trailing backslash, so a name can be appended directly: "C:\a\b.exe" gives "C:\a\". A
// path without a backslash gives an empty string.
CKString DirectoryOf(const CKString& path) {
    int slash = path.ReverseFind(L'\\');
    return slash < 0 ? CKString() : path.Left(slash + 1);
}

CKString ProgramDirectory() {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return CKString();
        // A truncated path returns the full buffer size as its length, so only a smaller value is
        // complete. Otherwise the buffer doubles, from 261 to 522 characters at first, and the
        // call is repeated.
        if (length < buffer.size()) return DirectoryOf(CKString(buffer.data(), static_cast<int>(length)));
        buffer.resize(buffer.size() * 2);
    }
}

bool FileExists(const CKString& path) {
    DWORD attributes = GetFileAttributesW(path.GetString());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CKString TextDllPath(const CKString& directory, const CKString& language) {
    return TextResourceLoader::LanguageDataFolder(directory) + language + L"\\" + kTextDll;
}

// The folder of the printer's driver files, or empty.
CKString DriverDirectory(HANDLE printer) {
    if (!printer) return CKString();
    // The first call passes no buffer and is expected to fail; it only reports the size needed.
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed == 0) return CKString();
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return CKString();
    auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buffer.data());
    return info->pDriverPath ? DirectoryOf(CKString(info->pDriverPath)) : CKString();
}

}  // namespace

CKString TextResourceLoader::LanguageDataFolder(const CKString& programDirectory) {
    CKString folder = programDirectory;
    // An empty directory gets no backslash: the result is then a relative path, not one from the
    // root of the current drive.
    if (!folder.IsEmpty() && folder.GetAt(folder.GetLength() - 1) != L'\\') folder += L'\\';
    return folder + kLanguageData;
}

bool TextResourceLoader::Initialize(HANDLE printer, bool reload) {
    // The path is worked out before the lock is taken, so readers don't wait for the spooler and
    // disk queries.
    return Initialize(GenerateTextDllFilePath(printer), reload);
}

bool TextResourceLoader::Initialize(const CKString& textDllPath, bool reload) {
    AcquireSRWLockExclusive(&g_lock);
    bool ok = true;
    // A failed allocation must come back as null here: an exception would skip the release below
    // and leave the lock held.
    if (!g_loader) g_loader = new (std::nothrow) ResourceLoader();
    if (!g_loader)
        ok = false;
    else if (reload || !g_loader->IsLoaded() || g_loader->GetPath().CompareNoCase(textDllPath) != 0)
        ok = g_loader->LoadDll(textDllPath);  // a failed load keeps the library loaded before
    ReleaseSRWLockExclusive(&g_lock);
    return ok;
}

CKString TextResourceLoader::GenerateTextDllFilePath(HANDLE printer) {
    CKString language = GetCurrentUserUILanguage();
    CKString driverDirectory = DriverDirectory(printer);
    if (!driverDirectory.IsEmpty()) {
        CKString path = TextDllPath(driverDirectory, language);
        if (FileExists(path)) return path;
    }
    // This path is returned without a check that the file exists; a missing library shows up only
    // when Initialize loads it.
    return TextDllPath(ProgramDirectory(), language);
}

CKString TextResourceLoader::GetCurrentUserUILanguage() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    // If this fails, the name stays empty, both searches below are skipped and the fallback
    // language is returned.
    LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0);
    CKString user(name);
    CKString directory = ProgramDirectory();
    if (!user.IsEmpty() && FileExists(TextDllPath(directory, user))) return user;

    // Another region of the same language: "he" of "he-IL" finds any installed "he-..." library.
    int dash = user.Find(L'-');
    CKString neutral = dash < 0 ? user : user.Left(dash);
    if (!neutral.IsEmpty()) {
        WIN32_FIND_DATAW found;
        CKString pattern = LanguageDataFolder(directory) + neutral + L"-*";
        HANDLE search = FindFirstFileW(pattern.GetString(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            CKString match;
            do {
                // The pattern also matches plain files and folders without a text library; the
                // first folder that holds one wins, in the order the file system lists them.
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    FileExists(TextDllPath(directory, found.cFileName))) {
                    match = found.cFileName;
                    break;
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
            if (!match.IsEmpty()) return match;
        }
        if (FileExists(TextDllPath(directory, neutral))) return neutral;
    }
    return kFallbackLanguage;
}

CKString TextResourceLoader::LoadStringW(UINT id) {
    AcquireSRWLockShared(&g_lock);
    CKString text = g_loader ? g_loader->LoadStringW(id) : CKString();
    ReleaseSRWLockShared(&g_lock);
    return text;
}

bool TextResourceLoader::IsRightToLeftLanguage() {
    AcquireSRWLockShared(&g_lock);
    bool rtl = g_loader && g_loader->IsRightToLeftLanguage();
    ReleaseSRWLockShared(&g_lock);
    return rtl;
}

CKString TextResourceLoader::GetLoadedPath() {
    AcquireSRWLockShared(&g_lock);
    CKString path = g_loader ? g_loader->GetPath() : CKString();
    ReleaseSRWLockShared(&g_lock);
    return path;
}

// Only the library is unloaded; the loader object stays for a later Initialize.
void TextResourceLoader::Uninitialize() {
    AcquireSRWLockExclusive(&g_lock);
    if (g_loader) g_loader->Unload();
    ReleaseSRWLockExclusive(&g_lock);
}

// Takes no lock, so no other thread may still be using the loader.
void ProcessTextLibraryDetach() {
    delete g_loader;
    g_loader = nullptr;
}
