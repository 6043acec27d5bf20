#pragma once
#include <cstddef>
#include <cstdint>

namespace kpbdb {

// CRC-32 (IEEE 802.3, the one of ZIP and PNG). Pass the previous value to continue a run.
uint32_t Crc32(const void* data, size_t size, uint32_t previous = 0);

}  // namespace kpbdb
