#include "SpoolTestHelpers.h"

#include <cwchar>
#include <thread>

#include "JobFailureLog.h"
#include "TextResourceLoader.h"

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
    // A mutex belongs to a thread and can be taken again by its owner, so a probe on the caller's
    // thread would succeed even while the caller holds it. The join makes the result ready to
    // read.
    std::thread probe([&] {
        DWORD wait = WaitForSingleObject(mutex, 0);
        // An abandoned mutex is also acquired by the wait, so it counts as free and must be
        // released.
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
    // The data file is written first, so the ticket never appears before the data it goes with; if
    // that write fails, no ticket is written.
    return WriteWholeFile(dir + L"\\" + baseName + L".PRN", "quick") &&
           WriteTicket(dir + L"\\" + baseName + L".TKT", spec);
}

bool AnyTicketLeft(const std::wstring& dir) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dir + L"\\*.TKT").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

bool LoadEnglishTexts() {
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module);
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\..\\out\\Korvia\\Language Data\\V5.0\\en-US\\ktext.dll";
    wchar_t full[MAX_PATH];
    GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return TextResourceLoader::Initialize(CKString(full), false);
}

bool MakeOlder(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value{{now.dwLowDateTime, now.dwHighDateTime}};
    // File times count units of 100 ns, 10,000,000 to the second, so this goes back one hour. The
    // subtraction needs the joined 64-bit value to borrow across the halves.
    value.QuadPart -= 3600ULL * 10'000'000ULL;
    FILETIME earlier{value.LowPart, value.HighPart};
    bool ok = SetFileTime(file, &earlier, &earlier, &earlier) != FALSE;
    CloseHandle(file);
    return ok;
}

bool WaitUntilServing(const std::wstring& dir, DWORD timeoutMs) {
    ULONGLONG start = GetTickCount64();
    // Each round drops a job under a new name and takes the vanishing of its ticket as the sign of
    // service. The time limit is checked only between rounds, so the last one may run past it.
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
    // Static controls without text are skipped; of several with text, the last one enumerated
    // wins.
    if (text[0] != L'\0') *reinterpret_cast<std::wstring*>(param) = text;
    return TRUE;
}

}  // namespace

FoundMessageBox FindMessageBox(const wchar_t* caption, DWORD timeoutMs) {
    FoundMessageBox found;
    // #32770 is the system's window class for dialogs, message boxes included.
    WaitUntil([&] { return (found.window = FindWindowW(L"#32770", caption)) != nullptr; }, timeoutMs);
    if (found.window) {
        Sleep(100);  // let the box fill its controls
        EnumChildWindows(found.window, CollectStaticText, reinterpret_cast<LPARAM>(&found.text));
        found.exStyle = GetWindowLongPtrW(found.window, GWL_EXSTYLE);
    }
    return found;
}

// Posted, not sent, so the caller does not wait for the box to handle it.
void AnswerMessageBox(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

std::vector<std::string> FailureLogLines(const std::string& tag) {
    FixedPath folder;
    JobFailureLog::DefaultFolder(folder);
    std::wstring base(folder);
    std::string text = ReadWholeFile(base + L"\\kspool.1.log") + ReadWholeFile(base + L"\\kspool.log");
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        // A last line without a line break runs to the end of the text; end + 2 then lies past it
        // and ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (line.find(tag) != std::string::npos) lines.push_back(line);
        at = end + 2;
    }
    return lines;
}
