// kpbtool: makes phone books of each format from a listing, and shows a book as a listing.
//   kpbtool create <kpb2|kpb|pb> <book> <listing>
//   kpbtool dump <book>
#include <windows.h>

#include <cstdio>
#include <string>

#include "BookFile.h"
#include "Listing.h"
#include "UniqueHandle.h"
#include "kpbdb/KpbdbTypes.h"

namespace {

// Writes the bytes straight to the handle, so the C runtime changes neither the UTF-8 nor the line
// breaks.
void Print(HANDLE out, const std::string& utf8) {
    DWORD n = 0;
    WriteFile(out, utf8.data(), DWORD(utf8.size()), &n, nullptr);
}

// Length -1 makes the system count and write the terminating NUL too; pop_back removes it before
// the text is joined and printed.
void Fail(const std::wstring& message) {
    std::string utf8(WideCharToMultiByte(CP_UTF8, 0, message.c_str(), -1, nullptr, 0, nullptr, nullptr),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, message.c_str(), -1, utf8.data(), int(utf8.size()), nullptr, nullptr);
    utf8.pop_back();
    Print(GetStdHandle(STD_ERROR_HANDLE), "kpbtool: " + utf8 + "\n");
}

// The system's error code, for a message that says why a file step failed.
std::wstring WithError(const std::wstring& message) {
    // Must run before another system call replaces the thread's error code.
    return message + L" (error " + std::to_wstring(GetLastError()) + L")";
}

int Usage() {
    Fail(L"usage: kpbtool create <kpb2|kpb|pb> <book> <listing>\n       kpbtool dump <book>");
    // Wrong usage exits with 1; Create and Dump return 2 when the work itself fails.
    return 1;
}

bool ReadWholeFile(const wchar_t* path, std::string& out) {
    UniqueFile file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    char buffer[65536];
    DWORD n = 0;
    out.clear();
    while (ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    return true;
}

int Create(const wchar_t* formatName, const wchar_t* bookPath, const wchar_t* listingPath) {
    char name[8] = {};
    // One byte less than the buffer is offered, so the zero at the end of name stays and the text
    // is terminated.
    WideCharToMultiByte(CP_UTF8, 0, formatName, -1, name, sizeof name - 1, nullptr, nullptr);
    // Checked here, before CreateBook does the same, so a mistyped format shows the usage instead
    // of a message about the listing.
    if (!kpbdb::FindFormatByName(name)) return Usage();
    std::string listing;
    if (!ReadWholeFile(listingPath, listing)) return Fail(WithError(std::wstring(L"cannot read ") + listingPath)), 2;
    std::wstring error;
    if (!kpbtool::CreateBook(bookPath, name, listing, error)) return Fail(listingPath + (L": " + error)), 2;
    return 0;
}

int Dump(const wchar_t* bookPath) {
    std::string listing;
    std::wstring error;
    if (!kpbtool::DumpBook(bookPath, listing, error)) return Fail(error), 2;
    // Reached when the whole text is ready, so a failed dump leaves standard output empty.
    Print(GetStdHandle(STD_OUTPUT_HANDLE), listing);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 5 && std::wstring(argv[1]) == L"create") return Create(argv[2], argv[3], argv[4]);
    if (argc == 3 && std::wstring(argv[1]) == L"dump") return Dump(argv[2]);
    return Usage();
}
