/*
 * Builds the path of the default phone book from the profile folder of the user whose token the
 * current process runs under, looking up the profile function at run time.
 */
#include "DefaultBookPath.h"

#include "UniqueHandle.h"

namespace {

constexpr DWORD kProfileBufferSize = 260;
constexpr wchar_t kDefaultBookName[] = L"My Documents\\default.pb";

using GetUserProfileDirectoryFn = BOOL(WINAPI*)(HANDLE, LPWSTR, LPDWORD);

}  // namespace

bool DefaultBookPath(CKString& path, HMODULE userEnvironmentLibrary) {
    // The library goes on every way out.
    UniqueModule library(userEnvironmentLibrary);
    if (!library) return false;
    auto getProfileDirectory = reinterpret_cast<GetUserProfileDirectoryFn>(
        reinterpret_cast<void*>(GetProcAddress(library.get(), "GetUserProfileDirectoryW")));
    if (!getProfileDirectory) return false;
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
    wchar_t profile[kProfileBufferSize + 1] = {};
    DWORD size = kProfileBufferSize;
    // The result is not tested here: the zeroed buffer stays empty when nothing is written, and
    // the length check below turns that into false.
    getProfileDirectory(token.get(), profile, &size);
    const int length = static_cast<int>(wcsnlen(profile, kProfileBufferSize));
    if (length == 0) return false;
    path = CKString(profile, length) + L"\\" + kDefaultBookName;
    return true;
}
