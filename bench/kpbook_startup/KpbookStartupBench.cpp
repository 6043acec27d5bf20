// Times kpbook.exe from its start to the moment its main dialog is shown, with the book already
// loaded into the list (the book is opened while the dialog initialises, before it is shown).
// The book is a full current book made by kpbtool: 2400 entries and 100 groups of ten.
//   build/wine-run.sh build/bench/kpbook_startup_bench.exe [runs]
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 2400;
constexpr int kGroups = 100;
constexpr int kListId = 1045;

double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

std::string Utf8(const std::wstring& text) {
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring EntryName(int i) {
    static const wchar_t* first[] = {L"Anna",  L"Bernd", L"Clara", L"Dieter", L"Eva",   L"Frank",
                                     L"Greta", L"Hans",  L"Ines",  L"Jürgen", L"Karin", L"Lars",
                                     L"Mia",   L"Nils",  L"Olga",  L"Paul"};
    static const wchar_t* last[] = {L"Müller", L"Schmidt", L"Schneider", L"Fischer",  L"Weber", L"Meyer",
                                    L"Wagner", L"Becker",  L"Schulz",    L"Hoffmann", L"Koch",  L"Richter"};
    return std::wstring(first[i % 16]) + L" " + last[(i / 16) % 12] + L" " + std::to_wstring(i);
}

std::wstring EntryFax(int i) { return L"+49 30 " + std::to_wstring(1000000 + i * 37); }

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

bool MakeBook(const std::wstring& tools, const std::wstring& book) {
    std::string listing;
    for (int i = 0; i < kEntries; ++i)
        listing += "E\t" + Utf8(EntryName(i)) + "\t" + Utf8(EntryFax(i)) + "\tFirma " +
                   std::to_string(i % 40) + " GmbH\t\t7\t+49 30 " + std::to_string(2000000 + i) + "\tperson" +
                   std::to_string(i) + "@example.com\n";
    for (int g = 0; g < kGroups; ++g) {
        listing += "G\tGroup " + std::to_string(g);
        for (int m = 0; m < 10; ++m) {
            const int i = (g * 24 + m) % kEntries;
            listing.append("\t").append(Utf8(EntryName(i))).append("\t").append(Utf8(EntryFax(i)));
        }
        listing += "\n";
    }
    const std::wstring listingPath = book + L".txt";
    HANDLE file = CreateFileW(listingPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, listing.data(), DWORD(listing.size()), &written, nullptr);
    CloseHandle(file);
    DeleteFileW(book.c_str());
    const DWORD code =
        Run(L"\"" + tools + L"kpbtool.exe\" create kpb2 \"" + book + L"\" \"" + listingPath + L"\"");
    DeleteFileW(listingPath.c_str());
    return code == 0;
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
    wchar_t exe[MAX_PATH];
    std::wstring directory(exe, GetModuleFileNameW(nullptr, exe, MAX_PATH));
    directory.resize(directory.find_last_of(L'\\') + 1);
    const std::wstring program = directory + L"..\\out\\kpbook.exe";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring book = std::wstring(temp) + L"kpbook_startup_bench.kpb2";
    if (!MakeBook(directory + L"..\\tools\\", book))
        return std::printf("kpbtool could not make the book\n"), 1;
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
