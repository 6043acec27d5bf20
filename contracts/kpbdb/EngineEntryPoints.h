#pragma once
#include <windows.h>
#include <cstdint>
#include "NarrowBookHandle.h"
#include "NarrowPBE.h"
#include "SearchCriteria.h"
#include "WideBookHandle.h"
#include "WidePBE.h"

// The entry points of kpbdb.dll. The application loads the library at run time and resolves
// eleven names per set; a set is usable only when all eleven resolve.
//
// Protocol, both sets: the handle area comes first; the result code (kpbdb::Result) is written
// through the last argument and also returned; ids are unsigned 16-bit. Strings are UTF-16 for
// the wide set and ANSI (the process code page) for the narrow set.
//
// FindFirstOrNext2 enumerates: *cursor = 0xFFFF and *done = 0 before the first call; it returns
// non-zero when it delivered the next matching record, and sets *done when no record follows
// (possibly together with the last record). Every entry comes before any group.
//
// GetEntry: with an id other than 0xFFFF the record with that id is read (name and number are
// then ignored); with 0xFFFF the record with exactly that name and number.

// Slots of the function tables, in the application's order.
enum EngineSlot : int {
    kSlotCreatePhonebook = 0,
    kSlotOpenPhonebook,
    kSlotFreePBE,
    kSlotFindFirstOrNext,
    kSlotFindFirstOrNext2,
    kSlotAddEntry,
    kSlotGetEntry,
    kSlotAddToGroup,
    kSlotModifyEntry,
    kSlotRemoveEntry,
    kSlotRemoveFromGroup,
    kEngineSlotCount
};

inline constexpr const char* kWideEntryPointNames[kEngineSlotCount] = {
    "WPbCreatePhonebook",  "WPbOpenPhonebook", "WPbFreePBE",        "WPbFindFirstOrNext",
    "WPbFindFirstOrNext2", "WPbAddEntry",      "WPbGetEntry",       "WPbAddToGroup",
    "WPbModifyEntry",      "WPbRemoveEntry",   "WPbRemoveFromGroup"};

inline constexpr const char* kNarrowEntryPointNames[kEngineSlotCount] = {
    "PbCreatePhonebook",  "PbOpenPhonebook", "PbFreePBE",        "PbFindFirstOrNext",
    "PbFindFirstOrNext2", "PbAddEntry",      "PbGetEntry",       "PbAddToGroup",
    "PbModifyEntry",      "PbRemoveEntry",   "PbRemoveFromGroup"};

// Wide set: current (".kpb2") and older wide (".kpb") books.
// CreatePhonebook makes a new, empty, open version 2.2 book (an existing file is replaced).
using WPbCreatePhonebookFn = int32_t (*)(WideBookHandle* book, const wchar_t* path, int32_t* result);
// readOnly: 0 or 1. A read-write open of a file that cannot be written fails. A book that names a
// format version above the engine's fails with 9: any open when reading it needs a newer engine,
// a read-write open when only writing it does (FORMAT.md, "Format versions").
using WPbOpenPhonebookFn = int32_t (*)(WideBookHandle* book, const wchar_t* path, int32_t readOnly,
                                       int32_t* result);
// Clears what the engine filled into a record (id, count, kind, texts); frees nothing.
using WPbFreePBEFn = int32_t (*)(WideBookHandle* book, WidePBE* record);
// FindFirstOrNext2 without search criteria.
using WPbFindFirstOrNextFn = INT_PTR (*)(WideBookHandle* book, WidePBE* record, uint16_t* cursor,
                                         int32_t* done);
using WPbFindFirstOrNext2Fn = INT_PTR (*)(WideBookHandle* book, WidePBE* record, SearchCriteria criteria,
                                          uint16_t* cursor, int32_t* done);
using WPbAddEntryFn = int32_t (*)(WideBookHandle* book, WidePBE* record, int32_t* result);
using WPbGetEntryFn = int32_t (*)(WideBookHandle* book, WidePBE* record, const wchar_t* name,
                                  const wchar_t* number, uint16_t id, int32_t* result);
using WPbAddToGroupFn = int32_t (*)(WideBookHandle* book, uint16_t groupId, uint16_t entryId,
                                    int32_t* result);
using WPbModifyEntryFn = int32_t (*)(WideBookHandle* book, uint16_t id, WidePBE* record, int32_t* result);
using WPbRemoveEntryFn = int32_t (*)(WideBookHandle* book, uint16_t id, int32_t* result);
using WPbRemoveFromGroupFn = int32_t (*)(WideBookHandle* book, uint16_t groupId, uint16_t entryId,
                                         int32_t* result);

// Narrow set: the oldest (".pb") books. PbCreatePhonebook makes a new, empty ".pb" book.
using PbCreatePhonebookFn = int32_t (*)(NarrowBookHandle* book, const char* path, int32_t* result);
using PbOpenPhonebookFn = int32_t (*)(NarrowBookHandle* book, const char* path, int32_t readOnly,
                                      int32_t* result);
using PbFreePBEFn = int32_t (*)(NarrowBookHandle* book, NarrowPBE* record);
using PbFindFirstOrNextFn = INT_PTR (*)(NarrowBookHandle* book, NarrowPBE* record, uint16_t* cursor,
                                        int32_t* done);
using PbFindFirstOrNext2Fn = INT_PTR (*)(NarrowBookHandle* book, NarrowPBE* record, SearchCriteria criteria,
                                         uint16_t* cursor, int32_t* done);
using PbAddEntryFn = int32_t (*)(NarrowBookHandle* book, NarrowPBE* record, int32_t* result);
using PbGetEntryFn = int32_t (*)(NarrowBookHandle* book, NarrowPBE* record, const char* name,
                                 const char* number, uint16_t id, int32_t* result);
using PbAddToGroupFn = int32_t (*)(NarrowBookHandle* book, uint16_t groupId, uint16_t entryId,
                                   int32_t* result);
using PbModifyEntryFn = int32_t (*)(NarrowBookHandle* book, uint16_t id, NarrowPBE* record, int32_t* result);
using PbRemoveEntryFn = int32_t (*)(NarrowBookHandle* book, uint16_t id, int32_t* result);
using PbRemoveFromGroupFn = int32_t (*)(NarrowBookHandle* book, uint16_t groupId, uint16_t entryId,
                                        int32_t* result);

// Batches (optional: the application resolves these names too but works without them, every
// change then writing by itself). BeginBatch takes the book's write lock for this handle area;
// until the matching EndBatch every change made through it (AddEntry, ModifyEntry, RemoveEntry,
// AddToGroup, RemoveFromGroup) answers as usual but changes only the book in memory, and
// GetEntry and FindFirstOrNext2 through it see those changes. EndBatch with commit 1 writes them
// all in one step: a crash at any point leaves the book as before the batch or with all of it.
// EndBatch with commit 0 drops them. Batches nest: the outermost EndBatch writes, and nothing
// is written when any EndBatch of the nest dropped. Other processes keep reading the book as it
// was; their changes wait for the end (at most 5 seconds, then result 6), so a batch must not
// wait for the user. BeginBatch on a read-only open answers 4.
using WPbBeginBatchFn = int32_t (*)(WideBookHandle* book, int32_t* result);
using WPbEndBatchFn = int32_t (*)(WideBookHandle* book, int32_t commit, int32_t* result);
using PbBeginBatchFn = int32_t (*)(NarrowBookHandle* book, int32_t* result);
using PbEndBatchFn = int32_t (*)(NarrowBookHandle* book, int32_t commit, int32_t* result);

enum EngineBatchSlot : int { kSlotBeginBatch = 0, kSlotEndBatch, kEngineBatchSlotCount };
inline constexpr const char* kWideBatchEntryPointNames[kEngineBatchSlotCount] = {"WPbBeginBatch", "WPbEndBatch"};
inline constexpr const char* kNarrowBatchEntryPointNames[kEngineBatchSlotCount] = {"PbBeginBatch", "PbEndBatch"};
