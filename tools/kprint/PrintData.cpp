/*
 * Feeds the bytes of a print job piece by piece from a file or from standard input. Open picks the
 * source and reads one piece ahead into m_first; Read hands that piece out first and then goes on
 * through ReadPiece, so Open must succeed before Read is called. An empty piece with a true result
 * marks the end, so an empty source gives it on the first Read.
 */
#include "PrintData.h"

#include "Console.h"

namespace {

constexpr DWORD kPieceSize = 64 * 1024;

}  // namespace

bool PrintData::Open(const std::wstring& path, std::wstring& error) {
    m_standardInput = path.empty() || path == L"-";
    if (m_standardInput) {
        m_name = L"standard input";
        m_input = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        if (m_input == nullptr || m_input == INVALID_HANDLE_VALUE) {
            error = L"no data file given and there is no standard input";
            return false;
        }
        // GetConsoleMode succeeds on a console and fails on a pipe or file, which tells a keyboard
        // from redirected input; an explicit - skips this test.
        if (path.empty() && GetConsoleMode(m_input, &mode)) {
            error = L"no data file given: name one, or pipe the data in (or give - to type it)";
            return false;
        }
    } else {
        m_path = path;
        size_t slash = path.find_last_of(L"\\/");
        m_name = slash == std::wstring::npos ? path : path.substr(slash + 1);
        m_file.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!m_file) {
            error = L"cannot read the data file " + path + L": " + SystemMessage(GetLastError());
            return false;
        }
        m_input = m_file.get();
    }
    return ReadPiece(m_first, error);
}

bool PrintData::Read(std::vector<BYTE>& piece, std::wstring& error) {
    if (!m_firstTaken) {
        m_firstTaken = true;
        piece.swap(m_first);
        m_first.clear();
        return true;
    }
    return ReadPiece(piece, error);
}

bool PrintData::ReadPiece(std::vector<BYTE>& piece, std::wstring& error) {
    piece.resize(kPieceSize);
    DWORD got = 0;
    if (!ReadFile(m_input, piece.data(), kPieceSize, &got, nullptr)) {
        DWORD code = GetLastError();
        // A pipe whose writer has closed it has ended.
        if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) {
            piece.clear();
            error = L"cannot read " + (m_standardInput ? m_name : L"the data file " + m_path) + L": " +
                    SystemMessage(code);
            return false;
        }
        got = 0;
    }
    // A short read shrinks the piece: 100 bytes got leave a piece of 100, and 0 bytes leave the
    // empty piece that means the end.
    piece.resize(got);
    return true;
}
