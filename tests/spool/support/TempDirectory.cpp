/*
 * Creates a uniquely named directory below the temporary folder and, when the object goes away,
 * deletes it depth first.
 */
#include "TempDirectory.h"

#include <atomic>

#include "UniqueHandle.h"

namespace {

std::atomic<unsigned> g_counter{0};

void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    UniqueFindHandle search(FindFirstFileW((path + L"\\*").c_str(), &found));
    if (search) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(search.get(), &found));
    }
    // An open search keeps the directory in use, so it must end before RemoveDirectoryW can remove
    // the directory.
    search.reset();
    RemoveDirectoryW(path.c_str());
}

}  // namespace

TempDirectory::TempDirectory(const wchar_t* tag) {
    wchar_t temp[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, temp);
    std::wstring base(temp, length);
    if (!base.empty() && base.back() == L'\\') base.pop_back();
    for (;;) {
        // Tag "spool" in process 1234 gives spool-1234-0 first; a name left by an earlier process
        // with the same id moves on to spool-1234-1.
        m_path = base + L"\\" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(g_counter++);
        if (CreateDirectoryW(m_path.c_str(), nullptr)) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
}

TempDirectory::~TempDirectory() { RemoveTree(m_path); }
