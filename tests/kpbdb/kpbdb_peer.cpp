// A second process on the same book, driven by the durability tests.
//   kpbdb_peer add <book> <prefix> <count>   adds entries, one "ok <n>" line after each returned add
//   kpbdb_peer watch <book> <name> <event>   opens the book, prints "ready", waits for the event,
//                                            exits 0 when the book then lists <name>, else 3
#include <windows.h>

#include <string>

#include "KpbdbTestSupport.h"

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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (!Wide()) return 5;
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"add" && argc == 5) return Add(argv[2], argv[3], _wtoi(argv[4]));
    if (mode == L"watch" && argc == 5) return Watch(argv[2], argv[3], argv[4]);
    return 1;
}
