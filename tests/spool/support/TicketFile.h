#pragma once
#include <windows.h>

#include <string>
#include <vector>

// What a test driver puts into a job ticket. The bytes are laid out at the file offsets on their
// own, not through the service's record, so that tests also check the record's layout.
struct TicketSpec {
    DWORD layoutMark = 1;
    DWORD layoutVersion = 2;  // 0 with layoutV1Flag 1 for the first layout
    DWORD layoutV1Flag = 0;
    DWORD endOfJobByte = 0;
    DWORD transportKind = 1;
    std::wstring printerName = L"Korvia Test Printer";
    std::wstring destination;
    std::wstring documentName = L"report.pdf";
    DWORD jobId = 17;
    std::vector<BYTE> tokenData;  // second layout only

    static TicketSpec Version1();
};

std::vector<BYTE> TicketBytes(const TicketSpec& spec);

// Whole-file helpers through the Windows API, so that they behave like the driver's.
bool WriteWholeFile(const std::wstring& path, const void* data, size_t size);
bool WriteWholeFile(const std::wstring& path, const std::string& data);
bool WriteTicket(const std::wstring& path, const TicketSpec& spec);
std::string ReadWholeFile(const std::wstring& path);
bool PathExists(const std::wstring& path);
// A pattern of the given size that shows a lost, doubled or reordered chunk.
std::string TestPattern(size_t size, unsigned seed = 1);
