#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "BookFormat.h"
#include "kpbdb/KpbdbTypes.h"

namespace kpbdb {

// One text of a record, in the book's own units: UTF-16 code units for wide books, ANSI bytes
// (0..255) for narrow ones. Never holds a NUL; length is at most the field's limit.
struct Text {
    uint8_t length = 0;
    uint16_t units[kMaxExtraLength] = {};

    bool operator==(const Text& other) const;
    bool Empty() const { return length == 0; }
};

// Field numbers of a record: name, fax number, then the extra fields by index.
constexpr int kFieldName = 0;
constexpr int kFieldFax = 1;
constexpr int kFieldExtra = 2;
constexpr int kFieldCount = kFieldExtra + kExtraFieldCount;
int MaxFieldLength(int field);

struct Record {
    uint16_t id = 0;
    uint8_t kind = kKindEntry;
    Text fields[kFieldCount];
    std::vector<uint16_t> members;  // groups only: ids of member entries, in stored order
    // The record as a UTF-16 book's image holds it, made when the record is shared (Seal): a
    // full book is encoded at every change, and copying these is what makes that cheap.
    std::vector<uint8_t> wideBytes;

    const Text& Name() const { return fields[kFieldName]; }
    const Text& Fax() const { return fields[kFieldFax]; }
};

// Ids an engine hands out: 1..0x7FFE except 255 (the application treats 255 as "not editable",
// 0xFFFF means "no id", and the top bit keeps ids positive as signed 16-bit values).
bool IsValidId(uint16_t id);
constexpr uint16_t kMaxId = 0x7FFE;

// Records are shared between snapshots of a book and never changed once shared: a change
// copies the list of pointers and replaces only the records it touches.
using RecordPtr = std::shared_ptr<const Record>;
// Shares a record, with its encoded form made.
RecordPtr Seal(std::shared_ptr<Record> record);

// The whole content of a book, records ordered by ascending id.
class BookImage {
public:
    uint16_t nextId = 1;  // where the search for a free id starts, so deleted ids are not reused soon
    std::vector<RecordPtr> records;
    // Counts the changes made to this image (not stored): a call that changed nothing is not
    // written.
    uint64_t edits = 0;

    const Record* FindById(uint16_t id) const;
    // The same book: the same next id and records of equal content, whatever their history (a
    // record changed and changed back is a new object with the old content).
    bool SameContent(const BookImage& other) const;
    // By exact name and fax number; an empty number prefers a group of that name.
    const Record* FindByNameAndNumber(const Text& name, const Text& number) const;

    // Changes. Each returns a kpbdb::Result and leaves the image unchanged unless it is 0; a
    // change that would leave the record as it is (equal fields, a member added again, a
    // non-member removed) returns 0 and changes nothing.
    int Add(Record& record, int capacity);  // assigns record.id
    int Modify(uint16_t id, const Record& content);
    int Remove(uint16_t id);
    int AddMember(uint16_t groupId, uint16_t entryId);
    int RemoveMember(uint16_t groupId, uint16_t entryId);

private:
    size_t IndexOf(uint16_t id) const;  // records.size() when there is none
    bool IsDuplicate(const Record& record, uint16_t ignoreId) const;
};

// The serialized image (FORMAT.md). Decoding checks every length, id and member reference
// and fails on anything a sound writer never produces.
std::vector<uint8_t> EncodeImage(const BookImage& image, const FormatInfo& format);
// The same into out, whose room is kept from one call to the next.
void EncodeImage(const BookImage& image, const FormatInfo& format, std::vector<uint8_t>& out);
bool DecodeImage(const uint8_t* data, size_t size, const FormatInfo& format, BookImage& image);

// One record as an image holds it, appended to out.
void EncodeRecord(const Record& record, const FormatInfo& format, std::vector<uint8_t>& out);
// Reads one record as an image holds it from data, which moves past it. Checks the id, the kind
// and every length, not what the members refer to; false on anything a sound writer never writes.
bool DecodeRecord(const uint8_t*& data, const uint8_t* end, const FormatInfo& format, RecordPtr& out);
// What holds across records: at most the capacity of records, ids ascending, every member an
// entry of the book and listed once per group.
bool IsConsistent(const BookImage& image, const FormatInfo& format);

}  // namespace kpbdb
