#pragma once
#include <windows.h>

#include <string>

// Folders of the build as the test programs see them: build/tests holds the test programs,
// build/out the shipped programs and libraries.
inline std::wstring TestProgramDirectory() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path);
    return text.substr(0, text.rfind(L'\\') + 1);
}

inline std::wstring OutDirectory() { return TestProgramDirectory() + L"..\\out\\"; }

// A fresh, empty folder under the system's temporary folder.
inline std::wstring MakeTempDirectory(const wchar_t* prefix) {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    for (unsigned n = GetTickCount() ^ GetCurrentProcessId();; ++n) {
        std::wstring path = std::wstring(base) + prefix + std::to_wstring(n);
        if (CreateDirectoryW(path.c_str(), nullptr)) return path + L"\\";
    }
}

// Makes a folder and every missing folder above it.
inline bool CreateDirectories(const std::wstring& path) {
    for (size_t at = path.find(L'\\', 3); at != std::wstring::npos; at = path.find(L'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Puts the current folder back at the end of a scope: the file dialogs make the chosen folder the
// current one, and a test's folder cannot go while it is.
class CurrentDirectoryKeeper {
public:
    CurrentDirectoryKeeper() { GetCurrentDirectoryW(MAX_PATH, m_path); }
    ~CurrentDirectoryKeeper() { SetCurrentDirectoryW(m_path); }
    CurrentDirectoryKeeper(const CurrentDirectoryKeeper&) = delete;
    CurrentDirectoryKeeper& operator=(const CurrentDirectoryKeeper&) = delete;

private:
    wchar_t m_path[MAX_PATH] = {};
};
