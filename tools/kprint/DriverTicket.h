#pragma once
#include <windows.h>

#include <string>
#include <vector>

// Longest texts the ticket holds, without their terminator.
constexpr size_t kTicketPrinterNameMax = 259;
constexpr size_t kTicketDestinationMax = 2371;
constexpr size_t kTicketDocumentNameMax = 259;

// Transport kinds the service delivers.
constexpr DWORD kTicketRawTcp = 1;
constexpr DWORD kTicketUsb = 4;
constexpr DWORD kTicketCloud = 6;

// A job ticket as the print driver writes it. Without token data it takes the first layout (5816
// bytes); with token data the second, which carries the data's length and the data after the
// fixed part.
struct DriverTicket {
    DWORD transportKind = 0;
    bool endOfJobByte = false;
    std::wstring printerName;
    std::wstring destination;
    std::wstring documentName;
    DWORD jobId = 0;
    bool secondLayout = false;
    std::vector<BYTE> tokenData;

    // The file's bytes. Texts longer than their fields are cut (callers check the limits).
    std::vector<BYTE> Bytes() const;
};
