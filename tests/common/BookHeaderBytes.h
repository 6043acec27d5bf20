#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testcommon {

// CRC-32 as the phone book files use it (the one of zlib and PNG).
uint32_t Crc32(const uint8_t* p, size_t n);

// Rewrites header slot 0 of the book in bytes to name the versions an engine needs to read and
// to write it (the slot size field's top bit and bytes 44 and 46), its CRC made to match.
void SetSlotVersions(std::vector<uint8_t>& bytes, uint16_t readVersion, uint16_t writeVersion);
// The same on a file; false when it cannot be read or written back.
bool SetSlotVersions(const std::wstring& path, uint16_t readVersion, uint16_t writeVersion);

}  // namespace testcommon
