#pragma once
#include <cstdint>

namespace kpbdb {

// The three kinds of book file. They share one crash-safe container (see FORMAT.md) and differ
// in the version bytes, the text form and the capacity written in their header.
enum class BookFormat : uint8_t {
    Current = 1,    // ".kpb2": version 2.2, UTF-16, 2500 records
    OldWide = 2,    // ".kpb":  version 2.1, UTF-16, 1000 records
    OldNarrow = 3,  // ".pb":   version 1.0, ANSI,   1000 records
};

struct FormatInfo {
    BookFormat format;
    uint8_t versionA;
    uint8_t versionB;
    bool wide;  // texts in UTF-16 (wide entry points) or ANSI bytes (narrow entry points)
    uint16_t capacity;
    uint8_t extraFieldCount;
    const char* name;  // "kpb2", "kpb", "pb"
};

const FormatInfo& DescribeFormat(BookFormat format);
// Null when the combination is not one of the three formats.
const FormatInfo* FindFormat(uint8_t versionA, uint8_t versionB, uint8_t textForm, uint8_t extraFieldCount,
                             uint16_t capacity);
const FormatInfo* FindFormatByName(const char* name);

// File layout constants.
constexpr uint64_t kHeaderSlotOffsets[2] = {0, 4096};
constexpr uint32_t kHeaderSlotSize = 64;
constexpr uint32_t kHeaderRegionSize = 8192;  // images start at or after this offset
constexpr uint32_t kImageAlignment = 4096;
constexpr uint32_t kMaxImageLength = 32u << 20;
constexpr uint64_t kMaxFileSize = 64ull << 20;
// Writers lock this byte exclusive (readers shared, only as a last resort). It lies far past any
// book, so the mandatory Windows byte-range lock never blocks the lock-free reads of the book.
constexpr uint64_t kLockOffset = 1ull << 30;

// What an engine must understand of a book, as a format version: the lowest version of engine
// that reads the book correctly and the lowest that writes it correctly. An engine refuses to
// open a book whose read version is above its own and to write one whose write version is.
// Version 1: the journal (engines before it read the image alone and write over the journal).
constexpr uint16_t kEngineFormatVersion = 1;
// The slot size field holds 64; its top bit says that the slot names the two versions at 44 and
// 46. Engines before the journal compare the whole field with 64, so they find no intact slot in
// such a book and refuse it instead of writing over it.
constexpr uint16_t kSlotNamesVersions = 0x8000;

// One header slot: which image holds the book at which generation.
struct HeaderSlot {
    const FormatInfo* format = nullptr;
    uint64_t generation = 0;
    uint64_t imageOffset = 0;
    uint32_t imageLength = 0;
    uint32_t imageCrc = 0;
    uint32_t bookId = 0;
    // 0 and 0 in a slot written by an engine before the journal.
    uint16_t readVersion = 0;
    uint16_t writeVersion = 0;
};

void EncodeHeaderSlot(const HeaderSlot& slot, uint8_t out[kHeaderSlotSize]);
// False when the bytes are not an intact slot of a known format.
bool DecodeHeaderSlot(const uint8_t in[kHeaderSlotSize], HeaderSlot& slot);

}  // namespace kpbdb
