/*
 * Keeps a book's content as a list of shared records ordered by id, changes it, and converts it to
 * and from stored bytes. A change to a record copies it, alters the copy, seals it and swaps the
 * pointer, so other images that share the old record still see the old content. Sealing also
 * stores the record's wide encoding, which the encoders later copy instead of building it again.
 * Decoding reads record by record through a bounded reader and ends with the checks that hold
 * across records.
 */
#include "BookImage.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kpbdb {
namespace {

constexpr uint8_t kImageMagic[4] = {'K', 'P', 'B', 'I'};

// Bounded little-endian reader: every read past the end fails instead of reading on.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_p(data), m_end(data + size) {}
    bool U8(uint8_t& v) {
        if (m_end - m_p < 1) return false;
        v = *m_p++;
        return true;
    }
    // Both bytes are checked for before either is taken, so a failed read leaves the position and
    // v as they were.
    bool U16(uint16_t& v) {
        if (m_end - m_p < 2) return false;
        v = uint16_t(m_p[0] | m_p[1] << 8);
        m_p += 2;
        return true;
    }
    // Hands out a pointer into the buffer, not a copy, so the buffer must outlive its use.
    // Comparing n with what remains avoids forming a pointer past the end.
    bool Bytes(const uint8_t*& p, size_t n) {
        if (size_t(m_end - m_p) < n) return false;
        p = m_p;
        m_p += n;
        return true;
    }
    const uint8_t* Position() const { return m_p; }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

}  // namespace

bool Text::operator==(const Text& other) const {
    // Units past length do not count. The length test comes first, so both sides have the same
    // number of units to compare.
    return length == other.length && std::equal(units, units + length, other.units);
}

bool BookImage::SameContent(const BookImage& other) const {
    if (nextId != other.nextId || records.size() != other.records.size()) return false;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& a = *records[i];
        const Record& b = *other.records[i];
        // Images copied from one another share most of their records, and one shared object needs
        // no comparison of its fields.
        if (&a == &b) continue;
        // Members compare in stored order, so a group holding 3, 5 differs from one holding 5, 3.
        if (a.id != b.id || a.kind != b.kind || a.members != b.members ||
            !std::equal(std::begin(a.fields), std::end(a.fields), std::begin(b.fields)))
            return false;
    }
    return true;
}

int MaxFieldLength(int field) {
    if (field == kFieldName) return kMaxNameLength;
    if (field == kFieldFax) return kMaxFaxLength;
    return kMaxExtraLength;
}

bool IsValidId(uint16_t id) { return id >= 1 && id <= kMaxId && id != 255; }

size_t BookImage::IndexOf(uint16_t id) const {
    // The binary search relies on ascending ids. With ids 1, 4, 9 a search for 5 stops at 9, which
    // is not equal, so the result is 3, the size of the list.
    auto it = std::lower_bound(records.begin(), records.end(), id,
                               [](const RecordPtr& r, uint16_t v) { return r->id < v; });
    return it != records.end() && (*it)->id == id ? size_t(it - records.begin()) : records.size();
}

const Record* BookImage::FindById(uint16_t id) const {
    size_t i = IndexOf(id);
    return i < records.size() ? records[i].get() : nullptr;
}

const Record* BookImage::FindByNameAndNumber(const Text& name, const Text& number) const {
    // When no group has the name, the search goes on to the entries, where an empty number matches
    // only an entry whose fax number is empty too.
    if (number.Empty()) {
        for (const auto& r : records)
            if (r->kind == kKindGroup && r->Name() == name) return r.get();
    }
    for (const auto& r : records)
        if (r->kind == kKindEntry && r->Name() == name && r->Fax() == number) return r.get();
    return nullptr;
}

// An entry duplicates an entry with the same name and fax number; a group one with the same name.
bool BookImage::IsDuplicate(const Record& record, uint16_t ignoreId) const {
    for (const auto& r : records) {
        // Modify passes the record's own id so that it is not compared with itself; Add passes 0,
        // which no valid record has.
        if (r->id == ignoreId || r->kind != record.kind || !(r->Name() == record.Name())) continue;
        if (record.kind == kKindGroup || r->Fax() == record.Fax()) return true;
    }
    return false;
}

int BookImage::Add(Record& record, int capacity) {
    if (int(records.size()) >= capacity) return kResultBookFull;
    if (IsDuplicate(record, 0)) return kResultExists;
    // Members must already be entries of this book, so a group cannot contain another group.
    for (uint16_t member : record.members) {
        const Record* m = FindById(member);
        if (!m || m->kind != kKindEntry) return kResultInvalidArgument;
    }
    // The next free id at or after nextId, wrapping once around the whole id range.
    uint16_t id = IsValidId(nextId) ? nextId : 1;
    // The kMaxId + 1 tries cover the whole range from any start. With 253 and 254 taken, a search
    // from 253 passes both, skips 255 as invalid and settles on 256 if that is free.
    for (int tries = 0; tries <= kMaxId; ++tries) {
        if (IsValidId(id) && !FindById(id)) break;
        id = id >= kMaxId ? 1 : uint16_t(id + 1);
    }
    // The loop can also end by running out of tries, so the id is tested again before it is used.
    if (!IsValidId(id) || FindById(id)) return kResultBookFull;
    // The id goes into the caller's record as well, and must be set before Seal, because the
    // encoded bytes contain it.
    record.id = id;
    nextId = id >= kMaxId ? 1 : uint16_t(id + 1);
    // After a wrap the new id can be lower than existing ones, so the record is inserted at its
    // place in the order rather than appended; IndexOf depends on that.
    auto at = std::lower_bound(records.begin(), records.end(), id,
                               [](const RecordPtr& r, uint16_t v) { return r->id < v; });
    records.insert(at, Seal(std::make_shared<Record>(record)));
    ++edits;
    return kResultOk;
}

int BookImage::Modify(uint16_t id, const Record& content) {
    const size_t i = IndexOf(id);
    if (i == records.size()) return kResultNotFound;
    if (records[i]->kind != content.kind) return kResultInvalidArgument;
    // Returning before edits is raised is what marks the call as having changed nothing. It also
    // lets an unchanged record succeed when another record already duplicates it.
    if (std::equal(std::begin(content.fields), std::end(content.fields), std::begin(records[i]->fields)))
        return kResultOk;
    if (IsDuplicate(content, id)) return kResultExists;
    // Membership changes only through AddMember and RemoveMember, so a rename made from a
    // stale copy of a group cannot undo another process's membership changes.
    auto changed = std::make_shared<Record>(*records[i]);
    // Only the fields come from content; the id, the kind and the members stay those of the stored
    // record.
    std::copy(std::begin(content.fields), std::end(content.fields), std::begin(changed->fields));
    records[i] = Seal(std::move(changed));
    ++edits;
    return kResultOk;
}

int BookImage::Remove(uint16_t id) {
    const size_t i = IndexOf(id);
    if (i == records.size()) return kResultNotFound;
    // Read before the erase, which drops this image's pointer and may free the record.
    const bool wasEntry = records[i]->kind == kKindEntry;
    records.erase(records.begin() + i);
    ++edits;
    if (wasEntry) {
        // No group may keep the id of an entry that is gone.
        for (auto& r : records) {
            if (r->kind != kKindGroup ||
                std::find(r->members.begin(), r->members.end(), id) == r->members.end())
                continue;
            auto changed = std::make_shared<Record>(*r);
            std::erase(changed->members, id);
            // r refers to the list element, so this replaces the group in this image only. The
            // whole removal counts as one edit, however many groups it touches.
            r = Seal(std::move(changed));
        }
    }
    return kResultOk;
}

int BookImage::AddMember(uint16_t groupId, uint16_t entryId) {
    const size_t g = IndexOf(groupId);
    const Record* entry = FindById(entryId);
    if (g == records.size() || !entry) return kResultNotFound;
    if (records[g]->kind != kKindGroup || entry->kind != kKindEntry) return kResultInvalidArgument;
    // This refers into the old record, which may be freed once records[g] is replaced, so it must
    // not be used after that.
    const auto& members = records[g]->members;
    if (std::find(members.begin(), members.end(), entryId) != members.end()) return kResultOk;
    auto changed = std::make_shared<Record>(*records[g]);
    changed->members.push_back(entryId);
    records[g] = Seal(std::move(changed));
    ++edits;
    return kResultOk;
}

// The entry id is not looked up, unlike in AddMember: an id that is nowhere in the book is simply
// not a member, and the result is kResultOk.
int BookImage::RemoveMember(uint16_t groupId, uint16_t entryId) {
    const size_t g = IndexOf(groupId);
    if (g == records.size()) return kResultNotFound;
    if (records[g]->kind != kKindGroup) return kResultInvalidArgument;
    const auto& members = records[g]->members;
    if (std::find(members.begin(), members.end(), entryId) == members.end()) return kResultOk;
    auto changed = std::make_shared<Record>(*records[g]);
    std::erase(changed->members, entryId);
    records[g] = Seal(std::move(changed));
    ++edits;
    return kResultOk;
}

// Image layout (little-endian):
//   "KPBI", record count(16), next id(16), zero(32)
//   per record: id(16), kind(8), field count(8), per field: length(8) and that many units
//   (2 bytes each in a wide book, 1 byte in a narrow one); a group then has
//   member count(16) and that many member ids(16).
static_assert(std::endian::native == std::endian::little, "images are encoded by copying UTF-16 units");

namespace {

// Must agree exactly with what EncodeRecordAt writes, since that function has no bound of its own.
// A wide group with a 5-unit name, no other text and 3 members takes 4 + kFieldCount + 8 + 10
// bytes: the fixed head, one length byte per field, the count with its ids, and the units.
size_t EncodedSize(const Record& r, size_t unitSize) {
    size_t size = 4 + kFieldCount + (r.kind == kKindGroup ? 2 + 2 * r.members.size() : 0);
    for (const auto& t : r.fields) size += size_t(t.length) * unitSize;
    return size;
}

// Writes one record at p and returns the end.
uint8_t* EncodeRecordAt(const Record& r, bool wide, uint8_t* p) {
    auto put16 = [&p](uint16_t v) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p += 2;
    };
    put16(r.id);
    *p++ = r.kind;
    *p++ = uint8_t(kFieldCount);
    for (const auto& t : r.fields) {
        *p++ = t.length;
        if (wide) {
            // The units are stored as they lie in memory: little-endian UTF-16.
            std::memcpy(p, t.units, size_t(t.length) * 2);
            p += size_t(t.length) * 2;
        } else {
            // Units of a narrow book are 0..255, so the cast to one byte loses nothing.
            for (int i = 0; i < t.length; ++i) *p++ = uint8_t(t.units[i]);
        }
    }
    if (r.kind == kKindGroup) {
        put16(uint16_t(r.members.size()));
        for (uint16_t m : r.members) put16(m);
    }
    return p;
}

}  // namespace

// The last step of every change. A copied record still carries the encoded bytes of the one it was
// copied from, so without this step a wide book would be written with the old content.
RecordPtr Seal(std::shared_ptr<Record> record) {
    record->wideBytes.resize(EncodedSize(*record, 2));
    EncodeRecordAt(*record, true, record->wideBytes.data());
    return record;
}

std::vector<uint8_t> EncodeImage(const BookImage& image, const FormatInfo& format) {
    std::vector<uint8_t> out;
    EncodeImage(image, format, out);
    return out;
}

void EncodeImage(const BookImage& image, const FormatInfo& format, std::vector<uint8_t>& out) {
    const size_t unitSize = format.wide ? 2 : 1;
    // Four bytes of magic, two of record count, two of next id and four zeros.
    size_t size = 12;
    // This choice between stored bytes and a fresh encoding must stay the same as in the writing
    // loop below, or the buffer would not fit what is written.
    for (const auto& r : image.records)
        size += format.wide && !r->wideBytes.empty() ? r->wideBytes.size() : EncodedSize(*r, unitSize);
    out.resize(size);
    uint8_t* p = out.data();
    for (uint8_t b : kImageMagic) *p++ = b;
    const uint16_t header[2] = {uint16_t(image.records.size()), image.nextId};
    for (uint16_t v : header) {
        *p++ = uint8_t(v);
        *p++ = uint8_t(v >> 8);
    }
    for (int i = 0; i < 4; ++i) *p++ = 0;
    for (const auto& r : image.records) {
        if (format.wide && !r->wideBytes.empty()) {
            std::memcpy(p, r->wideBytes.data(), r->wideBytes.size());
            p += r->wideBytes.size();
        } else {
            p = EncodeRecordAt(*r, format.wide, p);
        }
    }
}

void EncodeRecord(const Record& record, const FormatInfo& format, std::vector<uint8_t>& out) {
    // An offset rather than a pointer, because the resize may move the buffer.
    const size_t at = out.size();
    if (format.wide && !record.wideBytes.empty()) {
        out.insert(out.end(), record.wideBytes.begin(), record.wideBytes.end());
        return;
    }
    out.resize(at + EncodedSize(record, format.wide ? 2 : 1));
    EncodeRecordAt(record, format.wide, out.data() + at);
}

// data and out are set only at the end, so a failed call leaves both as they were.
bool DecodeRecord(const uint8_t*& data, const uint8_t* end, const FormatInfo& format, RecordPtr& out) {
    Reader in(data, size_t(end - data));
    auto record = std::make_shared<Record>();
    Record& r = *record;
    uint8_t fieldCount;
    if (!in.U16(r.id) || !in.U8(r.kind) || !in.U8(fieldCount)) return false;
    if (!IsValidId(r.id) || (r.kind != kKindEntry && r.kind != kKindGroup)) return false;
    if (fieldCount != kFieldCount) return false;
    const int unitSize = format.wide ? 2 : 1;
    for (int f = 0; f < kFieldCount; ++f) {
        Text& t = r.fields[f];
        const uint8_t* p;
        // The length is checked against the field's limit before it governs the writes into units.
        if (!in.U8(t.length) || t.length > MaxFieldLength(f)) return false;
        if (!in.Bytes(p, size_t(t.length) * unitSize)) return false;
        for (int i = 0; i < t.length; ++i) {
            t.units[i] = format.wide ? uint16_t(p[2 * i] | p[2 * i + 1] << 8) : p[i];
            // A text never holds a NUL, so a zero unit within the stated length makes the record
            // invalid.
            if (t.units[i] == 0) return false;
        }
    }
    if (r.kind == kKindGroup) {
        uint16_t memberCount;
        // Bounding the count first keeps a damaged one from causing a large allocation. Whether
        // the ids name entries is left to IsConsistent.
        if (!in.U16(memberCount) || memberCount > format.capacity) return false;
        r.members.resize(memberCount);
        for (auto& m : r.members)
            if (!in.U16(m)) return false;
    }
    data = in.Position();
    out = Seal(std::move(record));
    return true;
}

bool IsConsistent(const BookImage& image, const FormatInfo& format) {
    if (image.records.size() > format.capacity) return false;
    // Strictly ascending also means no id occurs twice. This comes before the member check because
    // FindById searches by that order.
    for (size_t i = 1; i < image.records.size(); ++i)
        if (image.records[i - 1]->id >= image.records[i]->id) return false;
    // Every member is an entry of this book, listed once per group.
    std::vector<uint32_t> seenInGroup(kMaxId + 1, 0);
    // Numbering the groups lets one array serve them all without clearing. If groups 1 and 2 both
    // list id 7, its mark goes from 1 to 2 and passes; a second 7 within group 2 finds 2 and
    // fails.
    uint32_t stamp = 0;
    for (const auto& r : image.records) {
        if (r->kind != kKindGroup) continue;
        ++stamp;
        for (uint16_t m : r->members) {
            const Record* e = image.FindById(m);
            // The lookup comes before the array access, so only the id of an existing record is
            // used as an index.
            if (!e || e->kind != kKindEntry || seenInGroup[m] == stamp) return false;
            seenInGroup[m] = stamp;
        }
    }
    return true;
}

bool DecodeImage(const uint8_t* data, size_t size, const FormatInfo& format, BookImage& image) {
    Reader in(data, size);
    const uint8_t* magic;
    uint16_t count, nextId;
    const uint8_t* reserved;
    if (!in.Bytes(magic, 4) || std::memcmp(magic, kImageMagic, 4) != 0) return false;
    if (!in.U16(count) || !in.U16(nextId) || !in.Bytes(reserved, 4)) return false;
    if (count > format.capacity) return false;

    BookImage result;
    // An invalid stored next id does not make the image unreadable; the search for free ids then
    // starts at 1.
    result.nextId = IsValidId(nextId) ? nextId : 1;
    result.records.reserve(count);
    const uint8_t* p = in.Position();
    const uint8_t* end = data + size;
    for (int k = 0; k < count; ++k) {
        RecordPtr record;
        if (!DecodeRecord(p, end, format, record)) return false;
        result.records.push_back(std::move(record));
    }
    // Bytes left over after the last record make the image invalid, just as missing ones do.
    if (p != end || !IsConsistent(result, format)) return false;
    // Decoding works on a local image, so the caller's stays untouched on failure; on success its
    // edits count starts at 0.
    image = std::move(result);
    return true;
}

}  // namespace kpbdb
