/*
 * Declares the operations on a book once, as static functions of a template, and supplies the two
 * traits structs that hold what differs between wide and narrow callers: types, path handling and
 * how the file handle is stored. Create or Open fills the caller's handle area, and later calls
 * find the book through it. Changes are written at once, except between BeginBatch and EndBatch,
 * where they gather in a copy.
 */
#pragma once
#include <windows.h>
#include <cstdint>
#include <string>

#include "BookFormat.h"
#include "kpbdb/EngineEntryPoints.h"
#include "kpbdb/KpbdbTypes.h"

namespace kpbdb {

// The entry points of one set (wide or narrow), shared by both through SetTraits.
// Each function returns the kpbdb::Result it also writes through its last argument.
template <class Set>
class Engine {
public:
    using Handle = typename Set::Handle;
    using Pbe = typename Set::Pbe;
    using Char = typename Set::Char;

    // Clears the handle area first, so a failed call leaves it marked closed. A file handle
    // already in it is overwritten, not closed.
    static int Create(Handle* book, const Char* path, int32_t* result);
    static int Open(Handle* book, const Char* path, int32_t readOnly, int32_t* result);
    // Releases no memory: it blanks the fields. Extra fields are cleared only with an open book,
    // whose format tells how many there are.
    static int FreePbe(Handle* book, Pbe* record);
    // Start with kCursorStart and pass the cursor back unchanged; entry 5 yields 0x0005, group 5
    // yields 0x8005. done is already 1 when the last record is delivered, so use the return value
    // to tell whether record was filled.
    static INT_PTR Find(Handle* book, Pbe* record, SearchCriteria criteria, uint16_t* cursor, int32_t* done);
    static int Add(Handle* book, Pbe* record, int32_t* result);
    // An id other than kNoId wins, and name and number are then ignored.
    static int Get(Handle* book, Pbe* record, const Char* name, const Char* number, uint16_t id,
                   int32_t* result);
    static int AddToGroup(Handle* book, uint16_t groupId, uint16_t entryId, int32_t* result);
    static int RemoveFromGroup(Handle* book, uint16_t groupId, uint16_t entryId, int32_t* result);
    // Does not read the record's members; membership goes through AddToGroup and RemoveFromGroup.
    static int Modify(Handle* book, uint16_t id, Pbe* record, int32_t* result);
    static int Remove(Handle* book, uint16_t id, int32_t* result);
    static int BeginBatch(Handle* book, int32_t* result);
    // Batches nest, and only the outermost end writes. One end with commit 0 discards the whole
    // batch, even if the outer end commits.
    static int EndBatch(Handle* book, int32_t commit, int32_t* result);
};

struct WideSet {
    using Handle = WideBookHandle;
    using Pbe = WidePBE;
    using Char = wchar_t;
    static constexpr uint16_t kSignature = kWideSignature;
    static constexpr bool kWide = true;
    static constexpr BookFormat kCreatedFormat = BookFormat::Current;
    static constexpr int kExtraUnits = kWideExtraFieldUnits;
    static HANDLE File(const Handle& h) { return h.fileHandle; }
    static bool SetFile(Handle& h, HANDLE file) {
        h.fileHandle = file;
        return true;
    }
    static HANDLE OpenFile(const Char* path, DWORD access, DWORD disposition) {
        return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    static DWORD Attributes(const Char* path) { return GetFileAttributesW(path); }
    static bool WidePath(const Char* path, std::wstring& out) {
        out = path;
        return true;
    }
};

// The narrow handle area holds the book as an HFILE (closed with _lclose): the handle value
// cut to 32 bits, which Windows guarantees to be enough for any handle.
struct NarrowSet {
    using Handle = NarrowBookHandle;
    using Pbe = NarrowPBE;
    using Char = char;
    static constexpr uint16_t kSignature = kNarrowSignature;
    static constexpr bool kWide = false;
    static constexpr BookFormat kCreatedFormat = BookFormat::OldNarrow;
    static constexpr int kExtraUnits = kNarrowExtraFieldBytes;
    // Sign extension turns a stored -1 back into INVALID_HANDLE_VALUE, which callers test for.
    static HANDLE File(const Handle& h) { return reinterpret_cast<HANDLE>(intptr_t(h.fileHandle)); }
    static bool SetFile(Handle& h, HANDLE file) {
        const intptr_t value = reinterpret_cast<intptr_t>(file);
        // Refuses a value that would not survive the round trip through 32 bits, leaving the field
        // untouched.
        if (value != intptr_t(int32_t(value))) return false;
        h.fileHandle = int32_t(value);
        return true;
    }
    static HANDLE OpenFile(const Char* path, DWORD access, DWORD disposition) {
        return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    static DWORD Attributes(const Char* path) { return GetFileAttributesA(path); }
    // The path as the narrow file functions read it: in the code page they use.
    static bool WidePath(const Char* path, std::wstring& out) {
        const UINT codePage = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
        const int units = MultiByteToWideChar(codePage, 0, path, -1, nullptr, 0);
        if (units <= 0) return false;
        out.assign(size_t(units), L'\0');
        if (MultiByteToWideChar(codePage, 0, path, -1, out.data(), units) != units) return false;
        // The count included the terminating NUL: "ab" gives 3 units, cut to 2.
        out.resize(size_t(units) - 1);
        return true;
    }
};

// Engine.cpp holds the instantiations; a further set needs a line in both places.
extern template class Engine<WideSet>;
extern template class Engine<NarrowSet>;

}  // namespace kpbdb
