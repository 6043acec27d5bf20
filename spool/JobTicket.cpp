/*
 * Loads a job ticket file into a raw heap block that JobTicket overlays. The caller starts with a
 * preset record; reading fills it, checks the layout words and, for version 2 with token data,
 * swaps in a larger block. Most failures after the open wipe the block, so no half-read ticket is
 * used.
 */
#include "JobTicket.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "UniqueHandle.h"

namespace {

template <size_t N>
CKString FieldText(const wchar_t (&field)[N]) {
    // A field filled to its last unit has no terminator, so the length is bounded by N.
    return CKString(field, static_cast<int>(wcsnlen(field, N)));
}

// Reads until count bytes arrived, the file ended, or a read failed; false on a failed read.
bool ReadFully(HANDLE file, void* buffer, DWORD count, DWORD& got) {
    got = 0;
    while (got < count) {
        DWORD chunk = 0;
        if (!ReadFile(file, static_cast<BYTE*>(buffer) + got, count - got, &chunk, nullptr)) return false;
        // Reading at the end of the file succeeds with 0 bytes, so callers must also compare got
        // with the count they wanted.
        if (chunk == 0) break;
        got += chunk;
    }
    return true;
}

void ZeroBlock(JobTicketPtr& record, size_t size) { std::memset(record.get(), 0, size); }

}  // namespace

CKString JobTicket::PrinterName() const { return FieldText(printerName); }
CKString JobTicket::Destination() const { return FieldText(destination); }
CKString JobTicket::DocumentName() const { return FieldText(documentName); }

void JobTicketFree::operator()(JobTicket* ticket) const { std::free(ticket); }

JobTicketPtr AllocateJobTicket(DWORD tokenDataLength) {
    void* block = std::calloc(1, static_cast<size_t>(kTicketFixedSize) + tokenDataLength);
    if (!block) throw std::bad_alloc();
    return JobTicketPtr(static_cast<JobTicket*>(block));
}

JobTicketPtr NewEmptyJobTicket() {
    JobTicketPtr ticket = AllocateJobTicket(0);
    ticket->layoutMark = 1;
    // With this preset an empty file passes the layout check, then fails at the missing length
    // word.
    ticket->layoutVersion = 2;
    ticket->layoutV1Flag = 0;
    return ticket;
}

int ReadJobTicket(JobTicketPtr& record, const wchar_t* ticketPath) {
    UniqueFile file(CreateFileW(ticketPath, GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return kTicketNotOpened;

    size_t blockSize = kTicketFixedSize;
    // A short file is no error here: what it does not cover keeps the preset.
    DWORD got = 0;
    // Stops before the token length word, so a version 1 ticket keeps the preset length of 0.
    if (!ReadFile(file.get(), record.get(), kTicketVersion1Size, &got, nullptr)) {
        ZeroBlock(record, blockSize);
        return kTicketReadFailed;
    }

    const JobTicket& header = *record;
    bool version1 = header.layoutMark == 1 && header.layoutVersion == 0 && header.layoutV1Flag == 1;
    bool version2 = header.layoutMark == 1 && header.layoutVersion == 2 && header.layoutV1Flag == 0;
    if (!version1 && !version2) {
        ZeroBlock(record, blockSize);
        return kTicketUnknownLayout;
    }

    if (version2) {
        DWORD length = 0;
        if (!ReadFully(file.get(), &length, sizeof(length), got) || got != sizeof(length)) {
            ZeroBlock(record, blockSize);
            return kTicketReadFailed;
        }
        if (length != 0) {
            // A length the file cannot hold fails like a short read, before a block of that size
            // is asked for: a damaged length word must not cost the service its memory.
            LARGE_INTEGER fileSize{};
            // A length of 100 needs a file of at least 5920 bytes; a longer file is caught by the
            // last read.
            if (!GetFileSizeEx(file.get(), &fileSize) ||
                fileSize.QuadPart < static_cast<LONGLONG>(kTicketFixedSize) + length) {
                ZeroBlock(record, blockSize);
                return kTicketReadFailed;
            }
            JobTicketPtr grown = AllocateJobTicket(length);
            std::memcpy(grown.get(), record.get(), kTicketFixedSize);
            grown->tokenDataLength = length;
            // Frees the old block, so header dangles from here on and must not be used again.
            record = std::move(grown);
            // Later wipes must cover the token data too.
            blockSize = static_cast<size_t>(kTicketFixedSize) + length;
            BYTE* tokenData = reinterpret_cast<BYTE*>(record.get()) + kTicketFixedSize;
            if (!ReadFully(file.get(), tokenData, length, got) || got != length) {
                ZeroBlock(record, blockSize);
                return kTicketReadFailed;
            }
        }
    }

    // Nothing may follow the end.
    BYTE extra = 0;
    // Only a successful read of 0 bytes proves the end; this applies to both layouts.
    if (ReadFile(file.get(), &extra, 1, &got, nullptr) && got == 0) return kTicketReadOk;
    ZeroBlock(record, blockSize);
    return kTicketReadFailed;
}
