/*
 * Lays out a job ticket as one zeroed block of bytes, into which each value is copied at its fixed
 * offset.
 */
#include "DriverTicket.h"

#include <algorithm>
#include <cstring>

namespace {

// Offsets in the file; integers are little-endian, texts UTF-16LE ending in a NUL unit.
constexpr size_t kLayoutMarkAt = 0;
constexpr size_t kEndOfJobByteAt = 8;
constexpr size_t kLayoutVersionAt = 12;
constexpr size_t kLayoutV1FlagAt = 16;
constexpr size_t kTransportKindAt = 24;
constexpr size_t kPrinterNameAt = 28;
// Each text field has room for its longest text and a NUL: 28 + (259 + 1) * 2 = 548, and 548 +
// (2371 + 1) * 2 = 5292. A changed limit moves the offsets after it.
constexpr size_t kDestinationAt = 548;
constexpr size_t kDocumentNameAt = 5292;
constexpr size_t kJobIdAt = 5812;
constexpr size_t kFirstLayoutSize = 5816;
constexpr size_t kTokenLengthAt = 5816;
constexpr size_t kTokenDataAt = 5820;

void PutDword(std::vector<BYTE>& bytes, size_t at, DWORD value) {
    std::memcpy(&bytes[at], &value, sizeof value);
}

// The bytes after the text up to the field's end stay zero, so the text always ends in a NUL.
void PutText(std::vector<BYTE>& bytes, size_t at, size_t maxLength, const std::wstring& text) {
    // A longer text would run into the next field.
    size_t length = std::min(text.size(), maxLength);
    std::memcpy(&bytes[at], text.data(), length * sizeof(wchar_t));
}

}  // namespace

std::vector<BYTE> DriverTicket::Bytes() const {
    // The second layout adds 4 bytes for the token length, then the data: 100 bytes of data give
    // 5820 + 100 = 5920.
    std::vector<BYTE> bytes(secondLayout ? kTokenDataAt + tokenData.size() : kFirstLayoutSize, 0);
    PutDword(bytes, kLayoutMarkAt, 1);
    PutDword(bytes, kEndOfJobByteAt, endOfJobByte ? 1 : 0);
    PutDword(bytes, kLayoutVersionAt, secondLayout ? 2 : 0);
    PutDword(bytes, kLayoutV1FlagAt, secondLayout ? 0 : 1);
    PutDword(bytes, kTransportKindAt, transportKind);
    PutText(bytes, kPrinterNameAt, kTicketPrinterNameMax, printerName);
    PutText(bytes, kDestinationAt, kTicketDestinationMax, destination);
    PutText(bytes, kDocumentNameAt, kTicketDocumentNameMax, documentName);
    PutDword(bytes, kJobIdAt, jobId);
    if (secondLayout) {
        PutDword(bytes, kTokenLengthAt, static_cast<DWORD>(tokenData.size()));
        // With no data the offset equals the vector's size, so indexing there would be out of
        // range.
        if (!tokenData.empty()) std::memcpy(&bytes[kTokenDataAt], tokenData.data(), tokenData.size());
    }
    return bytes;
}
