// Times kpbook.exe from its start to the moment its main dialog is shown, with the book already
// loaded into the list (the book is opened while the dialog initialises, before it is shown).
// The book is a full current book made as kpbtool makes them: 2400 entries and 100 groups of ten.
//   build/wine-run.sh build/bench/kpbook_startup_bench.exe [runs]
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

using bench::Now;

constexpr int kEntries = 2400;
constexpr int kGroups = 100;
constexpr int kListId = 1045;

DWORD Run(const std::wstring& commandLine, PROCESS_INFORMATION* keep = nullptr) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::wstring line = commandLine;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return DWORD(-1);
    if (keep) {
        *keep = process;
        return 0;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

struct Search {
    DWORD process;
    HWND found;
};

BOOL CALLBACK FindShownDialog(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    if (process != search->process || !IsWindowVisible(window) || !GetClassNameW(window, className, 16) ||
        wcscmp(className, L"#32770") != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int runs = argc > 1 ? _wtoi(argv[1]) : 10;
    const std::wstring program = bench::ProgramDirectory() + L"..\\out\\kpbook.exe";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring book = std::wstring(temp) + L"kpbook_startup_bench.kpb2";
    DeleteFileW(book.c_str());
    if (!bench::MakeBook(book, bench::FullBookListing(kEntries, kGroups))) return 1;
    std::printf("book: %ls, %d entries and %d groups\n", book.c_str(), kEntries, kGroups);

    std::vector<double> times;
    for (int run = 0; run <= runs; ++run) {
        PROCESS_INFORMATION process = {};
        const double start = Now();
        if (Run(L"\"" + program + L"\" -f \"" + book + L"\"", &process) != 0)
            return std::printf("cannot start %ls\n", program.c_str()), 1;
        Search search = {process.dwProcessId, nullptr};
        while (!search.found && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
            EnumWindows(FindShownDialog, reinterpret_cast<LPARAM>(&search));
            if (!search.found) Sleep(1);
        }
        const double shown = Now() - start;
        if (!search.found) return std::printf("kpbook.exe ended without showing its dialog\n"), 1;
        const LRESULT rows = SendMessageW(GetDlgItem(search.found, kListId), LVM_GETITEMCOUNT, 0, 0);
        PostMessageW(search.found, WM_CLOSE, 0, 0);
        WaitForSingleObject(process.hProcess, 30000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        // The first start warms the caches (program files, fonts) and is not counted.
        std::printf("  run %2d: %8.1f ms to the shown dialog, %ld rows%s\n", run, shown, long(rows),
                    run == 0 ? " (warm-up, not counted)" : "");
        if (run > 0) times.push_back(shown);
    }
    double total = 0, best = 1e12, worst = 0;
    for (double t : times) {
        total += t;
        best = t < best ? t : best;
        worst = t > worst ? t : worst;
    }
    std::printf("start-up to the shown main dialog: %.1f ms mean, %.1f fastest, %.1f slowest (%zu runs)\n",
                total / double(times.size()), best, worst, times.size());
    DeleteFileW(book.c_str());
    return 0;
}
