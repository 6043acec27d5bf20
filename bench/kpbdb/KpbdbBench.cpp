// Times kpbdb.dll through its entry points on a full current book of 2500 entries:
// open, enumerate all, enumerate with two search tokens, get, add, modify and remove.
// The book is written directly with the engine's own format code, so making it takes no time.
//   kpbdb_bench reader-during-import   instead times what a reader in this process waits for
//                                      while another process imports 2500 records in one batch:
//                                      a fresh open, and a call whose cached book went stale.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BookFile.h"
#include "UniqueHandle.h"
#include "kpbdb/EngineEntryPoints.h"
#include "kpbdb/KpbdbTypes.h"

namespace {

// main fills this struct as a plain array of pointers, slot by slot in the order of
// kWideEntryPointNames, so the members must keep that order and nothing other than a function
// pointer may stand among them.
struct Api {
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

// A reading means something only as the difference of two. The ticks become double before they are
// multiplied: at 10,000,000 ticks a second, 25,000 ticks give 2.5 ms.
double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

// Milliseconds per run: the average, and the slowest of the runs.
void Measure(const char* what, int runs, const std::function<void()>& body) {
    // The average divides by runs, so it must be at least 1. The body reports no failure to this
    // function; callers keep the last result and print it where it matters.
    double total = 0, worst = 0;
    for (int i = 0; i < runs; ++i) {
        double t = Now();
        body();
        double d = Now() - t;
        total += d;
        if (d > worst) worst = d;
    }
    std::printf("%-44s %8.3f ms average, %8.3f ms slowest (%d runs)\n", what, total / runs, worst, runs);
}

// Starts from an empty text, so nothing of an earlier one remains, and drops without notice the
// units beyond kMaxExtraLength.
void SetText(kpbdb::Text& t, const std::wstring& s) {
    t = kpbdb::Text{};
    for (wchar_t c : s)
        if (t.length < kpbdb::kMaxExtraLength) t.units[t.length++] = uint16_t(c);
}

bool MakeFullBook(const std::wstring& path) {
    static const wchar_t* first[] = {L"Anna",  L"Bernd", L"Clara", L"Dieter", L"Eva",   L"Frank",
                                     L"Greta", L"Hans",  L"Ines",  L"Jürgen", L"Karin", L"Lars",
                                     L"Mia",   L"Nils",  L"Olga",  L"Paul"};
    static const wchar_t* last[] = {L"Müller", L"Schmidt", L"Schneider", L"Fischer",  L"Weber", L"Meyer",
                                    L"Wagner", L"Becker",  L"Schulz",    L"Hoffmann", L"Koch",  L"Richter"};
    kpbdb::BookImage image;
    for (int i = 0; i < kpbdb::kCapacityCurrent; ++i) {
        kpbdb::Record r;
        r.kind = kpbdb::kKindEntry;
        // The number at the end keeps names apart, since the 16 first and 12 last names repeat
        // after 192 entries. Entry 201 takes first name 201 % 16 = 9 and last name (201 / 16) % 12
        // = 0: "Jürgen Müller 201".
        SetText(r.fields[kpbdb::kFieldName],
                std::wstring(first[i % 16]) + L" " + last[(i / 16) % 12] + L" " + std::to_wstring(i));
        SetText(r.fields[kpbdb::kFieldFax], L"+49 30 " + std::to_wstring(1000000 + i * 37));
        SetText(r.fields[kpbdb::kFieldExtra + 0], L"Firma " + std::wstring(last[i % 12]) + L" GmbH & Co. KG");
        SetText(r.fields[kpbdb::kFieldExtra + 2], L"007");
        SetText(r.fields[kpbdb::kFieldExtra + 3], L"+49 30 " + std::to_wstring(2000000 + i));
        SetText(r.fields[kpbdb::kFieldExtra + 4], L"person" + std::to_wstring(i) + L"@example.com");
        if (image.Add(r, kpbdb::kCapacityCurrent) != kpbdb::kResultOk) return false;
    }
    // CREATE_ALWAYS empties a book left by an earlier run, so each run starts from the same
    // contents.
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    kpbdb::LoadedBook written;
    return file && kpbdb::WriteNewBook(file.get(), kpbdb::DescribeFormat(kpbdb::BookFormat::Current),
                                       std::move(image), written) == kpbdb::kResultOk;
}

// A record as the application allocates it for a book of 5 extra fields and capacity 2500.
struct Record {
    WidePBE pbe{};
    wchar_t extras[kpbdb::kExtraFieldCount][kWideExtraFieldUnits]{};
    wchar_t* pointers[kpbdb::kExtraFieldCount]{};
    uint16_t members[kpbdb::kCapacityCurrent]{};
    // pbe points into this object's own arrays. A copy would still point into the original, so
    // pass a Record by its address and keep it alive while the engine uses it.
    Record() {
        for (int i = 0; i < kpbdb::kExtraFieldCount; ++i) pointers[i] = extras[i];
        pbe.extraFields = pointers;
        pbe.members = members;
    }
    // Makes the record ready for the next call without touching the pointers set by the
    // constructor. The old member ids stay in the array; the count of 0 is what marks them as not
    // in use.
    void Reset() {
        pbe.id = 0;
        pbe.memberCount = 0;
        pbe.kind = kpbdb::kKindEntry;
        std::fill(std::begin(pbe.name), std::end(pbe.name), L'\0');
        std::fill(std::begin(pbe.faxNumber), std::end(pbe.faxNumber), L'\0');
        for (auto& e : extras) std::fill(std::begin(e), std::end(e), L'\0');
    }
    // wcsncpy writes no terminator when the text fills the given count, so a cut text relies on
    // the zeros Reset has just put behind it. A name of 40 characters keeps its first 31.
    void Fill(const std::wstring& name, const std::wstring& fax) {
        Reset();
        wcsncpy(pbe.name, name.c_str(), 31);
        wcsncpy(pbe.faxNumber, fax.c_str(), 46);
        wcsncpy(extras[0], L"Benchmark GmbH", 59);
    }
};

// Kept out of Api because main refuses to run when a slot there is missing, while these two are
// required only by the import modes; the ordinary timings run without them.
struct BatchApi {
    WPbBeginBatchFn begin;
    WPbEndBatchFn end;
};

// The other process: a change on its own and its undoing (which leave the reader's cached book
// stale), then a batch of 2500 adds, held until the reader is done (or 60 s), then written.
int Import(const Api& api, const BatchApi& batches, const std::wstring& path, const std::wstring& ready,
           const std::wstring& readersDone) {
    // The reader creates both events before it starts this process; here they are only opened,
    // each with the one right it needs. The return values 2 to 5 tell the reader which stage
    // failed.
    UniqueHandle readyEvent(OpenEventW(EVENT_MODIFY_STATE, FALSE, ready.c_str()));
    UniqueHandle doneEvent(OpenEventW(SYNCHRONIZE, FALSE, readersDone.c_str()));
    if (!readyEvent || !doneEvent) return 2;
    WideBookHandle book{};
    int32_t result = -1;
    api.open(&book, path.c_str(), 0, &result);
    if (result != 0) return 3;
    Record record;
    record.Fill(L"Before the import", L"+49 1");
    api.add(&book, &record.pbe, &result);
    // The id comes from the record itself, where the add before it left the number of the new
    // entry.
    api.remove(&book, uint16_t(record.pbe.id), &result);
    batches.begin(&book, &result);
    if (result != 0) return 4;
    for (int i = 0; i < 2500 && result == 0; ++i) {
        record.Fill(L"Imported " + std::to_wstring(i), L"+49 40 " + std::to_wstring(100000 + i));
        api.add(&book, &record.pbe, &result);
        // Signals after the 101st add, so the batch is well under way when the reader starts
        // timing, with up to 2399 adds still to come.
        if (i == 100) SetEvent(readyEvent.get());
    }
    // The outcome of the wait is not looked at: after the time limit the batch is written all the
    // same, so this process does not hang if the reader has gone.
    WaitForSingleObject(doneEvent.get(), 60000);
    batches.end(&book, 1, &result);
    CloseHandle(book.fileHandle);
    return result == 0 ? 0 : 5;
}

int ReaderDuringImport(const Api& api, const std::wstring& exe) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"kpbdb_bench_import.kpb2";
    WideBookHandle reader{};
    int32_t result = -1;
    api.create(&reader, path.c_str(), &result);
    if (result != 0) return std::printf("cannot create %ls\n", path.c_str()), 1;
    Record record;

    // The process id keeps the events of two runs at the same time apart.
    const std::wstring ready = L"kpbdb_bench_ready_" + std::to_wstring(GetCurrentProcessId());
    const std::wstring done = L"kpbdb_bench_done_" + std::to_wstring(GetCurrentProcessId());
    // Manual-reset events stay set, so a signal given before the other side begins to wait is not
    // lost. They must exist before the importer starts, as it only opens them.
    UniqueHandle readyEvent(CreateEventW(nullptr, TRUE, FALSE, ready.c_str()));
    UniqueHandle doneEvent(CreateEventW(nullptr, TRUE, FALSE, done.c_str()));
    // With the program's own name this makes the five arguments main asks for in importer mode.
    // The path is quoted because the temporary folder may contain spaces.
    std::wstring command = L"\"" + exe + L"\" importer \"" + path + L"\" " + ready + L" " + done;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return std::printf("cannot start the importer\n"), 1;
    UniqueHandle process(pi.hProcess);
    CloseHandle(pi.hThread);
    // The ready event comes first, so WAIT_OBJECT_0 means the batch has begun. An importer that
    // ends early gives the next value, and that counts as a failure just like the time limit.
    const HANDLE waits[] = {readyEvent.get(), process.get()};
    if (WaitForMultipleObjects(2, waits, FALSE, 30000) != WAIT_OBJECT_0)
        return std::printf("the importer did not start its batch\n"), 1;
    std::printf("another process imports 2500 records in one batch; this process reads meanwhile\n");

    // The reader's cached book went stale with the importer's first change.
    double t = Now();
    record.Reset();
    api.get(&reader, &record.pbe, L"", L"", 1, &result);
    if (result == kpbdb::kResultNotFound) result = kpbdb::kResultOk;  // the book is read, and empty
    std::printf("%-44s result %d after %8.3f ms\n", "get, the cached book stale", result, Now() - t);
    int32_t openResult = -1;
    Measure("open (and close) by a new reader", 3, [&] {
        WideBookHandle fresh{};
        api.open(&fresh, path.c_str(), 1, &openResult);
        if (openResult == 0) CloseHandle(fresh.fileHandle);
    });
    std::printf("  last open's result %d\n", openResult);

    // Only now may the importer write its batch; set earlier, the timings above would no longer
    // fall inside the batch.
    SetEvent(doneEvent.get());
    DWORD code = 1;
    // If the importer is still running after the wait, its exit code reads as STILL_ACTIVE, which
    // is not 0, so the run still counts as failed.
    WaitForSingleObject(process.get(), 60000);
    GetExitCodeProcess(process.get(), &code);
    int count = 0;
    uint16_t cursor = kpbdb::kCursorStart;
    int32_t finished = 0;
    do {
        record.Reset();
        // The cursor carries the position from call to call, and the finished flag ends the loop.
        // Only calls that deliver a record are counted, so the last call may come back empty.
        if (api.find2(&reader, &record.pbe, nullptr, &cursor, &finished)) ++count;
    } while (!finished);
    std::printf("  importer's exit %lu; the book lists %d records after the import (2500 expected)\n", code, count);
    CloseHandle(reader.fileHandle);
    DeleteFileW(path.c_str());
    return code == 0 && count == 2500 ? 0 : 1;
}

}  // namespace

int main() {
    wchar_t exe[MAX_PATH];
    std::wstring dir(exe, GetModuleFileNameW(nullptr, exe, MAX_PATH));
    // Keeps the trailing backslash, so file names can be appended directly.
    dir.resize(dir.find_last_of(L'\\') + 1);
    HMODULE module = LoadLibraryW((dir + L"..\\out\\kpbdb.dll").c_str());
    if (!module) return std::printf("kpbdb.dll not found beside ..\\out\n"), 1;
    Api api;
    void** slots = reinterpret_cast<void**>(&api);
    for (int i = 0; i < kEngineSlotCount; ++i)
        if (!(slots[i] = reinterpret_cast<void*>(GetProcAddress(module, kWideEntryPointNames[i])))) return 1;
    BatchApi batches;
    batches.begin = reinterpret_cast<WPbBeginBatchFn>(
        reinterpret_cast<void*>(GetProcAddress(module, kWideBatchEntryPointNames[kSlotBeginBatch])));
    batches.end = reinterpret_cast<WPbEndBatchFn>(
        reinterpret_cast<void*>(GetProcAddress(module, kWideBatchEntryPointNames[kSlotEndBatch])));
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring mode = argv && argc > 1 ? argv[1] : L"";
    // The arguments are copied because LocalFree releases the whole array, strings included.
    const std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);
    if ((mode == L"importer" || mode == L"reader-during-import") && (!batches.begin || !batches.end)) return 1;
    if (mode == L"importer" && argc == 5) return Import(api, batches, args[2], args[3], args[4]);
    // The importer is started under this fixed file name, so the mode depends on the program
    // keeping it.
    if (mode == L"reader-during-import") return ReaderDuringImport(api, dir + L"kpbdb_bench.exe");

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path = std::wstring(temp) + L"kpbdb_bench.kpb2";
    if (!MakeFullBook(path)) return std::printf("cannot write %ls\n", path.c_str()), 1;
    std::printf("book: %ls, 2500 entries\n", path.c_str());

    WideBookHandle book{};
    int32_t result = -1;
    Measure("open (and close)", 20, [&] {
        api.open(&book, path.c_str(), 0, &result);
        CloseHandle(book.fileHandle);
    });
    // This open stays in use for the timings below, up to the final CloseHandle.
    api.open(&book, path.c_str(), 0, &result);
    if (result != 0) return std::printf("open: %d\n", result), 1;

    Record record;
    // Each pass starts a new cursor and walks to the end. Clearing the record before every call is
    // part of the measured time.
    auto enumerate = [&](SearchCriteria criteria) {
        uint16_t cursor = kpbdb::kCursorStart;
        int32_t done = 0;
        int count = 0;
        do {
            record.Reset();
            if (api.find2(&book, &record.pbe, criteria, &cursor, &done)) ++count;
        } while (!done);
        return count;
    };
    SearchTokenBlock none{};
    // The empty block closes a token list: here it stands alone, so nothing narrows the listing,
    // while the search below puts two tokens before it.
    SearchTokenBlock* all[] = {&none};
    wchar_t token1[32] = L"mül*", token2[32] = L"12*";
    SearchTokenBlock b1{token1, 1, 1, {}}, b2{token2, 1, 1, {}};
    SearchTokenBlock* two[] = {&b1, &b2, &none};
    int listed = 0, found = 0;
    Measure("enumerate all 2500", 50, [&] { listed = enumerate(all); });
    Measure("enumerate with two tokens \"mül*\" \"12*\"", 50, [&] { found = enumerate(two); });
    std::printf("  listed %d, search found %d\n", listed, found);

    // What a change by another process costs the next enumeration here: a full re-read.
    WideBookHandle other{};
    api.open(&other, path.c_str(), 0, &result);
    Record change;
    double reread = 0;
    for (int i = 0; i < 10; ++i) {
        change.Fill(L"Changed " + std::to_wstring(i), L"+49 1");
        api.modify(&other, 1, &change.pbe, &result);
        // The clock starts after the modify, so the figure holds only the enumeration that has to
        // notice the change.
        double t = Now();
        enumerate(all);
        reread += Now() - t;
    }
    std::printf("%-44s %8.3f ms average (10 runs)\n", "enumerate all after another open changed it",
                reread / 10);
    CloseHandle(other.fileHandle);

    int id = 2;
    Measure("get by id", 200, [&] {
        record.Reset();
        api.get(&book, &record.pbe, L"", L"", uint16_t(id++), &result);
    });

    // The book is full: each add follows a remove, timed on its own.
    int n = 0;
    // The 30 removes take ids 1000 to 1029 and make just enough room for the 30 adds, so the add
    // count must not exceed the remove count.
    uint16_t freed = 1000;
    int removed = 0;
    Measure("remove", 30, [&] {
        api.remove(&book, freed++, &result);
        removed += result == 0;
    });
    std::printf("  removed %d\n", removed);
    std::vector<uint16_t> added;
    Measure("add", 30, [&] {
        record.Fill(L"Added " + std::to_wstring(n++), L"+49 40 123");
        api.add(&book, &record.pbe, &result);
        added.push_back(uint16_t(record.pbe.id));
    });
    Measure("modify", 30, [&] {
        record.Fill(L"Modified " + std::to_wstring(n++), L"+49 40 456");
        // Fill has already raised n, which stands at 30 after the adds: the first modify uses
        // added[31 % 30], the second id, and 30 runs reach each added entry once.
        api.modify(&book, added[n % added.size()], &record.pbe, &result);
    });
    std::printf("  last result %d\n", result);
    // Long enough that the journal fills and whole images are written between the records: the
    // mean is what an edit costs over time.
    LARGE_INTEGER size{};
    GetFileSizeEx(book.fileHandle, &size);
    const long long sizeBefore = size.QuadPart;
    // Goes round the same 30 entries, 200 edits each, with a new name every time because n keeps
    // counting.
    Measure("modify, 6000 in a row", 6000, [&] {
        record.Fill(L"Edited " + std::to_wstring(n++), L"+49 40 789");
        api.modify(&book, added[n % added.size()], &record.pbe, &result);
    });
    GetFileSizeEx(book.fileHandle, &size);
    std::printf("  last result %d, file %lld bytes before, %lld after\n", result, sizeBefore,
                static_cast<long long>(size.QuadPart));
    // The handle is closed first so that the temporary book can really be deleted.
    CloseHandle(book.fileHandle);
    DeleteFileW(path.c_str());
    return 0;
}
