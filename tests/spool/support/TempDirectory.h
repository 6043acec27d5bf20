#pragma once
#include <windows.h>

#include <string>

// A fresh, empty directory below the temporary folder, removed with everything in it at the end.
class TempDirectory {
public:
    explicit TempDirectory(const wchar_t* tag);
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::wstring& Path() const { return m_path; }  // no trailing "\"
    std::wstring File(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};
