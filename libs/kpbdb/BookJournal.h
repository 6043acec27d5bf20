#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BookFormat.h"
#include "BookImage.h"

namespace kpbdb {

// The journal: changes appended after the image in force, so that one change costs a small write
// and one flush instead of a whole image (FORMAT.md, "The journal"). Each journal record carries
// the generation of the header slot whose image it follows and its place in the journal, and a
// CRC over all of it: a record torn by a crash, or left from an older image, ends the journal.
constexpr uint32_t kJournalHeaderSize = 24;
// A journal grows to the larger of this and the image's length; the change that would take it
// further writes a whole image instead, which starts an empty journal.
constexpr uint32_t kMinJournalLimit = 128u << 10;

// The journal record that turns before into after, where after was made from a copy of before:
// the records after holds that before does not hold as they are (records are shared between the
// two, so a record that did not change is the same object), the ids that went, and after's next
// id. out is replaced.
void EncodeJournalRecord(const BookImage& before, const BookImage& after, const FormatInfo& format,
                         uint64_t generation, uint32_t sequence, std::vector<uint8_t>& out);

struct JournalReplay {
    size_t length = 0;      // bytes of whole records from the start: where the next record goes
    uint32_t sequence = 0;  // the sequence number of the last whole record, 0 when none
    // false when the book is damaged: a whole record does not fit the book, or whole records of
    // this journal follow one that is not whole (damage in the middle, not a torn end)
    bool consistent = true;
};

// Applies to image the whole records at data that belong to the image of that generation, in
// order, stopping at the first torn, foreign or out-of-sequence one.
JournalReplay ReplayJournal(const uint8_t* data, size_t size, const FormatInfo& format, uint64_t generation,
                            BookImage& image);

}  // namespace kpbdb
