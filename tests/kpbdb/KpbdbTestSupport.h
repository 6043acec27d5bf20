/*
 * Lets one test body run against either function set of the engine. WideSet and NarrowSet carry a
 * set's types, function table and text conversions; TestBook and TestRecord are written once over
 * them and take and give UTF-16 text. TestBook holds the book handle and lends it to the engine by
 * address; Open or Create comes first, and records made afterwards take their sizes from that
 * handle. Results come back as Item copies that outlive the record's buffers. The tables must have
 * resolved beforehand, since api() dereferences its pointer.
 */
#pragma once
// Drives kpbdb.dll the way the phone book application does: the library loaded by path, the
// 22 names resolved, handle areas and records allocated zeroed and sized from the open book.
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BookHeaderBytes.h"
#include "ChildProcess.h"
#include "kpbdb/EngineEntryPoints.h"
#include "kpbdb/KpbdbTypes.h"

namespace kpbdbtest {

// Resolve copies addresses in by position, so the field order must follow kWideEntryPointNames;
// two swapped fields could call the wrong function.
struct WideApi {
    WPbCreatePhonebookFn create;
    WPbOpenPhonebookFn open;
    WPbFreePBEFn freePbe;
    WPbFindFirstOrNextFn find;
    WPbFindFirstOrNext2Fn find2;
    WPbAddEntryFn add;
    WPbGetEntryFn get;
    WPbAddToGroupFn addToGroup;
    WPbModifyEntryFn modify;
    WPbRemoveEntryFn remove;
    WPbRemoveFromGroupFn removeFromGroup;
};
struct NarrowApi {
    PbCreatePhonebookFn create;
    PbOpenPhonebookFn open;
    PbFreePBEFn freePbe;
    PbFindFirstOrNextFn find;
    PbFindFirstOrNext2Fn find2;
    PbAddEntryFn add;
    PbGetEntryFn get;
    PbAddToGroupFn addToGroup;
    PbModifyEntryFn modify;
    PbRemoveEntryFn remove;
    PbRemoveFromGroupFn removeFromGroup;
};
static_assert(sizeof(WideApi) == kEngineSlotCount * sizeof(void*));
static_assert(sizeof(NarrowApi) == kEngineSlotCount * sizeof(void*));

// The optional batch entry points of each set.
struct WideBatchApi {
    WPbBeginBatchFn begin;
    WPbEndBatchFn end;
};
struct NarrowBatchApi {
    PbBeginBatchFn begin;
    PbEndBatchFn end;
};

// The engine, loaded once per test program from the shipping folder. Null when it is missing
// or any of the 22 names does not resolve (the batch tables: any of their names).
const WideApi* Wide();
const NarrowApi* Narrow();
const WideBatchApi* WideBatches();
const NarrowBatchApi* NarrowBatches();

std::wstring ExeDir();  // with a trailing backslash
std::wstring EnginePath();
std::wstring ToolPath();
std::wstring PeerPath();
// Both conversions use the system's ANSI code page, so a character that page lacks does not
// survive the round trip.
std::string Ansi(const std::wstring& text);
std::wstring FromAnsi(const std::string& text);

using testcommon::RunProcess;

// A fresh folder per test, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::wstring Path(const std::wstring& name) const { return m_path + name; }

private:
    std::wstring m_path;
};

// Gives an empty vector for a file that can't be opened as well as for an empty one.
std::vector<uint8_t> ReadBytes(const std::wstring& path);
bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes);
// Makes a book with kpbtool from listing lines (tab-separated, see kpbtool).
bool MakeBook(const std::wstring& path, const char* format, const std::string& listing);

// A book's bytes as the tests take them apart (FORMAT.md's layout).
using testcommon::Crc32;
using testcommon::SetSlotVersions;
uint32_t Get32(const std::vector<uint8_t>& b, size_t at);
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v);
// Where each journal record after slot 0's image starts.
std::vector<size_t> JournalRecords(const std::vector<uint8_t>& b);
// A journal record's CRC covers its first 20 bytes and its payload.
void FixJournalChecksum(std::vector<uint8_t>& b, size_t at);

// A record as the tests look at it, texts as UTF-16 whatever the set.
struct Item {
    // Signed, while the calls take ids as uint16_t: id 65535 shows here as -1, and callers cast it
    // back before passing it on.
    int16_t id = 0;
    uint8_t kind = 0;
    std::wstring name, fax;
    std::wstring extras[kpbdb::kExtraFieldCount];
    std::vector<uint16_t> members;
};

// Str and Back convert between the tests' UTF-16 and the set's own text; for this set they change
// nothing. IsOpen, CloseFile and MarkClosed hide how the file handle is stored.
struct WideSet {
    using Handle = WideBookHandle;
    using Pbe = WidePBE;
    using Char = wchar_t;
    using Api = WideApi;
    using BatchApi = WideBatchApi;
    using String = std::wstring;
    static constexpr int kExtraUnits = kWideExtraFieldUnits;
    static const Api* Get() { return Wide(); }
    static const BatchApi* Batches() { return WideBatches(); }
    static String Str(const std::wstring& s) { return s; }
    static std::wstring Back(const Char* s) { return s; }
    static bool IsOpen(const Handle& h) {
        // Null counts as closed too, because that is what a zeroed handle area holds.
        return h.fileHandle != INVALID_HANDLE_VALUE && h.fileHandle != nullptr;
    }
    static void CloseFile(Handle& h) {
        CloseHandle(h.fileHandle);
        h.fileHandle = INVALID_HANDLE_VALUE;
    }
    static void MarkClosed(Handle& h) { h.fileHandle = INVALID_HANDLE_VALUE; }
};
struct NarrowSet {
    using Handle = NarrowBookHandle;
    using Pbe = NarrowPBE;
    using Char = char;
    using Api = NarrowApi;
    using BatchApi = NarrowBatchApi;
    using String = std::string;
    static constexpr int kExtraUnits = kNarrowExtraFieldBytes;
    static const Api* Get() { return Narrow(); }
    static const BatchApi* Batches() { return NarrowBatches(); }
    static String Str(const std::wstring& s) { return Ansi(s); }
    static std::wstring Back(const Char* s) { return FromAnsi(s); }
    static bool IsOpen(const Handle& h) { return h.fileHandle != -1 && h.fileHandle != 0; }
    static void CloseFile(Handle& h) {
        // The handle is a number here, closed with _lclose and marked closed by -1.
        _lclose(HFILE(h.fileHandle));
        h.fileHandle = -1;
    }
    static void MarkClosed(Handle& h) { h.fileHandle = -1; }
};

// One record with its buffers, sized as the application sizes them from the open book.
template <class Set>
class TestRecord {
public:
    using Char = typename Set::Char;
    // The pointers in pbe refer to buffers this object owns. The member buffer gets one slot more
    // than capacity: with capacity 100 it has 101, and the last is the guard.
    TestRecord(int extraCount, int capacity)
        : m_extraBuffers(extraCount, std::vector<Char>(Set::kExtraUnits)),
          m_pointers(extraCount),
          m_members(size_t(capacity) + 1) {
        for (int i = 0; i < extraCount; ++i) m_pointers[i] = m_extraBuffers[i].data();
        pbe.extraFields = extraCount ? m_pointers.data() : nullptr;
        pbe.members = m_members.data();
        Reset();
    }
    // A copied pbe would still point into the first record's buffers.
    TestRecord(const TestRecord&) = delete;
    TestRecord& operator=(const TestRecord&) = delete;

    // Clears the texts and the count but not the member buffer, so a guard once overwritten still
    // shows at a later check.
    void Reset() {
        pbe.id = 0;
        pbe.memberCount = 0;
        pbe.kind = kpbdb::kKindEntry;
        std::fill(std::begin(pbe.name), std::end(pbe.name), Char(0));
        std::fill(std::begin(pbe.faxNumber), std::end(pbe.faxNumber), Char(0));
        for (auto& b : m_extraBuffers) std::fill(b.begin(), b.end(), Char(0));
    }
    void Fill(uint8_t kind, const std::wstring& name, const std::wstring& fax,
              std::initializer_list<std::wstring> extras = {}) {
        // Starting from empty, extras left out of the call go to the engine as empty text, not as
        // the last record's.
        Reset();
        pbe.kind = kind;
        Copy(Set::Str(name), pbe.name, int(std::size(pbe.name)));
        Copy(Set::Str(fax), pbe.faxNumber, int(std::size(pbe.faxNumber)));
        int i = 0;
        for (const auto& e : extras) {
            if (i < int(m_extraBuffers.size())) Copy(Set::Str(e), m_extraBuffers[i].data(), Set::kExtraUnits);
            ++i;
        }
    }
    Item ToItem() const {
        Item item;
        item.id = pbe.id;
        item.kind = pbe.kind;
        item.name = Set::Back(pbe.name);
        item.fax = Set::Back(pbe.faxNumber);
        for (size_t i = 0; i < m_extraBuffers.size() && i < std::size(item.extras); ++i)
            item.extras[i] = Set::Back(m_extraBuffers[i].data());
        item.members.assign(m_members.begin(), m_members.begin() + pbe.memberCount);
        return item;
    }
    uint16_t* Members() { return m_members.data(); }
    size_t MemberBufferSize() const { return m_members.size() - 1; }
    uint16_t Guard() const { return m_members.back(); }  // stays 0: nothing writes past capacity

    typename Set::Pbe pbe{};

private:
    static void Copy(const typename Set::String& s, Char* dst, int units) {
        // Leaves room for the terminator: with 5 units, "abcdefg" becomes "abcd" and a 0.
        int n = int(s.size()) < units - 1 ? int(s.size()) : units - 1;
        std::copy(s.begin(), s.begin() + n, dst);
        dst[n] = 0;
    }
    std::vector<std::vector<Char>> m_extraBuffers;
    std::vector<Char*> m_pointers;
    std::vector<uint16_t> m_members;
};

// An open book as the application holds it.
template <class Set>
class TestBook {
public:
    using Char = typename Set::Char;
    TestBook() { Set::MarkClosed(handle); }
    ~TestBook() { Close(); }
    TestBook(const TestBook&) = delete;
    TestBook& operator=(const TestBook&) = delete;

    const typename Set::Api& api() const { return *Set::Get(); }
    int Open(const std::wstring& path, bool readOnly = false) {
        Close();
        // Starts at -1 here and wherever a result is returned below, so a call that never writes
        // it can't pass for success, which is 0.
        int32_t result = -1;
        api().open(&handle, Set::Str(path).c_str(), readOnly ? 1 : 0, &result);
        return result;
    }
    int Create(const std::wstring& path) {
        Close();
        int32_t result = -1;
        api().create(&handle, Set::Str(path).c_str(), &result);
        return result;
    }
    // As the application closes: release the file handle, reset the fields it resets.
    void Close() {
        // Can run repeatedly, since CloseFile leaves the handle marked closed. The version fields
        // keep their values, but the field count drops to 0, so a record made after this has no
        // extra buffers.
        if (Set::IsOpen(handle)) Set::CloseFile(handle);
        handle.signature = 0;
        handle.engineState = 0;
        handle.extraFieldCount = 0;
    }
    int Capacity() const {
        // Both versions must be 2; a 2 paired with a 1 gets the old capacity.
        return handle.versionA == 2 && handle.versionB == 2 ? kpbdb::kCapacityCurrent : kpbdb::kCapacityOld;
    }
    std::unique_ptr<TestRecord<Set>> NewRecord() const {
        return std::make_unique<TestRecord<Set>>(handle.extraFieldCount, Capacity());
    }
    int Add(uint8_t kind, const std::wstring& name, const std::wstring& fax = L"",
            std::initializer_list<std::wstring> extras = {}, uint16_t* id = nullptr) {
        auto r = NewRecord();
        r->Fill(kind, name, fax, extras);
        int32_t result = -1;
        api().add(&handle, &r->pbe, &result);
        // Set on failure too, so it means something only when the result is 0; AddEntry and
        // AddGroup turn any failure into kNoId.
        if (id) *id = uint16_t(r->pbe.id);
        return result;
    }
    uint16_t AddEntry(const std::wstring& name, const std::wstring& fax,
                      std::initializer_list<std::wstring> extras = {}) {
        uint16_t id = kpbdb::kNoId;
        return Add(kpbdb::kKindEntry, name, fax, extras, &id) == 0 ? id : kpbdb::kNoId;
    }
    uint16_t AddGroup(const std::wstring& name) {
        uint16_t id = kpbdb::kNoId;
        return Add(kpbdb::kKindGroup, name, L"", {}, &id) == 0 ? id : kpbdb::kNoId;
    }
    // With kNoId as id, name and fax do the lookup, as when kpbdb_peer finds Ann by "Ann" and "1".
    // out is filled whatever the result, so check the result first.
    int Get(uint16_t id, Item* out = nullptr, const std::wstring& name = L"", const std::wstring& fax = L"") {
        auto r = NewRecord();
        int32_t result = -1;
        api().get(&handle, &r->pbe, Set::Str(name).c_str(), Set::Str(fax).c_str(), id, &result);
        if (out) *out = r->ToItem();
        return result;
    }
    int Modify(uint16_t id, uint8_t kind, const std::wstring& name, const std::wstring& fax,
               std::initializer_list<std::wstring> extras = {}) {
        // The record is built from scratch, so extras not given go in as empty text and the member
        // count as 0.
        auto r = NewRecord();
        r->Fill(kind, name, fax, extras);
        int32_t result = -1;
        api().modify(&handle, id, &r->pbe, &result);
        return result;
    }
    int Remove(uint16_t id) {
        int32_t result = -1;
        api().remove(&handle, id, &result);
        return result;
    }
    // Group first, then entry: both are uint16_t, so a swapped pair still compiles.
    int AddToGroup(uint16_t group, uint16_t entry) {
        int32_t result = -1;
        api().addToGroup(&handle, group, entry, &result);
        return result;
    }
    int RemoveFromGroup(uint16_t group, uint16_t entry) {
        int32_t result = -1;
        api().removeFromGroup(&handle, group, entry, &result);
        return result;
    }
    int BeginBatch() {
        int32_t result = -1;
        // The batch functions are optional, and Set::Batches() must be non-null before this or
        // EndBatch is called.
        Set::Batches()->begin(&handle, &result);
        return result;
    }
    int EndBatch(bool commit = true) {
        int32_t result = -1;
        Set::Batches()->end(&handle, commit ? 1 : 0, &result);
        return result;
    }
    // LoadAll: every record that matches the tokens (each lower case and ending in '*').
    std::vector<Item> Enumerate(const std::vector<std::wstring>& tokens = {}) {
        // Buffers and blocks are sized up front because the blocks and refs hold addresses into
        // them. The zero fill also ends each token, which is cut to kSearchTokenUnits - 1 units at
        // most.
        std::vector<std::vector<Char>> buffers(tokens.size(), std::vector<Char>(kSearchTokenUnits));
        std::vector<SearchTokenBlock> blocks(tokens.size() + 1);
        std::vector<SearchTokenBlock*> refs;
        for (size_t i = 0; i < tokens.size(); ++i) {
            typename Set::String s = Set::Str(tokens[i]);
            std::copy(s.begin(), s.begin() + std::min<size_t>(s.size(), kSearchTokenUnits - 1),
                      buffers[i].begin());
            blocks[i].token = buffers[i].data();
            blocks[i].referenceCount = 1;
            refs.push_back(&blocks[i]);
        }
        // A null token ends the list; with no tokens the engine gets this block alone and every
        // record matches.
        blocks.back().token = nullptr;
        refs.push_back(&blocks.back());

        std::vector<Item> items;
        auto r = NewRecord();
        uint16_t cursor = kpbdb::kCursorStart;
        int32_t done = 0;
        int calls = 0;
        do {
            r->Reset();
            // A record that comes with the call that sets done is still kept, as done is tested
            // afterwards.
            if (api().find2(&handle, &r->pbe, refs.data(), &cursor, &done)) items.push_back(r->ToItem());
        } while (!done && ++calls <= Capacity() + 1);
        return items;
    }

    typename Set::Handle handle{};
};

// The names of every record the book lists, each followed by ";".
template <class Set>
std::wstring JoinedNames(TestBook<Set>& book) {
    std::wstring names;
    // Keeps the engine's order, so comparing the result checks order as well as names; an empty
    // book gives an empty string.
    for (const auto& item : book.Enumerate()) names += item.name + L";";
    return names;
}

}  // namespace kpbdbtest
