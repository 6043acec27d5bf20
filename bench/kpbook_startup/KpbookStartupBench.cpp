// Times kpbook.exe from its start to the moment its main dialog is shown, with the book already
// loaded into the list (the book is opened while the dialog initialises, before it is shown),
// then a search typed into it and the search cleared; and the same for plainlist.exe, a plain
// Win32 program holding the same rows, so that the two compare on a busy machine too.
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
constexpr int kSearchId = 1027;
constexpr wchar_t kSearchText[] = L"hans";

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

// Lets the program draw what it still has to draw: UpdateWindow sends the paint to the window's
// own thread and returns when it is done, for the dialog and every control in it.
void Settle(HWND dialog) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
    RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

struct Timings {
    std::vector<double> shown, search, cleared;
    long rows = 0, found = 0;
};

double Mean(const std::vector<double>& times) {
    double total = 0;
    for (double t : times) total += t;
    return times.empty() ? 0 : total / double(times.size());
}

// Starts the program once: the time to its shown dialog, then to the list left by a search typed
// into its search edit, then to the full list when the search is cleared. The search edit runs
// the search before it returns from the text it is given, in both programs. Run 0 warms the
// caches and is not counted.
bool Time(const wchar_t* what, const std::wstring& commandLine, int run, Timings& out) {
    {
        PROCESS_INFORMATION process = {};
        const double start = Now();
        if (Run(commandLine, &process) != 0) return std::printf("cannot start %ls\n", what), false;
        Search search = {process.dwProcessId, nullptr};
        while (!search.found && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
            EnumWindows(FindShownDialog, reinterpret_cast<LPARAM>(&search));
            if (!search.found) Sleep(1);
        }
        const double shown = Now() - start;
        if (!search.found) return std::printf("%ls ended without showing its dialog\n", what), false;
        HWND list = GetDlgItem(search.found, kListId);
        HWND edit = GetDlgItem(search.found, kSearchId);
        out.rows = long(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        // The user types once the window is drawn: the program finishes its first paint before
        // the search is timed, and each step is timed to the list drawn anew, so that a program
        // that paints at once and one that paints later do the same work inside the figure.
        Settle(search.found);
        double at = Now();
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kSearchText));
        Settle(search.found);
        const double searched = Now() - at;
        out.found = long(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        at = Now();
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        Settle(search.found);
        const double cleared = Now() - at;
        PostMessageW(search.found, WM_CLOSE, 0, 0);
        WaitForSingleObject(process.hProcess, 30000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        std::printf("  %-10ls run %2d: %8.1f ms to the shown dialog (%ld rows), search %7.1f ms (%ld rows), "
                    "cleared %7.1f ms%s\n",
                    what, run, shown, out.rows, searched, out.found, cleared, run == 0 ? " (warm-up)" : "");
        if (run == 0) return true;
        out.shown.push_back(shown);
        out.search.push_back(searched);
        out.cleared.push_back(cleared);
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int runs = argc > 1 ? _wtoi(argv[1]) : 5;
    const std::wstring program = bench::ProgramDirectory() + L"..\\out\\kpbook.exe";
    const std::wstring plain = bench::ProgramDirectory() + L"plainlist.exe";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring book = std::wstring(temp) + L"kpbook_startup_bench.kpb2";
    DeleteFileW(book.c_str());
    if (!bench::MakeBook(book, bench::FullBookListing(kEntries, kGroups))) return 1;
    std::printf("book: %ls, %d entries and %d groups; search \"%ls\"\n", book.c_str(), kEntries, kGroups,
                kSearchText);

    // Turn about, so that both see the same load.
    Timings kpbook, yardstick;
    for (int run = 0; run <= runs; ++run) {
        if (!Time(L"kpbook", L"\"" + program + L"\" -f \"" + book + L"\"", run, kpbook)) return 1;
        if (!Time(L"plainlist", L"\"" + plain + L"\"", run, yardstick)) return 1;
    }
    const char* names[] = {"start-up to the shown list", "search", "search cleared"};
    const std::vector<double>* mine[] = {&kpbook.shown, &kpbook.search, &kpbook.cleared};
    const std::vector<double>* theirs[] = {&yardstick.shown, &yardstick.search, &yardstick.cleared};
    for (int i = 0; i < 3; ++i)
        std::printf("%-28s kpbook %8.1f ms, plain program %8.1f ms: %.2f times (means of %d runs)\n", names[i],
                    Mean(*mine[i]), Mean(*theirs[i]), Mean(*mine[i]) / Mean(*theirs[i]), runs);
    DeleteFileW(book.c_str());
    return 0;
}
