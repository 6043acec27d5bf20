#include "BookJournal.h"

#include <algorithm>
#include <cstring>

#include "Crc32.h"
#include "LittleEndian.h"
#include "kpbdb/KpbdbTypes.h"

namespace kpbdb {
namespace {

// Journal record (little-endian):
//   "KPBJ", payload length(32), generation(64), sequence(32), CRC-32 of bytes 0..19 and the payload(32)
//   payload: next id(16), removed count(16), put count(16), the removed ids(16 each), then the put
//   records as an image holds them.
constexpr uint8_t kJournalMagic[4] = {'K', 'P', 'B', 'J'};
constexpr uint32_t kCrcOffset = 20;

// Index of the first record whose id is not below the given one, or records.size(); callers still
// have to compare ids. With ids 2, 5, 9, both 4 and 5 give 1.
size_t LowerBound(const BookImage& image, uint16_t id) {
    return size_t(std::lower_bound(image.records.begin(), image.records.end(), id,
                                   [](const RecordPtr& r, uint16_t v) { return r->id < v; }) -
                  image.records.begin());
}

// Applies one payload. False when it is not one a sound writer makes for this book: the caller
// then treats the book as damaged.
bool ApplyPayload(const uint8_t* p, const uint8_t* end, const FormatInfo& format, BookImage& image) {
    if (end - p < 6) return false;
    const uint16_t nextId = Get16(p);
    const uint16_t removedCount = Get16(p + 2);
    const uint16_t putCount = Get16(p + 4);
    p += 6;
    // Checked once for the whole list, so the loop below reads ids without testing end.
    if (size_t(end - p) < size_t(removedCount) * 2) return false;
    for (uint16_t k = 0; k < removedCount; ++k, p += 2) {
        const uint16_t id = Get16(p);
        const size_t at = LowerBound(image, id);
        if (at == image.records.size() || image.records[at]->id != id) return false;
        image.records.erase(image.records.begin() + ptrdiff_t(at));
    }
    for (uint16_t k = 0; k < putCount; ++k) {
        RecordPtr record;
        if (!DecodeRecord(p, end, format, record)) return false;
        const size_t at = LowerBound(image, record->id);
        if (at < image.records.size() && image.records[at]->id == record->id)
            image.records[at] = std::move(record);
        else
            image.records.insert(image.records.begin() + ptrdiff_t(at), std::move(record));
        // Only an insert can trip this; a replacement leaves the count as it was.
        if (image.records.size() > format.capacity) return false;
    }
    if (p != end) return false;
    // An unusable next id is not treated as damage: numbering restarts at 1.
    image.nextId = IsValidId(nextId) ? nextId : 1;
    return true;
}

// A record of the journal of that generation lies whole at data + at: its magic, its length
// inside the data, its generation and its CRC are right.
bool IsWholeRecord(const uint8_t* data, size_t size, size_t at, uint64_t generation) {
    if (size - at < kJournalHeaderSize) return false;
    const uint8_t* header = data + at;
    const uint32_t length = Get32(header + 4);
    if (std::memcmp(header, kJournalMagic, 4) != 0 || length > size - at - kJournalHeaderSize ||
        Get64(header + 8) != generation)
        return false;
    uint32_t crc = Crc32(header, kCrcOffset);
    crc = Crc32(header + kJournalHeaderSize, length, crc);
    return crc == Get32(header + kCrcOffset);
}

// Whether a whole record of that generation, later than the last one applied, starts anywhere
// at or after from.
bool LaterRecordFollows(const uint8_t* data, size_t size, size_t from, uint64_t generation, uint32_t applied) {
    for (size_t at = from; size - at >= kJournalHeaderSize; ++at) {
        const void* found = std::memchr(data + at, kJournalMagic[0], size - at - kJournalHeaderSize + 1);
        if (!found) return false;
        at = size_t(static_cast<const uint8_t*>(found) - data);
        if (IsWholeRecord(data, size, at, generation) && Get32(data + at + 16) > applied) return true;
    }
    return false;
}

}  // namespace

void EncodeJournalRecord(const BookImage& before, const BookImage& after, const FormatInfo& format,
                         uint64_t generation, uint32_t sequence, std::vector<uint8_t>& out) {
    std::vector<uint16_t> removed;
    std::vector<const Record*> put;
    const auto& b = before.records;
    const auto& a = after.records;
    size_t i = 0, j = 0;
    // Merge by id. Before 1, 2, 4 and after 1, 3, 4 with 4 changed gives removed 2, put 3 and 4.
    while (i < b.size() || j < a.size()) {
        if (j == a.size() || (i < b.size() && b[i]->id < a[j]->id)) {
            removed.push_back(b[i++]->id);
        } else if (i == b.size() || a[j]->id < b[i]->id) {
            put.push_back(a[j++].get());
        } else {
            // Compares pointers, not contents: a record edited in place instead of replaced by a
            // new object would be missing from the journal.
            if (b[i] != a[j]) put.push_back(a[j].get());
            ++i;
            ++j;
        }
    }

    out.assign(kJournalHeaderSize + 6 + removed.size() * 2, 0);
    std::memcpy(out.data(), kJournalMagic, 4);
    Put64(out.data() + 8, generation);
    Put32(out.data() + 16, sequence);
    size_t at = kJournalHeaderSize;
    Put16(out.data() + at, after.nextId);
    Put16(out.data() + at + 2, uint16_t(removed.size()));
    Put16(out.data() + at + 4, uint16_t(put.size()));
    at += 6;
    for (uint16_t id : removed) {
        Put16(out.data() + at, id);
        at += 2;
    }
    for (const Record* r : put) EncodeRecord(*r, format, out);
    // The length is known only once the puts are encoded, and must be in place before the CRC,
    // which covers it.
    Put32(out.data() + 4, uint32_t(out.size() - kJournalHeaderSize));
    uint32_t crc = Crc32(out.data(), kCrcOffset);
    crc = Crc32(out.data() + kJournalHeaderSize, out.size() - kJournalHeaderSize, crc);
    Put32(out.data() + kCrcOffset, crc);
}

JournalReplay ReplayJournal(const uint8_t* data, size_t size, const FormatInfo& format, uint64_t generation,
                            BookImage& image) {
    JournalReplay replay;
    size_t at = 0;
    while (size - at >= kJournalHeaderSize) {
        const uint8_t* header = data + at;
        if (!IsWholeRecord(data, size, at, generation) || Get32(header + 16) != replay.sequence + 1) {
            // The writer cuts the file at the journal's end before it appends, so only the start
            // of one record that never became whole can follow the last whole record. A later
            // whole record of this journal means records in the middle were damaged: the book
            // is, and the changes after the damage must not be cut off by the next write.
            if (LaterRecordFollows(data, size, at, generation, replay.sequence)) replay.consistent = false;
            return replay;
        }
        const uint32_t length = Get32(header + 4);
        const uint8_t* payload = header + kJournalHeaderSize;
        // A whole record from this image's writer: from here on, what it says must fit the book.
        if (!ApplyPayload(payload, payload + length, format, image)) {
            replay.consistent = false;
            return replay;
        }
        at += kJournalHeaderSize + length;
        replay.length = at;
        ++replay.sequence;
    }
    if (at < size && LaterRecordFollows(data, size, at, generation, replay.sequence)) {
        replay.consistent = false;
        return replay;
    }
    replay.consistent = replay.sequence == 0 || IsConsistent(image, format);
    return replay;
}

}  // namespace kpbdb
