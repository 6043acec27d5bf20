#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "UniqueHandle.h"

// The data of a job: a file, or standard input. The first piece is read when it is opened, so
// that data that cannot be read is found before anything goes into the spool directory.
class PrintData {
public:
    PrintData() = default;
    PrintData(const PrintData&) = delete;
    PrintData& operator=(const PrintData&) = delete;

    // path empty or "-": standard input. False with a message for the user.
    bool Open(const std::wstring& path, std::wstring& error);
    // The next piece; false on a read error (message in error); an empty piece at the end.
    bool Read(std::vector<BYTE>& piece, std::wstring& error);
    // What the data is called in messages and, by default, as the document name.
    const std::wstring& Name() const { return m_name; }
    bool FromStandardInput() const { return m_standardInput; }

private:
    bool ReadPiece(std::vector<BYTE>& piece, std::wstring& error);

    UniqueFile m_file;         // a file we opened
    HANDLE m_input = nullptr;  // that file, or standard input
    bool m_standardInput = false;
    std::wstring m_name;
    std::wstring m_path;
    std::vector<BYTE> m_first;
    bool m_firstTaken = false;
};
