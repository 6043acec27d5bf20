#include "Engine.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "BookBatches.h"
#include "BookCache.h"
#include "BookImage.h"
#include "SearchMatcher.h"
#include "UniqueHandle.h"
#include "kpbdb/KpbdbTypes.h"

namespace kpbdb {
namespace {

// What the engine keeps of an open book, in its own bytes of the handle area (offset 16 of
// either area). Everything else is in the file, so nothing outlives the application's close.
struct EngineState {
    uint32_t magic;
    uint8_t format;  // BookFormat
    uint8_t readOnly;
    uint8_t formMatches;  // the book's text form is the one of the set that opened it
    uint8_t lookaheadValid;
    uint64_t nonce;          // this open, as the cache knows it
    uint64_t enumSerial;     // the load an enumeration walks
    uint16_t lookaheadFrom;  // cursor after which...
    uint16_t lookaheadNext;  // ...this cursor is known to be the next match
    uint32_t reserved;
};
constexpr size_t kStateOffset = 16;
constexpr uint32_t kStateMagic = 0x5342504B;  // "KPBS"
// In the field the application zeroes on close, so a closed area never passes for an open one.
constexpr uint16_t kOpenMarker = 0x4F50;
static_assert(kStateOffset + sizeof(EngineState) <= 160, "must fit the engine bytes of the narrow area");

// Cursor: the top bit is the pass (0 entries, 1 groups), the rest the id delivered last.
// Ids stop at 0x7FFE, so no cursor collides with the start value 0xFFFF.
constexpr uint16_t MakeCursor(int pass, uint16_t id) { return uint16_t(pass << 15 | id); }

template <class Handle>
EngineState* StateBytes(Handle* h) {
    return reinterpret_cast<EngineState*>(reinterpret_cast<uint8_t*>(h) + kStateOffset);
}

template <class Set>
struct OpenBook {
    HANDLE file = INVALID_HANDLE_VALUE;
    EngineState state{};
    const FormatInfo* format = nullptr;
};

template <class Set>
int Attach(typename Set::Handle* h, OpenBook<Set>& out) {
    if (!h || h->signature != Set::kSignature || h->engineState != kOpenMarker) return kResultInvalidArgument;
    out.file = Set::File(*h);
    if (out.file == INVALID_HANDLE_VALUE || out.file == nullptr) return kResultInvalidArgument;
    std::memcpy(&out.state, StateBytes(h), sizeof out.state);
    if (out.state.magic != kStateMagic) return kResultInvalidArgument;
    if (out.state.format < uint8_t(BookFormat::Current) || out.state.format > uint8_t(BookFormat::OldNarrow))
        return kResultInvalidArgument;
    out.format = &DescribeFormat(BookFormat(out.state.format));
    return kResultOk;
}

template <class Set>
void SaveState(typename Set::Handle* h, const EngineState& state) {
    std::memcpy(StateBytes(h), &state, sizeof state);
}

template <class Set>
void MarkClosed(typename Set::Handle* h) {
    // An open the application closed in the middle of a batch: the batch goes with it.
    EngineState previous;
    std::memcpy(&previous, StateBytes(h), sizeof previous);
    if (previous.magic == kStateMagic && previous.nonce != 0) BookBatches::Instance().Abandon(previous.nonce);
    h->signature = 0;
    h->engineState = 0;
    h->extraFieldCount = 0;
    h->isWideFormat = 0;
    Set::SetFile(*h, INVALID_HANDLE_VALUE);
    std::memset(StateBytes(h), 0, sizeof(EngineState));
}

int Finish(int32_t* result, int code) {
    if (result) *result = code;
    return code;
}

// Texts cross the boundary as wchar_t (wide) or bytes (narrow); the buffer sizes are the
// application's, so every read stops at the buffer's end even without a NUL.
template <class Char>
void ReadText(const Char* src, int bufferUnits, int limit, Text& out) {
    out = Text{};
    if (!src) return;
    for (int i = 0; i < bufferUnits && i < limit && src[i]; ++i)
        out.units[out.length++] = uint16_t(std::make_unsigned_t<Char>(src[i]));
}

template <class Char>
void WriteText(const Text& text, Char* dst, int bufferUnits) {
    if (!dst) return;
    int n = text.length < bufferUnits ? text.length : bufferUnits - 1;
    for (int i = 0; i < n; ++i) dst[i] = Char(text.units[i]);
    dst[n] = 0;
}

// A name or number given as an argument: false when it is longer than the field can hold,
// so it cannot name any record.
template <class Char>
bool ReadQuery(const Char* src, int limit, Text& out) {
    out = Text{};
    if (!src) return true;
    for (int i = 0; src[i]; ++i) {
        if (i >= limit) return false;
        out.units[out.length++] = uint16_t(std::make_unsigned_t<Char>(src[i]));
    }
    return true;
}

template <class Set>
int ReadRecord(const typename Set::Pbe& pbe, const FormatInfo& format, bool withMembers, Record& out) {
    out = Record{};
    if (pbe.kind != kKindEntry && pbe.kind != kKindGroup) return kResultInvalidArgument;
    out.kind = pbe.kind;
    ReadText(pbe.name, int(std::size(pbe.name)), kMaxNameLength, out.fields[kFieldName]);
    if (out.fields[kFieldName].Empty()) return kResultInvalidArgument;
    if (out.kind == kKindEntry)
        ReadText(pbe.faxNumber, int(std::size(pbe.faxNumber)), kMaxFaxLength, out.fields[kFieldFax]);
    if (pbe.extraFields) {
        for (int i = 0; i < format.extraFieldCount; ++i)
            ReadText(pbe.extraFields[i], Set::kExtraUnits, kMaxExtraLength, out.fields[kFieldExtra + i]);
    }
    if (withMembers && out.kind == kKindGroup && pbe.memberCount > 0) {
        if (pbe.memberCount > format.capacity || !pbe.members) return kResultInvalidArgument;
        out.members.assign(pbe.members, pbe.members + pbe.memberCount);
        std::vector<uint16_t> sorted = out.members;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return kResultInvalidArgument;
    }
    return kResultOk;
}

template <class Set>
void WriteRecord(const Record& r, const FormatInfo& format, typename Set::Pbe& pbe) {
    pbe.id = int16_t(r.id);
    pbe.kind = r.kind;
    WriteText(r.fields[kFieldName], pbe.name, int(std::size(pbe.name)));
    WriteText(r.fields[kFieldFax], pbe.faxNumber, int(std::size(pbe.faxNumber)));
    if (pbe.extraFields) {
        for (int i = 0; i < format.extraFieldCount; ++i)
            WriteText(r.fields[kFieldExtra + i], pbe.extraFields[i], Set::kExtraUnits);
    }
    pbe.memberCount = 0;
    if (r.kind == kKindGroup && pbe.members) {
        const size_t n = r.members.size() < format.capacity ? r.members.size() : format.capacity;
        std::copy(r.members.begin(), r.members.begin() + n, pbe.members);
        pbe.memberCount = uint16_t(n);
    }
}

template <class Set>
void FillHandle(typename Set::Handle* h, HANDLE file, const LoadedBook& book, bool readOnly, uint64_t nonce) {
    const FormatInfo& f = *book.slot.format;
    h->signature = Set::kSignature;
    h->versionA = f.versionA;
    h->versionB = f.versionB;
    h->engineState = kOpenMarker;
    h->extraFieldCount = f.extraFieldCount;
    h->isWideFormat = f.wide ? 1 : 0;
    Set::SetFile(*h, file);
    EngineState s{};
    s.magic = kStateMagic;
    s.format = uint8_t(f.format);
    s.readOnly = readOnly ? 1 : 0;
    s.formMatches = f.wide == Set::kWide ? 1 : 0;
    s.nonce = nonce;
    SaveState<Set>(h, s);
}

// The book as this open sees it: inside a batch the batch's copy, else the book on disk.
template <class Set>
int Snapshot(const OpenBook<Set>& book, std::shared_ptr<const LoadedBook>& out) {
    if (auto batch = BookBatches::Instance().Find(book.state.nonce)) {
        out = batch->view;
        return kResultOk;
    }
    return BookCache::Instance().Current(book.file, book.state.nonce, false, out);
}

// Runs one change: under the exclusive lock, on the book as it is on disk now, written back
// and flushed before the lock is let go. Inside a batch it changes the batch's copy, which the
// batch's end writes. A change that changed nothing writes nothing.
template <class Set>
int Change(const OpenBook<Set>& book, const std::function<int(BookImage&)>& edit) {
    if (book.state.readOnly) return kResultReadOnly;
    if (!book.state.formMatches) return kResultWrongForm;
    if (auto batch = BookBatches::Instance().Find(book.state.nonce)) return edit(*batch->work);
    BookLock lock;
    if (int r = lock.Acquire(book.file, true); r != kResultOk) return r;
    std::shared_ptr<const LoadedBook> current;
    if (int r = BookCache::Instance().Current(book.file, book.state.nonce, true, current); r != kResultOk)
        return r;
    BookImage next = *current->image;
    const uint64_t before = next.edits;
    if (int r = edit(next); r != kResultOk) return r;
    if (next.edits == before) return kResultOk;
    LoadedBook committed;
    if (int r = WriteChange(book.file, *current, std::move(next), committed); r != kResultOk) return r;
    BookCache::Instance().Store(book.state.nonce, std::make_shared<const LoadedBook>(std::move(committed)));
    return kResultOk;
}

// The next record at or after (pass, after the id afterId) that matches: entries first, then groups.
bool NextMatch(const BookImage& image, int pass, uint16_t afterId, const SearchMatcher& matcher,
               bool wideBook, int& foundPass, const Record*& found) {
    for (int p = pass; p < 2; ++p) {
        const uint8_t kind = p == 0 ? kKindEntry : kKindGroup;
        auto it = image.records.begin();
        if (p == pass)
            it = std::upper_bound(image.records.begin(), image.records.end(), afterId,
                                  [](uint16_t v, const RecordPtr& r) { return v < r->id; });
        for (; it != image.records.end(); ++it) {
            if ((*it)->kind == kind && matcher.Matches(**it, wideBook)) {
                foundPass = p;
                found = it->get();
                return true;
            }
        }
    }
    return false;
}

}  // namespace

template <class Set>
int Engine<Set>::Create(Handle* h, const Char* path, int32_t* result) {
    if (!h) return Finish(result, kResultInvalidArgument);
    MarkClosed<Set>(h);
    if (!path || !path[0]) return Finish(result, kResultCannotOpen);
    const DWORD attributes = Set::Attributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return Finish(result, kResultCannotOpen);
    std::wstring widePath;
    if (!Set::WidePath(path, widePath)) return Finish(result, kResultCannotOpen);
    // Never written in place: an old book at the path stays whole until the new one replaces it.
    UniqueFile file;
    LoadedBook book;
    if (int r = CreateBookFile(widePath.c_str(), DescribeFormat(Set::kCreatedFormat), BookImage{},
                               *file.put(), book);
        r != kResultOk)
        return Finish(result, r);
    const uint64_t nonce = BookCache::NewNonce();
    auto shared = std::make_shared<const LoadedBook>(std::move(book));
    if (!Set::SetFile(*h, file.get())) return Finish(result, kResultCannotOpen);
    FillHandle<Set>(h, file.release(), *shared, false, nonce);
    BookCache::Instance().Store(nonce, std::move(shared));
    return Finish(result, kResultOk);
}

template <class Set>
int Engine<Set>::Open(Handle* h, const Char* path, int32_t readOnly, int32_t* result) {
    if (!h) return Finish(result, kResultInvalidArgument);
    MarkClosed<Set>(h);
    if (!path || !path[0]) return Finish(result, kResultCannotOpen);
    const bool ro = readOnly != 0;
    // Refused for writing even where the system would let this process write it anyway (an
    // administrator), so the application opens it read-only as the user expects.
    const DWORD attributes = Set::Attributes(path);
    if (!ro && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return Finish(result, kResultCannotOpen);
    UniqueFile file(Set::OpenFile(path, ro ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
    if (!file) return Finish(result, kResultCannotOpen);
    LoadedBook book;
    if (int r = ReadBook(file.get(), book); r != kResultOk) return Finish(result, r);
    if (!ro) {
        if (int r = CheckWritable(book); r != kResultOk) return Finish(result, r);
    }
    const uint64_t nonce = BookCache::NewNonce();
    auto shared = std::make_shared<const LoadedBook>(std::move(book));
    if (!Set::SetFile(*h, file.get())) return Finish(result, kResultCannotOpen);
    FillHandle<Set>(h, file.release(), *shared, ro, nonce);
    BookCache::Instance().Store(nonce, std::move(shared));
    return Finish(result, kResultOk);
}

template <class Set>
int Engine<Set>::FreePbe(Handle* h, Pbe* record) {
    if (!record) return kResultInvalidArgument;
    OpenBook<Set> book;
    const bool open = Attach<Set>(h, book) == kResultOk;
    record->id = 0;
    record->memberCount = 0;
    record->kind = kKindEntry;
    std::memset(record->name, 0, sizeof record->name);
    std::memset(record->faxNumber, 0, sizeof record->faxNumber);
    if (open && record->extraFields) {
        for (int i = 0; i < book.format->extraFieldCount; ++i)
            if (record->extraFields[i])
                std::memset(record->extraFields[i], 0, Set::kExtraUnits * sizeof(Char));
    }
    return kResultOk;
}

template <class Set>
INT_PTR Engine<Set>::Find(Handle* h, Pbe* record, SearchCriteria criteria, uint16_t* cursor, int32_t* done) {
    if (!cursor || !done) return 0;
    OpenBook<Set> book;
    if (!record || Attach<Set>(h, book) != kResultOk || !book.state.formMatches) {
        *done = 1;
        return 0;
    }
    EngineState& state = book.state;
    std::shared_ptr<const LoadedBook> loaded;
    int pass = 0;
    uint16_t afterId = 0;
    if (*cursor != kCursorStart) {
        pass = *cursor >> 15;
        afterId = *cursor & 0x7FFF;
        auto batch = BookBatches::Instance().Find(state.nonce);
        loaded = batch ? batch->view : BookCache::Instance().Find(state.nonce);
    }
    // An enumeration walks the book as it was at its first call; should that load be gone,
    // it goes on from the cursor in the book as it is now.
    if (!loaded || loaded->loadSerial != state.enumSerial) {
        if (Snapshot(book, loaded) != kResultOk) {
            *done = 1;
            return 0;
        }
        state.enumSerial = loaded->loadSerial;
        state.lookaheadValid = 0;
    }

    SearchMatcher matcher;
    matcher.SetCriteria(criteria, Set::kWide);
    const BookImage& image = *loaded->image;
    const bool wideBook = book.format->wide;
    int foundPass = 0;
    const Record* found = nullptr;
    if (state.lookaheadValid && state.lookaheadFrom == *cursor && *cursor != kCursorStart) {
        found = image.FindById(state.lookaheadNext & 0x7FFF);
        foundPass = state.lookaheadNext >> 15;
    }
    if (!found && !NextMatch(image, pass, afterId, matcher, wideBook, foundPass, found)) {
        state.lookaheadValid = 0;
        SaveState<Set>(h, state);
        *done = 1;
        return 0;
    }
    WriteRecord<Set>(*found, *book.format, *record);
    *cursor = MakeCursor(foundPass, found->id);

    // Look one record ahead, so the last record comes with done set.
    int nextPass = 0;
    const Record* next = nullptr;
    if (NextMatch(image, foundPass, found->id, matcher, wideBook, nextPass, next)) {
        state.lookaheadValid = 1;
        state.lookaheadFrom = *cursor;
        state.lookaheadNext = MakeCursor(nextPass, next->id);
        *done = 0;
    } else {
        state.lookaheadValid = 0;
        *done = 1;
    }
    SaveState<Set>(h, state);
    return 1;
}

template <class Set>
int Engine<Set>::Add(Handle* h, Pbe* pbe, int32_t* result) {
    OpenBook<Set> book;
    if (int r = Attach<Set>(h, book); r != kResultOk || !pbe) return Finish(result, kResultInvalidArgument);
    Record record;
    if (int r = ReadRecord<Set>(*pbe, *book.format, true, record); r != kResultOk) return Finish(result, r);
    const int capacity = book.format->capacity;
    int r = Change(book, [&](BookImage& image) { return image.Add(record, capacity); });
    if (r == kResultOk) pbe->id = int16_t(record.id);
    return Finish(result, r);
}

template <class Set>
int Engine<Set>::Get(Handle* h, Pbe* pbe, const Char* name, const Char* number, uint16_t id,
                     int32_t* result) {
    OpenBook<Set> book;
    if (int r = Attach<Set>(h, book); r != kResultOk || !pbe) return Finish(result, kResultInvalidArgument);
    if (!book.state.formMatches) return Finish(result, kResultWrongForm);
    std::shared_ptr<const LoadedBook> loaded;
    if (int r = Snapshot(book, loaded); r != kResultOk) return Finish(result, r);
    const Record* found = nullptr;
    if (id != kNoId) {
        found = loaded->image->FindById(id);
    } else {
        Text n, f;
        if (ReadQuery(name, kMaxNameLength, n) && ReadQuery(number, kMaxFaxLength, f) && !n.Empty())
            found = loaded->image->FindByNameAndNumber(n, f);
    }
    if (!found) return Finish(result, kResultNotFound);
    WriteRecord<Set>(*found, *book.format, *pbe);
    return Finish(result, kResultOk);
}

template <class Set>
int Engine<Set>::AddToGroup(Handle* h, uint16_t groupId, uint16_t entryId, int32_t* result) {
    OpenBook<Set> book;
    if (int r = Attach<Set>(h, book); r != kResultOk) return Finish(result, r);
    return Finish(result, Change(book, [&](BookImage& image) { return image.AddMember(groupId, entryId); }));
}

template <class Set>
int Engine<Set>::RemoveFromGroup(Handle* h, uint16_t groupId, uint16_t entryId, int32_t* result) {
    OpenBook<Set> book;
    if (int r = Attach<Set>(h, book); r != kResultOk) return Finish(result, r);
    return Finish(result,
                  Change(book, [&](BookImage& image) { return image.RemoveMember(groupId, entryId); }));
}

template <class Set>
int Engine<Set>::Modify(Handle* h, uint16_t id, Pbe* pbe, int32_t* result) {
    OpenBook<Set> book;
    if (int r = Attach<Set>(h, book); r != kResultOk || !pbe) return Finish(result, kResultInvalidArgument);
    Record record;
    if (int r = ReadRecord<Set>(*pbe, *book.format, false, record); r != kResultOk) return Finish(result, r);
    return Finish(result, Change(book, [&](BookImage& image) { return image.Modify(id, record); }));
}

template <class Set>
int Engine<Set>::Remove(Handle* h, uint16_t id, int32_t* result) {
    OpenBook<Set> book;
    if (int r = Attach<Set>(h, book); r != kResultOk) return Finish(result, r);
    return Finish(result, Change(book, [&](BookImage& image) { return image.Remove(id); }));
}

template <class Set>
int Engine<Set>::BeginBatch(Handle* h, int32_t* result) {
    OpenBook<Set> book;
    if (int r = Attach<Set>(h, book); r != kResultOk) return Finish(result, r);
    if (book.state.readOnly) return Finish(result, kResultReadOnly);
    if (!book.state.formMatches) return Finish(result, kResultWrongForm);
    if (auto batch = BookBatches::Instance().Find(book.state.nonce)) {
        ++batch->depth;
        return Finish(result, kResultOk);
    }
    return Finish(result, BookBatches::Instance().Begin(book.file, book.state.nonce));
}

template <class Set>
int Engine<Set>::EndBatch(Handle* h, int32_t commit, int32_t* result) {
    OpenBook<Set> book;
    if (int r = Attach<Set>(h, book); r != kResultOk) return Finish(result, r);
    auto batch = BookBatches::Instance().Find(book.state.nonce);
    if (!batch) return Finish(result, kResultInvalidArgument);
    if (!commit) batch->discard = true;
    if (--batch->depth > 0) return Finish(result, kResultOk);
    BookBatches::Instance().Take(book.state.nonce);
    int r = kResultOk;
    // Changes that undo each other leave the book it began from: nothing to write.
    if (!batch->discard && batch->work->edits != batch->startEdits &&
        !batch->work->SameContent(*batch->base->image)) {
        LoadedBook committed;
        r = WriteChange(book.file, *batch->base, std::move(*batch->work), committed);
        if (r == kResultOk)
            BookCache::Instance().Store(book.state.nonce, std::make_shared<const LoadedBook>(std::move(committed)));
    }
    batch->lock.Release();
    return Finish(result, r);
}

template class Engine<WideSet>;
template class Engine<NarrowSet>;

}  // namespace kpbdb
