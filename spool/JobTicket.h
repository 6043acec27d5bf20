#pragma once
#include <windows.h>
#include <cstddef>
#include <memory>

#include "CKString.h"

// Sizes of the ticket the driver writes: a version 1 file ends after the job id; the in-memory
// record always has room for the token length word, and version 2 token data follows it.
constexpr DWORD kTicketVersion1Size = 5816;
constexpr DWORD kTicketFixedSize = 5820;

// Transport kinds a ticket names.
constexpr DWORD kTransportRawTcp = 1;
constexpr DWORD kTransportUsb = 4;
constexpr DWORD kTransportCloud = 6;

// The job ticket, laid out exactly as in the file. The block that holds it is
// kTicketFixedSize + tokenDataLength bytes long; the token data follows the fixed part.
struct JobTicket {
    DWORD layoutMark;     // 1 in both layouts
    DWORD unused4;        // the driver's
    DWORD endOfJobByte;   // non-zero: USB delivery ends with one more 0x04
    DWORD layoutVersion;  // 0 in version 1, 2 in version 2
    DWORD layoutV1Flag;   // 1 in version 1, 0 in version 2
    DWORD unused20;       // the driver's
    DWORD transportKind;  // kTransportRawTcp, kTransportUsb, kTransportCloud; others deliver nothing
    wchar_t printerName[260];
    wchar_t destination[2372];  // address text or port name; the rest of the span is the driver's
    wchar_t documentName[260];
    DWORD jobId;            // the job in the Windows spooler
    DWORD tokenDataLength;  // version 2 only; 0 otherwise

    const BYTE* TokenData() const { return reinterpret_cast<const BYTE*>(this) + kTicketFixedSize; }

    // The texts up to their terminator, never beyond their field.
    CKString PrinterName() const;
    CKString Destination() const;
    CKString DocumentName() const;
};

static_assert(offsetof(JobTicket, layoutMark) == 0);
static_assert(offsetof(JobTicket, endOfJobByte) == 8);
static_assert(offsetof(JobTicket, layoutVersion) == 12);
static_assert(offsetof(JobTicket, layoutV1Flag) == 16);
static_assert(offsetof(JobTicket, transportKind) == 24);
static_assert(offsetof(JobTicket, printerName) == 28);
static_assert(offsetof(JobTicket, destination) == 548);
static_assert(offsetof(JobTicket, documentName) == 5292);
static_assert(offsetof(JobTicket, jobId) == 5812);
static_assert(offsetof(JobTicket, tokenDataLength) == kTicketVersion1Size);
static_assert(sizeof(JobTicket) == kTicketFixedSize);

// The ticket block is allocated as raw zeroed bytes, so that it can grow with the token data.
struct JobTicketFree {
    void operator()(JobTicket* ticket) const;
};
using JobTicketPtr = std::unique_ptr<JobTicket, JobTicketFree>;

// A zeroed block of kTicketFixedSize + tokenDataLength bytes; throws std::bad_alloc.
JobTicketPtr AllocateJobTicket(DWORD tokenDataLength);
// The job thread's preset: an empty version 2 record.
JobTicketPtr NewEmptyJobTicket();

// Result codes of ReadJobTicket.
enum JobTicketReadResult : int {
    kTicketReadOk = 0,
    kTicketReadFailed = 1,     // a read failed, the tail was short, or bytes follow the end
    kTicketUnknownLayout = 2,  // header words of neither layout
    kTicketNotOpened = 3,      // the record keeps its preset
};

// Reads the ticket file into record, which may be replaced by a larger block for the token data.
// On results 1 and 2 the whole block is zero.
int ReadJobTicket(JobTicketPtr& record, const wchar_t* ticketPath);
