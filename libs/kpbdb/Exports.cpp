// The 26 entry points of kpbdb.dll: the 22 the application requires and the four optional batch ones. No exception crosses them: a failure inside (memory
// running out) becomes kResultFailed.
#include <windows.h>

#include <type_traits>

#include "Engine.h"
#include "kpbdb/KpbdbTypes.h"

using kpbdb::Engine;
using kpbdb::NarrowSet;
using kpbdb::WideSet;

namespace {

// Runs one engine call and returns its code, turning any C++ exception into kResultFailed both as
// the return value and in *result. If the engine wrote *result before it threw, the failure code
// replaces that value. The body runs before Guard returns, which is why the exports can hand it a
// lambda that captures their parameters by reference.
template <class F>
int32_t Guard(int32_t* result, F&& body) {
    try {
        return body();
    } catch (...) {
        // The two FreePBE exports pass null here because they have no result parameter, so the
        // pointer is tested before the write. Their callers learn of a failure from the return
        // value alone.
        if (result) *result = kpbdb::kResultFailed;
        return kpbdb::kResultFailed;
    }
}

// The counterpart of Guard for the searches, whose INT_PTR return value is not a result code and
// so cannot carry kResultFailed. An exception ends the search instead: *done becomes 1 and the
// return value 0, the same for every kind of failure.
template <class F>
INT_PTR GuardFind(int32_t* done, F&& body) {
    try {
        return body();
    } catch (...) {
        // Without this write *done would keep whatever it held when the exception came, and a
        // caller that loops until it is nonzero could repeat the failing call without end.
        if (done) *done = 1;
        return 0;
    }
}

}  // namespace

// With extern "C" the names are exported without C++ decoration, so the functions can be looked up
// by their plain names. It also means that two exports cannot share a name and differ only in
// parameters, so each variant needs a name of its own. No calling convention is given, so the
// compiler's default applies.
#define KPBDB_EXPORT extern "C" __declspec(dllexport)

// The WPb exports use the engine for WideSet and take wchar_t text; the Pb exports further down do
// the same for NarrowSet with char text. Nothing but the signature checks ties the two halves
// together, so a change to the forwarding in one export has to be repeated by hand in its twin.
KPBDB_EXPORT int32_t WPbCreatePhonebook(WideBookHandle* book, const wchar_t* path, int32_t* result) {
    return Guard(result, [&] { return Engine<WideSet>::Create(book, path, result); });
}
// readOnly reaches the engine as the int32_t the caller gave; it is not reduced to 0 or 1 here, so
// the engine's own test decides what other values mean.
KPBDB_EXPORT int32_t WPbOpenPhonebook(WideBookHandle* book, const wchar_t* path, int32_t readOnly,
                                      int32_t* result) {
    return Guard(result, [&] { return Engine<WideSet>::Open(book, path, readOnly, result); });
}
KPBDB_EXPORT int32_t WPbFreePBE(WideBookHandle* book, WidePBE* record) {
    return Guard(nullptr, [&] { return Engine<WideSet>::FreePbe(book, record); });
}
// A search without criteria is the same Engine::Find that FindFirstOrNext2 calls, with null in
// place of the criteria. The cursor goes through by pointer and no search position is kept in this
// layer.
KPBDB_EXPORT INT_PTR WPbFindFirstOrNext(WideBookHandle* book, WidePBE* record, uint16_t* cursor,
                                        int32_t* done) {
    return GuardFind(done, [&] { return Engine<WideSet>::Find(book, record, nullptr, cursor, done); });
}
KPBDB_EXPORT INT_PTR WPbFindFirstOrNext2(WideBookHandle* book, WidePBE* record, SearchCriteria criteria,
                                         uint16_t* cursor, int32_t* done) {
    return GuardFind(done, [&] { return Engine<WideSet>::Find(book, record, criteria, cursor, done); });
}
KPBDB_EXPORT int32_t WPbAddEntry(WideBookHandle* book, WidePBE* record, int32_t* result) {
    return Guard(result, [&] { return Engine<WideSet>::Add(book, record, result); });
}
// name and number have the same type, so swapping them in the forwarding call would still compile.
// All three keys are handed on as they come, and which of them counts is left to the engine.
KPBDB_EXPORT int32_t WPbGetEntry(WideBookHandle* book, WidePBE* record, const wchar_t* name,
                                 const wchar_t* number, uint16_t id, int32_t* result) {
    return Guard(result, [&] { return Engine<WideSet>::Get(book, record, name, number, id, result); });
}
// The group id comes before the entry id. Both are uint16_t, so neither the compiler nor the
// signature checks at the end would notice if they were swapped; RemoveFromGroup keeps the same
// order.
KPBDB_EXPORT int32_t WPbAddToGroup(WideBookHandle* book, uint16_t groupId, uint16_t entryId,
                                   int32_t* result) {
    return Guard(result, [&] { return Engine<WideSet>::AddToGroup(book, groupId, entryId, result); });
}
// Here the id stands before the record, while GetEntry takes the record first and the id after the
// texts.
KPBDB_EXPORT int32_t WPbModifyEntry(WideBookHandle* book, uint16_t id, WidePBE* record, int32_t* result) {
    return Guard(result, [&] { return Engine<WideSet>::Modify(book, id, record, result); });
}
KPBDB_EXPORT int32_t WPbRemoveEntry(WideBookHandle* book, uint16_t id, int32_t* result) {
    return Guard(result, [&] { return Engine<WideSet>::Remove(book, id, result); });
}
KPBDB_EXPORT int32_t WPbRemoveFromGroup(WideBookHandle* book, uint16_t groupId, uint16_t entryId,
                                        int32_t* result) {
    return Guard(result, [&] { return Engine<WideSet>::RemoveFromGroup(book, groupId, entryId, result); });
}

KPBDB_EXPORT int32_t WPbBeginBatch(WideBookHandle* book, int32_t* result) {
    return Guard(result, [&] { return Engine<WideSet>::BeginBatch(book, result); });
}
// commit is passed on unreduced, like readOnly. If the engine throws, Guard only reports
// kResultFailed: it neither repeats the call nor undoes anything, so what becomes of the batch
// then depends on the engine.
KPBDB_EXPORT int32_t WPbEndBatch(WideBookHandle* book, int32_t commit, int32_t* result) {
    return Guard(result, [&] { return Engine<WideSet>::EndBatch(book, commit, result); });
}

// The path is handed on as char text; no conversion to wide text takes place in this layer, here
// or for the name and number of PbGetEntry.
KPBDB_EXPORT int32_t PbCreatePhonebook(NarrowBookHandle* book, const char* path, int32_t* result) {
    return Guard(result, [&] { return Engine<NarrowSet>::Create(book, path, result); });
}
KPBDB_EXPORT int32_t PbOpenPhonebook(NarrowBookHandle* book, const char* path, int32_t readOnly,
                                     int32_t* result) {
    return Guard(result, [&] { return Engine<NarrowSet>::Open(book, path, readOnly, result); });
}
KPBDB_EXPORT int32_t PbFreePBE(NarrowBookHandle* book, NarrowPBE* record) {
    return Guard(nullptr, [&] { return Engine<NarrowSet>::FreePbe(book, record); });
}
KPBDB_EXPORT INT_PTR PbFindFirstOrNext(NarrowBookHandle* book, NarrowPBE* record, uint16_t* cursor,
                                       int32_t* done) {
    return GuardFind(done, [&] { return Engine<NarrowSet>::Find(book, record, nullptr, cursor, done); });
}
KPBDB_EXPORT INT_PTR PbFindFirstOrNext2(NarrowBookHandle* book, NarrowPBE* record, SearchCriteria criteria,
                                        uint16_t* cursor, int32_t* done) {
    return GuardFind(done, [&] { return Engine<NarrowSet>::Find(book, record, criteria, cursor, done); });
}
KPBDB_EXPORT int32_t PbAddEntry(NarrowBookHandle* book, NarrowPBE* record, int32_t* result) {
    return Guard(result, [&] { return Engine<NarrowSet>::Add(book, record, result); });
}
KPBDB_EXPORT int32_t PbGetEntry(NarrowBookHandle* book, NarrowPBE* record, const char* name,
                                const char* number, uint16_t id, int32_t* result) {
    return Guard(result, [&] { return Engine<NarrowSet>::Get(book, record, name, number, id, result); });
}
KPBDB_EXPORT int32_t PbAddToGroup(NarrowBookHandle* book, uint16_t groupId, uint16_t entryId,
                                  int32_t* result) {
    return Guard(result, [&] { return Engine<NarrowSet>::AddToGroup(book, groupId, entryId, result); });
}
KPBDB_EXPORT int32_t PbModifyEntry(NarrowBookHandle* book, uint16_t id, NarrowPBE* record, int32_t* result) {
    return Guard(result, [&] { return Engine<NarrowSet>::Modify(book, id, record, result); });
}
KPBDB_EXPORT int32_t PbRemoveEntry(NarrowBookHandle* book, uint16_t id, int32_t* result) {
    return Guard(result, [&] { return Engine<NarrowSet>::Remove(book, id, result); });
}
KPBDB_EXPORT int32_t PbRemoveFromGroup(NarrowBookHandle* book, uint16_t groupId, uint16_t entryId,
                                       int32_t* result) {
    return Guard(result, [&] { return Engine<NarrowSet>::RemoveFromGroup(book, groupId, entryId, result); });
}
KPBDB_EXPORT int32_t PbBeginBatch(NarrowBookHandle* book, int32_t* result) {
    return Guard(result, [&] { return Engine<NarrowSet>::BeginBatch(book, result); });
}
KPBDB_EXPORT int32_t PbEndBatch(NarrowBookHandle* book, int32_t commit, int32_t* result) {
    return Guard(result, [&] { return Engine<NarrowSet>::EndBatch(book, commit, result); });
}

// The exports must keep the contract's signatures.
static_assert(std::is_same_v<decltype(&WPbCreatePhonebook), WPbCreatePhonebookFn>);
// Taking the address of an export gives its exact function pointer type, and is_same_v accepts no
// conversions. Changing a parameter from int32_t to uint32_t, dropping a const or adding noexcept
// therefore stops the build instead of breaking callers at run time. Parameter names are not part
// of the type, so their meaning and order remain unchecked.
static_assert(std::is_same_v<decltype(&WPbOpenPhonebook), WPbOpenPhonebookFn>);
static_assert(std::is_same_v<decltype(&WPbFreePBE), WPbFreePBEFn>);
static_assert(std::is_same_v<decltype(&WPbFindFirstOrNext), WPbFindFirstOrNextFn>);
static_assert(std::is_same_v<decltype(&WPbFindFirstOrNext2), WPbFindFirstOrNext2Fn>);
static_assert(std::is_same_v<decltype(&WPbAddEntry), WPbAddEntryFn>);
static_assert(std::is_same_v<decltype(&WPbGetEntry), WPbGetEntryFn>);
static_assert(std::is_same_v<decltype(&WPbAddToGroup), WPbAddToGroupFn>);
static_assert(std::is_same_v<decltype(&WPbModifyEntry), WPbModifyEntryFn>);
static_assert(std::is_same_v<decltype(&WPbRemoveEntry), WPbRemoveEntryFn>);
static_assert(std::is_same_v<decltype(&WPbRemoveFromGroup), WPbRemoveFromGroupFn>);
static_assert(std::is_same_v<decltype(&PbCreatePhonebook), PbCreatePhonebookFn>);
static_assert(std::is_same_v<decltype(&PbOpenPhonebook), PbOpenPhonebookFn>);
static_assert(std::is_same_v<decltype(&PbFreePBE), PbFreePBEFn>);
static_assert(std::is_same_v<decltype(&PbFindFirstOrNext), PbFindFirstOrNextFn>);
static_assert(std::is_same_v<decltype(&PbFindFirstOrNext2), PbFindFirstOrNext2Fn>);
static_assert(std::is_same_v<decltype(&PbAddEntry), PbAddEntryFn>);
static_assert(std::is_same_v<decltype(&PbGetEntry), PbGetEntryFn>);
static_assert(std::is_same_v<decltype(&PbAddToGroup), PbAddToGroupFn>);
static_assert(std::is_same_v<decltype(&PbModifyEntry), PbModifyEntryFn>);
static_assert(std::is_same_v<decltype(&PbRemoveEntry), PbRemoveEntryFn>);
static_assert(std::is_same_v<decltype(&PbRemoveFromGroup), PbRemoveFromGroupFn>);
// The batch exports are optional for the application, but their types are held to the contract
// just as strictly. A new export needs its own line here, as nothing detects a missing check.
static_assert(std::is_same_v<decltype(&WPbBeginBatch), WPbBeginBatchFn>);
static_assert(std::is_same_v<decltype(&WPbEndBatch), WPbEndBatchFn>);
static_assert(std::is_same_v<decltype(&PbBeginBatch), PbBeginBatchFn>);
static_assert(std::is_same_v<decltype(&PbEndBatch), PbEndBatchFn>);
