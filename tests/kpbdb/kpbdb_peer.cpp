// A second process on the same book, driven by the durability tests.
//   kpbdb_peer add <book> <prefix> <count>   adds entries, one "ok <n>" line after each returned add
//   kpbdb_peer watch <book> <name> <event>   opens the book, prints "ready", waits for the event,
//                                            exits 0 when the book then lists <name>, else 3
//   kpbdb_peer create <book> <wide|narrow> <count|kill|fail> <n>
//                                            creates a book at <book> and prints "result <r>". The
//                                            engine's file-system calls that change files are counted
//                                            ("call <i> <name>" each); with kill the process ends
//                                            (exit 9) at the start of call <n>, with fail call <n>
//                                            fails as on a full disk.
//   kpbdb_peer read <book> <wide|narrow>     opens the book read-only, reads it through and prints
//                                            "result <r> after <ms> ms"; exits with r
//   kpbdb_peer hold <book> <event>           adds "Before" by itself, then in one batch "Held 0" to
//                                            "Held 9", prints "ready" and keeps the batch until the
//                                            named event is set; prints "result <r>" of its end
//   kpbdb_peer batch <book> <count|kill|fail> <n>
//                                            opens the current book at <book> (made with Ann, Bob and
//                                            the group Team), makes many changes in one batch and
//                                            prints "result <r>" of its end; the end's file-system
//                                            calls are counted, killed or failed as for create.
#include <windows.h>

#include <cstring>
#include <string>

#include "KpbdbTestSupport.h"
#include "kutil/UniqueHandle.h"

using namespace kpbdbtest;

namespace {

void Say(const std::string& line) {
    DWORD n = 0;
    std::string text = line + "\n";
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &n, nullptr);
}

int Add(const std::wstring& path, const std::wstring& prefix, int count) {
    TestBook<WideSet> book;
    if (int r = book.Open(path); r != 0) return Say("open " + std::to_string(r)), 2;
    for (int i = 0; i < count; ++i) {
        int r = book.Add(kpbdb::kKindEntry, prefix + std::to_wstring(i), std::to_wstring(1000 + i));
        if (r != 0) return Say("add " + std::to_string(r)), 2;
        Say("ok " + std::to_string(i));
    }
    return 0;
}

int Watch(const std::wstring& path, const std::wstring& name, const std::wstring& eventName) {
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, eventName.c_str());
    if (!event) return 2;
    TestBook<WideSet> book;
    if (book.Open(path) != 0) return 2;
    book.Enumerate();
    Say("ready");
    DWORD wait = WaitForSingleObject(event, 30000);
    CloseHandle(event);
    if (wait != WAIT_OBJECT_0) return 4;
    for (const auto& item : book.Enumerate())
        if (item.name == name) return 0;
    return 3;
}

// The engine's calls into the system that change files, caught in its import table.
namespace stop {

enum class Mode { Count, Kill, Fail };
Mode mode = Mode::Count;
int stopAt = 0;
int calls = 0;

decltype(&CreateFileW) createFile;
decltype(&WriteFile) writeFile;
decltype(&SetEndOfFile) setEndOfFile;
decltype(&FlushFileBuffers) flushFileBuffers;
decltype(&SetFileInformationByHandle) setFileInformation;
decltype(&MoveFileExW) moveFileEx;

// True when this call is to fail.
bool Here(const char* name) {
    ++calls;
    Say("call " + std::to_string(calls) + " " + name);
    if (calls != stopAt) return false;
    if (mode == Mode::Kill) TerminateProcess(GetCurrentProcess(), 9);
    if (mode != Mode::Fail) return false;
    SetLastError(ERROR_DISK_FULL);
    return true;
}

HANDLE WINAPI CreateFileHook(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE templateFile) {
    if (Here("CreateFileW")) return INVALID_HANDLE_VALUE;
    return createFile(path, access, share, security, disposition, flags, templateFile);
}
BOOL WINAPI WriteFileHook(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (Here("WriteFile")) return FALSE;
    return writeFile(file, data, size, written, overlapped);
}
BOOL WINAPI SetEndOfFileHook(HANDLE file) {
    if (Here("SetEndOfFile")) return FALSE;
    return setEndOfFile(file);
}
BOOL WINAPI FlushFileBuffersHook(HANDLE file) {
    if (Here("FlushFileBuffers")) return FALSE;
    return flushFileBuffers(file);
}
BOOL WINAPI SetFileInformationHook(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID data, DWORD size) {
    if (Here("SetFileInformationByHandle")) return FALSE;
    return setFileInformation(file, kind, data, size);
}
BOOL WINAPI MoveFileExHook(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (Here("MoveFileExW")) return FALSE;
    return moveFileEx(from, to, flags);
}

// Points the module's import of a kernel32 function at a replacement; the original goes to
// original.
template <class F>
bool Patch(HMODULE module, const char* function, F replacement, F& original) {
    BYTE* base = reinterpret_cast<BYTE*>(module);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name;
         ++dll) {
        if (_stricmp(reinterpret_cast<char*>(base + dll->Name), "kernel32.dll") != 0) continue;
        auto names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection))
                return false;
            original = reinterpret_cast<F>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
}

bool Install() {
    HMODULE engine = GetModuleHandleW(L"kpbdb.dll");
    return engine && Patch(engine, "CreateFileW", &CreateFileHook, createFile) &&
           Patch(engine, "WriteFile", &WriteFileHook, writeFile) &&
           Patch(engine, "SetEndOfFile", &SetEndOfFileHook, setEndOfFile) &&
           Patch(engine, "FlushFileBuffers", &FlushFileBuffersHook, flushFileBuffers) &&
           Patch(engine, "SetFileInformationByHandle", &SetFileInformationHook, setFileInformation) &&
           Patch(engine, "MoveFileExW", &MoveFileExHook, moveFileEx);
}

}  // namespace stop

template <class Set>
int CreateStopped(const std::wstring& path, const std::wstring& mode, int stopAt) {
    if (!Set::Get()) return 5;
    stop::mode = mode == L"kill" ? stop::Mode::Kill : mode == L"fail" ? stop::Mode::Fail : stop::Mode::Count;
    stop::stopAt = stopAt;
    if (!stop::Install()) return Say("cannot catch the engine's calls"), 6;
    TestBook<Set> book;
    const int result = book.Create(path);
    stop::stopAt = 0;
    Say("result " + std::to_string(result));
    return 0;
}

// The batch the crash test cuts: 40 new entries, a new group holding some of them, Ann renamed,
// Bob out of Team and then removed.
int BatchStopped(const std::wstring& path, const std::wstring& mode, int stopAt) {
    TestBook<WideSet> book;
    if (int r = book.Open(path); r != 0) return Say("open " + std::to_string(r)), 2;
    Item ann, bob, team;
    if (book.Get(kpbdb::kNoId, &ann, L"Ann", L"1") != 0 || book.Get(kpbdb::kNoId, &bob, L"Bob", L"2") != 0 ||
        book.Get(kpbdb::kNoId, &team, L"Team", L"") != 0)
        return Say("not the book"), 2;
    if (int r = book.BeginBatch(); r != 0) return Say("begin " + std::to_string(r)), 2;
    const uint16_t crew = book.AddGroup(L"Crew");
    for (int i = 0; i < 40; ++i) {
        const uint16_t id = book.AddEntry(L"Batch " + std::to_wstring(i), std::to_wstring(5000 + i));
        if (id == kpbdb::kNoId || (i % 3 == 0 && book.AddToGroup(crew, id) != 0)) return Say("add"), 2;
    }
    if (book.Modify(uint16_t(ann.id), kpbdb::kKindEntry, L"Anna", L"1") != 0 ||
        book.RemoveFromGroup(uint16_t(team.id), uint16_t(bob.id)) != 0 || book.Remove(uint16_t(bob.id)) != 0)
        return Say("change"), 2;
    stop::mode = mode == L"kill" ? stop::Mode::Kill : mode == L"fail" ? stop::Mode::Fail : stop::Mode::Count;
    stop::stopAt = stopAt;
    if (!stop::Install()) return Say("cannot catch the engine's calls"), 6;
    const int result = book.EndBatch(true);
    stop::stopAt = 0;
    Say("result " + std::to_string(result));
    return 0;
}

int HoldBatch(const std::wstring& path, const std::wstring& event) {
    UniqueHandle end(OpenEventW(SYNCHRONIZE, FALSE, event.c_str()));
    if (!end) return Say("no event"), 2;
    TestBook<WideSet> book;
    if (int r = book.Open(path); r != 0) return Say("open " + std::to_string(r)), 2;
    if (book.AddEntry(L"Before", L"10") == kpbdb::kNoId) return Say("add"), 2;
    if (int r = book.BeginBatch(); r != 0) return Say("begin " + std::to_string(r)), 2;
    for (int i = 0; i < 10; ++i)
        if (book.AddEntry(L"Held " + std::to_wstring(i), std::to_wstring(20 + i)) == kpbdb::kNoId)
            return Say("add"), 2;
    Say("ready");
    if (WaitForSingleObject(end.get(), 60000) != WAIT_OBJECT_0) return Say("never told to end"), 2;
    Say("result " + std::to_string(book.EndBatch(true)));
    return 0;
}

// Opens the book read-only and reads it through, as a program that only looks at it would.
template <class Set>
int Read(const std::wstring& path) {
    const ULONGLONG start = GetTickCount64();
    TestBook<Set> book;
    int result = book.Open(path, true);
    if (result == 0) book.Enumerate();
    if (result == 0) result = book.Get(1);
    if (result == kpbdb::kResultNotFound) result = 0;
    Say("result " + std::to_string(result) + " after " + std::to_string(GetTickCount64() - start) + " ms");
    return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (!Wide()) return 5;
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"add" && argc == 5) return Add(argv[2], argv[3], _wtoi(argv[4]));
    if (mode == L"watch" && argc == 5) return Watch(argv[2], argv[3], argv[4]);
    if (mode == L"create" && argc == 6) {
        const std::wstring set = argv[3];
        if (set == L"narrow") return CreateStopped<NarrowSet>(argv[2], argv[4], _wtoi(argv[5]));
        return CreateStopped<WideSet>(argv[2], argv[4], _wtoi(argv[5]));
    }
    if (mode == L"batch" && argc == 5) return BatchStopped(argv[2], argv[3], _wtoi(argv[4]));
    if (mode == L"hold" && argc == 4) return HoldBatch(argv[2], argv[3]);
    if (mode == L"read" && argc == 4) {
        if (std::wstring(argv[3]) == L"narrow") return Read<NarrowSet>(argv[2]);
        return Read<WideSet>(argv[2]);
    }
    return 1;
}
