/*
 * Answers questions about files and loads or frees modules through the Win32 API, reporting
 * failure as false or a null handle. A module from LoadModule belongs to the caller, who gives it
 * back through UnloadModule. IsUiThemeEnabled does its own loading and freeing.
 */
#include "OperatingSystem.h"

#include <uxtheme.h>

#include "UniqueHandle.h"

namespace {

// "*" and "?" wildcards, case-insensitive, on the whole long name. The system's own search also
// matches short 8.3 names, so "*.TKT" alone would find "job.TKTX" as well.
bool MatchesPattern(const wchar_t* name, const wchar_t* pattern) {
    // The last star seen, and the place in the name where the text it covers ends so far.
    const wchar_t* star = nullptr;
    const wchar_t* resume = nullptr;
    while (*name) {
        if (*pattern == L'*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == L'?' ||
                   (*pattern && CompareStringOrdinal(name, 1, pattern, 1, TRUE) == CSTR_EQUAL)) {
            ++pattern;
            ++name;
        } else if (star) {
            // A mismatch lets the last star swallow one more character and tries again behind it.
            // For "a.b.tkt" and "*.tkt" the first dot matches, the b does not, and a retry finds
            // the second dot.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == L'*') ++pattern;
    // The name is used up, so anything left in the pattern means no match: "*.*" does not match a
    // name without a dot.
    return *pattern == L'\0';
}

}  // namespace

OperatingSystem::OperatingSystem() = default;
OperatingSystem::~OperatingSystem() = default;

bool OperatingSystem::IsFileInUse(const CKString& path) const {
    // Opening for reading while refusing writers fails while someone else holds it for writing
    // (or refuses to share it for reading); other failures (no such file) mean nobody holds it.
    UniqueFile file(CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return false;
    DWORD error = GetLastError();
    // Other errors, access denied among them, do not count as in use.
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Deletes the matching files directly inside dir; subfolders and the folder itself stay. A file
// that cannot be deleted does not stop the rest, but it makes the result false.
bool OperatingSystem::DeleteDirectory(const CKString& dir, const CKString& pattern) const {
    CKString folder = dir;
    if (folder.IsEmpty()) return false;
    if (folder.GetAt(folder.GetLength() - 1) != L'\\') folder += L'\\';
    WIN32_FIND_DATAW found;
    UniqueFindHandle search(FindFirstFileW((folder + pattern).GetString(), &found));
    // An existing folder with no match is a success, whereas a missing folder gives a different
    // error and so false.
    if (!search) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool all = true;
    do {
        // In a do-while loop, continue jumps to the condition, so the search still moves on to the
        // next entry.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!MatchesPattern(found.cFileName, pattern.GetString())) continue;
        if (!DeleteFileW((folder + found.cFileName).GetString())) all = false;
    } while (FindNextFileW(search.get(), &found));
    return all;
}

bool OperatingSystem::FileExists(const CKString& path) const {
    DWORD attributes = GetFileAttributesW(path.GetString());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HMODULE OperatingSystem::LoadModule(const CKString& path, bool asDataFile) const {
    if (path.IsBlank()) return nullptr;
    if (asDataFile)
        return LoadLibraryExW(path.GetString(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    bool bareName = path.Find(L'\\') < 0 && path.Find(L'/') < 0;
    if (bareName) {
        // A bare name is a system library: never one planted in the current folder.
        HMODULE module = LoadLibraryExW(path.GetString(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module || GetLastError() != ERROR_INVALID_PARAMETER) return module;
        return LoadLibraryW(path.GetString());
    }
    // Given a full path, the system looks for the library's own dependencies in that library's
    // folder instead of the program's.
    return LoadLibraryExW(path.GetString(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool OperatingSystem::UnloadModule(HMODULE module) const { return module && FreeLibrary(module); }

bool OperatingSystem::IsUiThemeEnabled() const {
    HMODULE theme = LoadModule(L"uxtheme.dll", false);
    if (!theme) return false;
    using ThemeQuery = BOOL(WINAPI*)();
    auto isThemeActive = reinterpret_cast<ThemeQuery>(reinterpret_cast<void*>(GetProcAddress(theme, "IsThemeActive")));
    auto isAppThemed = reinterpret_cast<ThemeQuery>(reinterpret_cast<void*>(GetProcAddress(theme, "IsAppThemed")));
    // Both exports must be present and both must answer yes. The calls have to come before
    // FreeLibrary, which may unmap their code.
    bool enabled = isThemeActive && isAppThemed && isThemeActive() && isAppThemed();
    FreeLibrary(theme);
    return enabled;
}

bool SimpleFile::DoesFileExist(const CKString& path) {
    // Unlike FileExists, this is true for a folder as well.
    return GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES;
}
