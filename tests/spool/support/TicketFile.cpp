/*
 * Builds job ticket files byte by byte from a TicketSpec and moves whole files to and from disk.
 * TicketBytes lays out the record in memory, and WriteTicket passes it to WriteWholeFile.
 * TestPattern makes repeatable data, so bytes read back with ReadWholeFile can be compared with a
 * freshly made copy.
 */
#include "TicketFile.h"

#include <cstring>

#include "UniqueHandle.h"

namespace {

void PutDword(std::vector<BYTE>& bytes, size_t offset, DWORD value) {
    std::memcpy(&bytes[offset], &value, 4);
}

// Text that fills the field gets no terminating NUL: 518 bytes hold 259 characters, and a longer
// name is cut there. Shorter text ends in the zeros TicketBytes started with.
void PutText(std::vector<BYTE>& bytes, size_t offset, size_t fieldBytes, const std::wstring& text) {
    size_t size = std::min(text.size() * sizeof(wchar_t), fieldBytes);
    std::memcpy(&bytes[offset], text.data(), size);
}

}  // namespace

TicketSpec TicketSpec::Version1() {
    TicketSpec spec;
    spec.layoutVersion = 0;
    spec.layoutV1Flag = 1;
    return spec;
}

std::vector<BYTE> TicketBytes(const TicketSpec& spec) {
    bool second = spec.layoutVersion == 2;
    // Only version 2 has a length and token data from byte 5816 on; other versions end there. A
    // 10-byte token gives 5830 bytes.
    std::vector<BYTE> bytes(second ? 5820 + spec.tokenData.size() : 5816, 0);
    PutDword(bytes, 0, spec.layoutMark);
    PutDword(bytes, 4, 0xA5A5A5A5);  // the driver's own words are never read
    PutDword(bytes, 8, spec.endOfJobByte);
    PutDword(bytes, 12, spec.layoutVersion);
    PutDword(bytes, 16, spec.layoutV1Flag);
    PutDword(bytes, 20, 0x5A5A5A5A);
    PutDword(bytes, 24, spec.transportKind);
    PutText(bytes, 28, 518, spec.printerName);
    PutText(bytes, 548, 4742, spec.destination);
    PutText(bytes, 5292, 518, spec.documentName);
    PutDword(bytes, 5812, spec.jobId);
    if (second) {
        PutDword(bytes, 5816, static_cast<DWORD>(spec.tokenData.size()));
        if (!spec.tokenData.empty()) std::memcpy(&bytes[5820], spec.tokenData.data(), spec.tokenData.size());
    }
    return bytes;
}

bool WriteWholeFile(const std::wstring& path, const void* data, size_t size) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // Empty input skips the loop and leaves an empty file, as CREATE_ALWAYS has already cut any
    // old content.
    while (size > 0) {
        DWORD written = 0;
        DWORD chunk = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
        if (!WriteFile(file.get(), bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

bool WriteWholeFile(const std::wstring& path, const std::string& data) {
    return WriteWholeFile(path, data.data(), data.size());
}

bool WriteTicket(const std::wstring& path, const TicketSpec& spec) {
    std::vector<BYTE> bytes = TicketBytes(spec);
    return WriteWholeFile(path, bytes.data(), bytes.size());
}

// A missing file and an empty one both give an empty string; PathExists tells them apart.
std::string ReadWholeFile(const std::wstring& path) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string data;
    if (!file) return data;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) && got > 0) data.append(buffer, got);
    return data;
}

bool PathExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string TestPattern(size_t size, unsigned seed) {
    std::string data(size, '\0');
    unsigned value = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        value = value * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat quickly; this
        // byte sequence repeats only after 2^24 bytes.
        data[i] = static_cast<char>(value >> 16);
    }
    return data;
}
