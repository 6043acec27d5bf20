// Each library's working calls from threads that start and end, a few at a time, as a
// multithreaded host would, and the engine unloaded and loaded again in between. The suite runs
// every test program with Wine's heap checks on and fails it on any report: whatever a thread's
// end or the library's unload frees wrongly shows there.
#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CIPAddress.h"
#include "CKString.h"
#include "ExecutionContextStack.h"
#include "FixedBlockSizeMemoryPool.h"
#include "KpbdbTestSupport.h"
#include "KorviaException.h"
#include "NetworkInterfaces.h"
#include "TextResourceLoader.h"
#include "UtcTime.h"
#include "UtilitiesDllPerThreadStorage.h"

namespace {

using kpbdbtest::TempDir;

constexpr int kThreads = 12;

// Four at a time; the run with the whole heap checked sets KORVIA_THREADS_AT_ONCE=1, since
// Wine 8's check of the whole heap reports blocks that other threads are allocating at that
// moment (a program of nothing but std::vector and std::make_shared on twelve threads shows it).
int ThreadsAtOnce() {
    wchar_t value[8] = {};
    const DWORD n = GetEnvironmentVariableW(L"KORVIA_THREADS_AT_ONCE", value, 8);
    const int atOnce = n > 0 && n < 8 ? _wtoi(value) : 4;
    return atOnce >= 1 && atOnce <= kThreads ? atOnce : 4;
}

LONG g_failures = 0;

// Threads cannot use gtest's assertions: the first failure is printed and counted.
void Fail(const char* what, int thread, int value) {
    if (InterlockedIncrement(&g_failures) == 1) std::printf("thread %d: %s (%d)\n", thread, what, value);
}

// Runs body on kThreads new threads, a few at a time; each wave's threads end before the next.
void Churn(const std::function<void(int)>& body) {
    const int atOnce = ThreadsAtOnce();
    for (int first = 0; first < kThreads; first += atOnce) {
        const int count = std::min(atOnce, kThreads - first);
        std::vector<HANDLE> threads;
        std::vector<std::pair<const std::function<void(int)>*, int>> args(count);
        for (int i = 0; i < count; ++i) {
            args[i] = {&body, first + i};
            HANDLE t = CreateThread(
                nullptr, 0,
                [](void* p) -> DWORD {
                    auto* a = static_cast<std::pair<const std::function<void(int)>*, int>*>(p);
                    (*a->first)(a->second);
                    return 0;
                },
                &args[i], 0, nullptr);
            if (t) threads.push_back(t);
            else Fail("CreateThread", i, int(GetLastError()));
        }
        WaitForMultipleObjects(DWORD(threads.size()), threads.data(), TRUE, INFINITE);
        for (HANDLE t : threads) CloseHandle(t);
    }
}

// The engine, loaded by path and unloaded again, as the phone book does with each model.
struct LoadedEngine {
    HMODULE module = nullptr;
    kpbdbtest::WideApi wide{};
    kpbdbtest::NarrowApi narrow{};
    kpbdbtest::WideBatchApi wideBatch{};
    kpbdbtest::NarrowBatchApi narrowBatch{};
};

template <class Table>
bool Resolve(HMODULE module, const char* const* names, int count, Table& table) {
    std::vector<void*> slots(count);
    for (int i = 0; i < count; ++i)
        if (!(slots[i] = reinterpret_cast<void*>(GetProcAddress(module, names[i])))) return false;
    std::memcpy(&table, slots.data(), sizeof table);
    return true;
}

bool Load(LoadedEngine& e) {
    e.module = LoadLibraryW(kpbdbtest::EnginePath().c_str());
    return e.module && Resolve(e.module, kWideEntryPointNames, kEngineSlotCount, e.wide) &&
           Resolve(e.module, kNarrowEntryPointNames, kEngineSlotCount, e.narrow) &&
           Resolve(e.module, kWideBatchEntryPointNames, kEngineBatchSlotCount, e.wideBatch) &&
           Resolve(e.module, kNarrowBatchEntryPointNames, kEngineBatchSlotCount, e.narrowBatch);
}

// Counts the entries of an open book by enumerating it.
template <class Set, class Api>
int CountEntries(const Api& api, typename Set::Handle& book) {
    kpbdbtest::TestRecord<Set> record(book.extraFieldCount, 1000);
    uint16_t cursor = 0xFFFF;
    int32_t done = 0, count = 0;
    while (!done && count < 10000) {
        if (!api.find(&book, &record.pbe, &cursor, &done)) break;
        if (record.pbe.kind == kpbdb::kKindEntry) ++count;
        api.freePbe(&book, &record.pbe);
    }
    return count;
}

// One thread's work on one book of its own and on the book every thread shares: adds, a change,
// a read, an enumeration, a batch kept and a batch dropped, then the book read back read-only.
template <class Set, class Api, class BatchApi>
void EngineWork(const Api& api, const BatchApi& batches, const typename Set::String& own,
                const typename Set::String& shared, int thread) {
    using Handle = typename Set::Handle;
    int32_t r = 0;
    Handle book{};
    if (api.create(&book, own.c_str(), &r) != kpbdb::kResultOk) return Fail("create", thread, r);
    kpbdbtest::TestRecord<Set> record(book.extraFieldCount, 16);
    for (int i = 0; i < 12; ++i) {
        record.Fill(kpbdb::kKindEntry, L"Entry " + std::to_wstring(i), L"+1 555 01" + std::to_wstring(10 + i),
                    {L"Org", L"555", L"a@b.example"});
        if (api.add(&book, &record.pbe, &r) != kpbdb::kResultOk) return Fail("add", thread, r);
    }
    const uint16_t id = uint16_t(record.pbe.id);
    record.Fill(kpbdb::kKindEntry, L"Changed", L"+1 555 0199");
    if (api.modify(&book, id, &record.pbe, &r) != kpbdb::kResultOk) return Fail("modify", thread, r);
    record.Reset();
    if (api.get(&book, &record.pbe, nullptr, nullptr, id, &r) != kpbdb::kResultOk) return Fail("get", thread, r);
    for (int commit = 1; commit >= 0; --commit) {
        if (batches.begin(&book, &r) != kpbdb::kResultOk) return Fail("begin batch", thread, r);
        for (int i = 0; i < 5; ++i) {
            record.Fill(kpbdb::kKindEntry, L"Batch " + std::to_wstring(commit * 10 + i), L"+1 555 0200");
            if (api.add(&book, &record.pbe, &r) != kpbdb::kResultOk) return Fail("add in batch", thread, r);
        }
        if (batches.end(&book, commit, &r) != kpbdb::kResultOk) return Fail("end batch", thread, r);
    }
    if (int n = CountEntries<Set>(api, book); n != 17) Fail("entries after the batches", thread, n);
    Set::CloseFile(book);

    Handle again{};
    if (api.open(&again, own.c_str(), 1, &r) != kpbdb::kResultOk) return Fail("open read-only", thread, r);
    if (int n = CountEntries<Set>(api, again); n != 17) Fail("entries read back", thread, n);
    Set::CloseFile(again);

    Handle common{};
    if (api.open(&common, shared.c_str(), 0, &r) != kpbdb::kResultOk) return Fail("open shared", thread, r);
    kpbdbtest::TestRecord<Set> mine(common.extraFieldCount, 16);
    mine.Fill(kpbdb::kKindEntry, L"Thread " + std::to_wstring(thread), L"+1 555 0300");
    if (api.add(&common, &mine.pbe, &r) != kpbdb::kResultOk) Fail("add to shared", thread, r);
    Set::CloseFile(common);
}

int RunEngine() {
    TempDir dir;
    const std::wstring wideShared = dir.Path(L"shared.kpb2");
    const std::string narrowShared = kpbdbtest::Ansi(dir.Path(L"shared.pb"));
    int expectedShared = 0;
    // Twice: the second load finds nothing the first one left behind at its unload.
    for (int load = 0; load < 2; ++load) {
        LoadedEngine e;
        if (!Load(e)) {
            std::printf("kpbdb.dll does not load\n");
            return 1;
        }
        int32_t r = 0;
        if (load == 0) {
            WideBookHandle w{};
            NarrowBookHandle n{};
            if (e.wide.create(&w, wideShared.c_str(), &r) != kpbdb::kResultOk ||
                e.narrow.create(&n, narrowShared.c_str(), &r) != kpbdb::kResultOk) {
                std::printf("the shared books cannot be made (%d)\n", r);
                return 1;
            }
            kpbdbtest::WideSet::CloseFile(w);
            kpbdbtest::NarrowSet::CloseFile(n);
        }
        Churn([&](int thread) {
            const std::wstring tag = std::to_wstring(load) + L"-" + std::to_wstring(thread);
            // Numbered across both loads: each adds an entry of its own to the shared books.
            const int number = load * 100 + thread;
            EngineWork<kpbdbtest::WideSet>(e.wide, e.wideBatch, dir.Path(L"w" + tag + L".kpb2"), wideShared, number);
            EngineWork<kpbdbtest::NarrowSet>(e.narrow, e.narrowBatch, kpbdbtest::Ansi(dir.Path(L"n" + tag + L".pb")),
                                             narrowShared, number);
        });
        expectedShared += kThreads;
        WideBookHandle w{};
        if (e.wide.open(&w, wideShared.c_str(), 1, &r) != kpbdb::kResultOk) {
            Fail("open the shared book", -1, r);
        } else {
            if (int n = CountEntries<kpbdbtest::WideSet>(e.wide, w); n != expectedShared)
                Fail("entries of the shared book", -1, n);
            kpbdbtest::WideSet::CloseFile(w);
        }
        if (!FreeLibrary(e.module)) Fail("FreeLibrary", -1, int(GetLastError()));
    }
    return g_failures ? 1 : 0;
}

// The utility library's per-thread state: the context stack, the shared-pointer pool (with
// blocks still out when the thread ends), failure texts built from both, and the texts.
int RunKutil() {
    const std::wstring texts = kpbdbtest::ExeDir() + L"fixtures\\en\\texts.dll";
    if (!TextResourceLoader::Initialize(CKString(texts.c_str()), false)) {
        std::printf("the test texts do not load\n");
        return 1;
    }
    const CKString expected = TextResourceLoader::LoadStringW(1);
    // One block of each thread outlives the thread, as a reference made on a worker and dropped
    // by the user-interface thread would.
    SRWLOCK keptLock = SRWLOCK_INIT;
    std::vector<void*> kept;
    Churn([&](int thread) {
        ExecutionContextScope outer(L"churn");
        {
            CKString name;
            name.Format(L"thread %d", thread);
            ExecutionContextScope inner(name);
            ExecutionContextStack& stack = UtilitiesDllPerThreadStorage::GetExecutionContextStack();
            if (stack.GetDepth() != 2) Fail("context depth", thread, stack.GetDepth());
            if (stack.Describe().Find(L"churn > thread") != 0) Fail("context text", thread, 0);
            KorviaException failure(CKString(L"a failure"), __FILE__, __LINE__);
            const CKString shown = KorviaException::DisplayExceptionMessage(
                true, false, &failure, __FILE__, __LINE__, L"churn", stack, nullptr, CKString(), CKString());
            if (shown.Find(L"a failure") < 0 || shown.Find(L"thread") < 0) Fail("failure text", thread, 0);
        }
        FixedBlockSizeMemoryPool& pool = UtilitiesDllPerThreadStorage::GetSharedPointerPool();
        for (int i = 0; i < 300; ++i) {
            void* block = pool.AllocateFromPool();
            if (!block) return Fail("pool block", thread, i);
            if (i % 2) pool.ReturnToPool(block);  // the rest go with the thread's pool
        }
        void* outliving = pool.AllocateFromPool();
        AcquireSRWLockExclusive(&keptLock);
        kept.push_back(outliving);
        ReleaseSRWLockExclusive(&keptLock);
        if (TextResourceLoader::LoadStringW(1).Compare(expected) != 0) Fail("text", thread, 1);
        UtcTime time;
        if (!time.SetWithIso8601String(L"2026-12-18T10:20:30Z", false)) Fail("time", thread, 0);
    });
    FixedBlockSizeMemoryPool& mine = UtilitiesDllPerThreadStorage::GetSharedPointerPool();
    for (void* block : kept) {
        if (!block) continue;
        std::memset(block, 0x5A, mine.GetBlockSize());
        mine.ReturnToPool(block);
    }
    // The heap hands out again what was freed; a write into freed memory shows then.
    std::vector<std::vector<char>> churn;
    for (int i = 0; i < 2000; ++i) churn.emplace_back(size_t(16 + i % 4096), char(i));
    TextResourceLoader::Uninitialize();
    return g_failures ? 1 : 0;
}

// The communications library's calls that start per-thread state: Winsock and COM.
int RunKcomms() {
    Churn([&](int thread) {
        CIPAddress address(CKString(L"127.0.0.1"), false);
        address.SetPortW(9100);
        if (address.GetSizeOfSockAddr() <= 0 || !address.GetSockAddr()) Fail("socket address", thread, 0);
        NetworkInterfaces::CanUserAccessInternet();
    });
    return g_failures ? 1 : 0;
}

}  // namespace

TEST(DllThreads, EngineWritesReadsAndBatchesFromThreadsThatEndAcrossAnUnload) {
    g_failures = 0;
    EXPECT_EQ(RunEngine(), 0);
}

TEST(DllThreads, UtilityLibraryPerThreadStateFromThreadsThatEnd) {
    g_failures = 0;
    EXPECT_EQ(RunKutil(), 0);
}

TEST(DllThreads, CommunicationsLibrarySocketsAndComFromThreadsThatEnd) {
    g_failures = 0;
    EXPECT_EQ(RunKcomms(), 0);
}
