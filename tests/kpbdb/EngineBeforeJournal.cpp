/*
 * Reads a book file into memory and appends one entry by writing a complete new image. Open picks
 * the newer header slot that decodes and whose image passes its bounds, checksum and structure
 * checks, then keeps the image bytes, the raw headers and the highest generation as members. Names
 * and AddEntry work from that state, so Open must succeed first; on an empty image they give no
 * names and a failure. WalkRecords is the shared parser: it validates an image and yields its
 * record offsets.
 */
#include "EngineBeforeJournal.h"

#include <algorithm>
#include <cstring>

#include "KpbdbTestSupport.h"

namespace kpbdbtest {
namespace {

constexpr uint8_t kMagic[8] = {'K', 'P', 'B', 'D', 'B', 0x1A, 0x0D, 0x0A};
constexpr uint64_t kSlotOffsets[2] = {0, 4096};
constexpr uint32_t kHeaderRegionSize = 8192;
constexpr uint32_t kAlignment = 4096;
constexpr uint32_t kMaxImageLength = 32u << 20;
constexpr uint64_t kMaxFileSize = 64ull << 20;
constexpr int kFieldCount = 7;
constexpr int kResultOk = 0, kResultFailed = 1, kResultBadBook = 5, kResultCannotOpen = 8;

// Numbers are assembled byte by byte, lowest first, so they can sit at odd offsets: 01 02 03 04
// reads as 0x04030201.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(Get16(p)) | uint32_t(Get16(p + 2)) << 16; }
uint64_t Get64(const uint8_t* p) { return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32; }
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, uint16_t(v)), Put16(p + 2, uint16_t(v >> 16)); }
void Put64(uint8_t* p, uint64_t v) { Put32(p, uint32_t(v)), Put32(p + 4, uint32_t(v >> 32)); }

bool ReadAt(HANDLE file, uint64_t offset, void* buffer, uint32_t length) {
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    DWORD n = 0;
    // ReadFile succeeds with fewer bytes at the end of the file, so the count must match too.
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ReadFile(file, buffer, length, &n, nullptr) &&
           n == length;
}

bool WriteAt(HANDLE file, uint64_t offset, const void* data, uint32_t length) {
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    DWORD n = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && WriteFile(file, data, length, &n, nullptr) &&
           n == length;
}

// The records of a current book's image: where each starts, and the end.
bool WalkRecords(const std::vector<uint8_t>& image, std::vector<size_t>& starts) {
    // The 12-byte image header holds the record count at 4 and the next id at 6.
    if (image.size() < 12 || std::memcmp(image.data(), "KPBI", 4) != 0) return false;
    size_t at = 12;
    for (int k = 0, count = Get16(image.data() + 4); k < count; ++k) {
        starts.push_back(at);
        if (image.size() - at < 4 || image[at + 3] != kFieldCount) return false;
        const uint8_t kind = image[at + 2];
        at += 4;
        for (int f = 0; f < kFieldCount; ++f) {
            if (at >= image.size()) return false;
            // A field is a length byte and that many UTF-16 units, so "Ann" takes 1 + 3 * 2 = 7
            // bytes.
            at += 1 + size_t(image[at]) * 2;
        }
        if (kind == 2) {
            if (image.size() - at < 2) return false;
            at += 2 + size_t(Get16(image.data() + at)) * 2;
        }
        if (at > image.size()) return false;
    }
    // The end offset goes in as well, so starts holds one element more than there are records.
    starts.push_back(at);
    return at == image.size();
}

}  // namespace

EngineBeforeJournal::~EngineBeforeJournal() {
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
}

bool EngineBeforeJournal::DecodeSlot(const uint8_t* in, Slot& slot) {
    if (std::memcmp(in, kMagic, sizeof kMagic) != 0) return false;
    if (Get32(in + 60) != Crc32(in, 60)) return false;
    if (Get16(in + 14) != 64) return false;
    // The current kind: version 2.2, UTF-16, five extra fields, 2500 records.
    if (in[8] != 2 || in[9] != 2 || in[10] != 1 || in[11] != 5 || Get16(in + 12) != 2500) return false;
    slot.generation = Get64(in + 16);
    slot.imageOffset = Get64(in + 24);
    slot.imageLength = Get32(in + 32);
    slot.imageCrc = Get32(in + 36);
    return slot.imageOffset >= kHeaderRegionSize && slot.imageLength <= kMaxImageLength &&
           slot.imageOffset <= kMaxFileSize;
}

bool EngineBeforeJournal::ReadImage(uint64_t fileSize, const Slot& slot) {
    // Subtracting after the first test avoids the overflow that adding offset and length could
    // cause.
    if (slot.imageOffset > fileSize || slot.imageLength > fileSize - slot.imageOffset) return false;
    std::vector<uint8_t> bytes(slot.imageLength);
    if (!ReadAt(m_file, slot.imageOffset, bytes.data(), slot.imageLength)) return false;
    if (Crc32(bytes.data(), bytes.size()) != slot.imageCrc) return false;
    std::vector<size_t> starts;
    if (!WalkRecords(bytes, starts)) return false;
    // The member is replaced only once every check has passed, so a rejected slot leaves it
    // untouched.
    m_image = std::move(bytes);
    return true;
}

int EngineBeforeJournal::Open(const std::wstring& path) {
    m_file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) return kResultCannotOpen;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_file, &size)) return kResultFailed;
    const uint64_t fileSize = uint64_t(size.QuadPart);
    if (fileSize < kHeaderRegionSize || fileSize > kMaxFileSize) return kResultBadBook;
    if (!ReadAt(m_file, 0, m_headers, 64) || !ReadAt(m_file, 4096, m_headers + 64, 64)) return kResultFailed;
    Slot slots[2];
    bool intact[2];
    for (int i = 0; i < 2; ++i) {
        intact[i] = DecodeSlot(m_headers + i * 64, slots[i]);
        // Counts even a slot whose image later proves unreadable, so that the next write outranks
        // both slots.
        if (intact[i]) m_maxGeneration = std::max(m_maxGeneration, slots[i].generation);
    }
    int order[2] = {0, 1};
    // With generations 7 and 8, slot 1 is tried first; if its image is damaged, slot 0 is used,
    // and AddEntry still writes generation 9.
    if (intact[0] && intact[1] && slots[1].generation > slots[0].generation) std::swap(order[0], order[1]);
    for (int i : order) {
        if (!intact[i] || !ReadImage(fileSize, slots[i])) continue;
        m_slot = slots[i];
        m_slotIndex = i;
        return kResultOk;
    }
    return kResultBadBook;
}

std::vector<std::wstring> EngineBeforeJournal::Names() const {
    std::vector<std::wstring> names;
    std::vector<size_t> starts;
    if (!WalkRecords(m_image, starts)) return names;
    for (size_t k = 0; k + 1 < starts.size(); ++k) {
        // Skips the id, kind and field count; the first field is the name.
        const uint8_t* name = m_image.data() + starts[k] + 4;
        std::wstring text;
        for (int i = 0; i < name[0]; ++i) text += wchar_t(Get16(name + 1 + 2 * i));
        names.push_back(text);
    }
    return names;
}

int EngineBeforeJournal::AddEntry(const std::wstring& name, const std::wstring& fax) {
    std::vector<size_t> starts;
    if (m_file == INVALID_HANDLE_VALUE || !WalkRecords(m_image, starts)) return kResultFailed;
    // The entry takes the image's next id (the book holds no record with it: ids below it only).
    const uint16_t id = Get16(m_image.data() + 6);
    std::vector<uint8_t> record(4);
    Put16(record.data(), id);
    record[2] = 1;
    record[3] = kFieldCount;
    for (const std::wstring* text : {&name, &fax}) {
        // The length is a single byte, so each text must be at most 255 units.
        record.push_back(uint8_t(text->size()));
        for (wchar_t c : *text) record.push_back(uint8_t(c)), record.push_back(uint8_t(c >> 8));
    }
    // Five zero length bytes stand for the remaining, empty fields.
    record.insert(record.end(), kFieldCount - 2, 0);
    std::vector<uint8_t> next = m_image;
    next.insert(next.end(), record.begin(), record.end());
    // Because starts includes the end offset, its size is already the new count: two records give
    // three.
    Put16(next.data() + 4, uint16_t(starts.size()));
    Put16(next.data() + 6, uint16_t(id + 1));

    // Its write: never over the image in force (and nothing else kept), then the other slot.
    const uint64_t curStart = m_slot.imageOffset;
    // Rounds the end up to the next 4096 boundary: 100 bytes at 8192 end at 8292, which gives
    // 12288.
    const uint64_t curEnd = (curStart + m_slot.imageLength + kAlignment - 1) / kAlignment * kAlignment;
    uint64_t offset = kHeaderRegionSize;
    // The new image goes right after the headers if it fits before the current one, otherwise
    // behind it. Successive small images therefore alternate between 8192 and 12288.
    if (offset + next.size() > curStart) offset = std::max<uint64_t>(curEnd, kHeaderRegionSize);
    uint8_t slot[64];
    // Starting from the slot in force keeps its magic and version bytes, which DecodeSlot demands.
    std::memcpy(slot, m_headers + m_slotIndex * 64, 64);
    Put64(slot + 16, m_maxGeneration + 1);
    Put64(slot + 24, offset);
    Put32(slot + 32, uint32_t(next.size()));
    Put32(slot + 36, Crc32(next.data(), next.size()));
    // Must come last, since it covers the fields set above.
    Put32(slot + 60, Crc32(slot, 60));
    const int slotIndex = 1 - m_slotIndex;
    // The slot in force is not touched, and a failed image write stops the chain before the other
    // slot is changed.
    if (!WriteAt(m_file, offset, next.data(), uint32_t(next.size())) ||
        !WriteAt(m_file, kSlotOffsets[slotIndex], slot, 64) || !FlushFileBuffers(m_file))
        return kResultFailed;
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(offset + next.size());
    // The file is cut only after the flush, as this can remove the previous image. If the cut
    // fails the book still opens, because ReadImage accepts bytes beyond the image.
    SetFilePointerEx(m_file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(m_file);
    m_image = std::move(next);
    return kResultOk;
}

}  // namespace kpbdbtest
