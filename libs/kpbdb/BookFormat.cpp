/*
 * Converts a book's header slot to and from its 64 stored bytes and ties it to one row of a fixed
 * table of formats. Encoding copies the version bytes, text form, extra field count and capacity
 * out of the row; decoding accepts a slot only when those five values together match a row. The
 * checksum in the last four bytes covers everything before it, so it is written last and checked
 * before the other fields are used.
 */
#include "BookFormat.h"

#include <cstring>

#include "Crc32.h"
#include "LittleEndian.h"
#include "kpbdb/KpbdbTypes.h"

namespace kpbdb {
namespace {

// The pointers and references handed out point into this table, so HeaderSlot::format stays valid
// for the life of the process and is never freed. The first row is also what DescribeFormat falls
// back to.
constexpr FormatInfo kFormats[] = {
    {BookFormat::Current, 2, 2, true, kCapacityCurrent, kExtraFieldCount, "kpb2"},
    {BookFormat::OldWide, 2, 1, true, kCapacityOld, kExtraFieldCount, "kpb"},
    {BookFormat::OldNarrow, 1, 0, false, kCapacityOld, kExtraFieldCount, "pb"},
};

// "KPBDB", then bytes that text-mode copies and 7-bit transfers would change.
constexpr uint8_t kMagic[8] = {'K', 'P', 'B', 'D', 'B', 0x1A, 0x0D, 0x0A};

}  // namespace

const FormatInfo& DescribeFormat(BookFormat format) {
    for (const auto& f : kFormats)
        if (f.format == format) return f;
    return kFormats[0];
}

const FormatInfo* FindFormat(uint8_t versionA, uint8_t versionB, uint8_t textForm, uint8_t extraFieldCount,
                             uint16_t capacity) {
    // One differing value is enough to refuse: version 2.1 with the capacity of 2.2 matches no row
    // and gives null.
    for (const auto& f : kFormats)
        if (f.versionA == versionA && f.versionB == versionB && uint8_t(f.wide ? 1 : 0) == textForm &&
            f.extraFieldCount == extraFieldCount && f.capacity == capacity)
            return &f;
    return nullptr;
}

const FormatInfo* FindFormatByName(const char* name) {
    for (const auto& f : kFormats)
        if (std::strcmp(f.name, name) == 0) return &f;
    return nullptr;
}

// Slot layout (little-endian):
//   0 magic[8]  8 versionA  9 versionB  10 textForm  11 extraFieldCount  12 capacity(16)
//  14 slot size(16), top bit set when 44 and 46 hold the versions  16 generation(64)
//  24 imageOffset(64)  32 imageLength(32)  36 imageCrc(32)  40 bookId(32)
//  44 read version(16)  46 write version(16)  48..59 zero  60 CRC-32 of bytes 0..59
void EncodeHeaderSlot(const HeaderSlot& slot, uint8_t out[kHeaderSlotSize]) {
    // The checksum covers the unused bytes too, so they need a fixed value; bytes 44..47 stay zero
    // when no versions are named.
    std::memset(out, 0, kHeaderSlotSize);
    std::memcpy(out, kMagic, sizeof kMagic);
    out[8] = slot.format->versionA;
    out[9] = slot.format->versionB;
    out[10] = slot.format->wide ? 1 : 0;
    out[11] = slot.format->extraFieldCount;
    Put16(out + 12, slot.format->capacity);
    // One nonzero version is enough to set the top bit, making the size field 0x8040; with both
    // zero it is plain 64, the older form.
    const bool namesVersions = slot.readVersion != 0 || slot.writeVersion != 0;
    Put16(out + 14, uint16_t(kHeaderSlotSize | (namesVersions ? kSlotNamesVersions : 0)));
    Put64(out + 16, slot.generation);
    Put64(out + 24, slot.imageOffset);
    Put32(out + 32, slot.imageLength);
    Put32(out + 36, slot.imageCrc);
    Put32(out + 40, slot.bookId);
    if (namesVersions) {
        Put16(out + 44, slot.readVersion);
        Put16(out + 46, slot.writeVersion);
    }
    Put32(out + 60, Crc32(out, 60));
}

bool DecodeHeaderSlot(const uint8_t in[kHeaderSlotSize], HeaderSlot& slot) {
    if (std::memcmp(in, kMagic, sizeof kMagic) != 0) return false;
    if (Get32(in + 60) != Crc32(in, 60)) return false;
    const uint16_t slotSize = Get16(in + 14);
    if ((slotSize & ~kSlotNamesVersions) != kHeaderSlotSize) return false;
    const FormatInfo* format = FindFormat(in[8], in[9], in[10], in[11], Get16(in + 12));
    if (!format) return false;
    slot.format = format;
    slot.generation = Get64(in + 16);
    slot.imageOffset = Get64(in + 24);
    slot.imageLength = Get32(in + 32);
    slot.imageCrc = Get32(in + 36);
    slot.bookId = Get32(in + 40);
    const bool namesVersions = (slotSize & kSlotNamesVersions) != 0;
    slot.readVersion = namesVersions ? Get16(in + 44) : 0;
    slot.writeVersion = namesVersions ? Get16(in + 46) : 0;
    // The slot is already filled in when this range check fails, so a caller may use it only after
    // a true result.
    return slot.imageOffset >= kHeaderRegionSize && slot.imageLength <= kMaxImageLength &&
           slot.imageOffset <= kMaxFileSize;
}

}  // namespace kpbdb
