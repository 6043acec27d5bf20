#include "SpoolTestHelpers.h"

#include <cwchar>
#include <thread>

JobTicketPtr TicketRecord(DWORD transportKind, const std::wstring& destination, DWORD endOfJobByte) {
    JobTicketPtr ticket = NewEmptyJobTicket();
    ticket->transportKind = transportKind;
    ticket->endOfJobByte = endOfJobByte;
    wcsncpy(ticket->destination, destination.c_str(), 2371);
    wcsncpy(ticket->printerName, L"Korvia Test Printer", 259);
    return ticket;
}

bool LockIsFree(HANDLE mutex) {
    bool free = false;
    std::thread probe([&] {
        DWORD wait = WaitForSingleObject(mutex, 0);
        free = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
        if (free) ReleaseMutex(mutex);
    });
    probe.join();
    return free;
}

#include "TicketFile.h"

bool WriteQuickJob(const std::wstring& dir, const std::wstring& baseName) {
    TicketSpec spec;
    spec.transportKind = 1;
    return WriteWholeFile(dir + L"\\" + baseName + L".PRN", "quick") &&
           WriteTicket(dir + L"\\" + baseName + L".TKT", spec);
}

bool WaitUntilServing(const std::wstring& dir, DWORD timeoutMs) {
    ULONGLONG start = GetTickCount64();
    for (int probe = 0; MsSince(start) < timeoutMs; ++probe) {
        std::wstring name = L"probe-" + std::to_wstring(probe);
        if (!WriteQuickJob(dir, name)) return false;
        if (WaitUntil([&] { return !PathExists(dir + L"\\" + name + L".TKT"); }, 400)) return true;
    }
    return false;
}

namespace {

BOOL CALLBACK CollectStaticText(HWND child, LPARAM param) {
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    if (_wcsicmp(className, L"Static") != 0) return TRUE;
    wchar_t text[1024] = {};
    GetWindowTextW(child, text, 1024);
    if (text[0] != L'\0') *reinterpret_cast<std::wstring*>(param) = text;
    return TRUE;
}

}  // namespace

FoundMessageBox FindMessageBox(const wchar_t* caption, DWORD timeoutMs) {
    FoundMessageBox found;
    WaitUntil([&] { return (found.window = FindWindowW(L"#32770", caption)) != nullptr; }, timeoutMs);
    if (found.window) {
        Sleep(100);  // let the box fill its controls
        EnumChildWindows(found.window, CollectStaticText, reinterpret_cast<LPARAM>(&found.text));
        found.exStyle = GetWindowLongPtrW(found.window, GWL_EXSTYLE);
    }
    return found;
}

void AnswerMessageBox(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }
