// Times the phone book model on a full current book (2400 entries and 100 groups, the 2500
// records such a book holds): Reload with an empty search and with two search tokens (engine
// enumeration plus filling and sorting the main list), and DeleteSelected of 500 items.
// Run by hand through the build's Wine runner, which finds kutil.dll:
//   build/wine-run.sh build/bench/kpbook_bench.exe
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "CPhonebook.h"
#include "ListViewUIControl.h"
#include "TextResourceLoader.h"

namespace {

constexpr int kListId = 1045;
constexpr int kEntries = 2400;
constexpr int kGroups = 100;
constexpr int kDeleted = 500;

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

void Report(const char* what, const std::vector<double>& runs) {
    double total = 0, worst = 0, best = 1e9;
    for (double d : runs) {
        total += d;
        worst = d > worst ? d : worst;
        best = d < best ? d : best;
    }
    std::printf("%-52s %8.2f ms average, %8.2f fastest, %8.2f slowest (%zu runs)\n", what,
                total / runs.size(), best, worst, runs.size());
}

std::vector<double> Measure(int runs, const std::function<void()>& body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double t = Now();
        body();
        times.push_back(Now() - t);
    }
    return times;
}

std::string Utf8(const std::wstring& text) { return CKString(text.c_str()).GetAsUtf8(); }

std::wstring EntryName(int i) {
    static const wchar_t* first[] = {L"Anna",  L"Bernd", L"Clara", L"Dieter", L"Eva",   L"Frank",
                                     L"Greta", L"Hans",  L"Ines",  L"Jürgen", L"Karin", L"Lars",
                                     L"Mia",   L"Nils",  L"Olga",  L"Paul"};
    static const wchar_t* last[] = {L"Müller", L"Schmidt", L"Schneider", L"Fischer",  L"Weber", L"Meyer",
                                    L"Wagner", L"Becker",  L"Schulz",    L"Hoffmann", L"Koch",  L"Richter"};
    return std::wstring(first[i % 16]) + L" " + last[(i / 16) % 12] + L" " + std::to_wstring(i);
}

std::wstring EntryFax(int i) { return L"+49 30 " + std::to_wstring(1000000 + i * 37); }

bool MakeBook(const std::wstring& directory, const std::wstring& book) {
    std::string listing;
    for (int i = 0; i < kEntries; ++i) {
        for (const std::string& field :
             {std::string("E"), Utf8(EntryName(i)), Utf8(EntryFax(i)),
              "Firma " + std::to_string(i % 40) + " GmbH", std::string(), std::string("007"),
              "+49 30 " + std::to_string(2000000 + i), "person" + std::to_string(i) + "@example.com"}) {
            listing.append(field);
            listing.push_back('\t');
        }
        listing.back() = '\n';
    }
    for (int g = 0; g < kGroups; ++g) {
        listing.append("G\tGroup ").append(std::to_string(g));
        for (int m = 0; m < 10; ++m) {
            const int i = (g * 24 + m) % kEntries;
            listing.append("\t").append(Utf8(EntryName(i))).append("\t").append(Utf8(EntryFax(i)));
        }
        listing.push_back('\n');
    }
    const std::wstring listingPath = book + L".txt";
    HANDLE file = CreateFileW(listingPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, listing.data(), DWORD(listing.size()), &written, nullptr);
    CloseHandle(file);
    std::wstring command = L"\"" + directory + L"..\\tools\\kpbtool.exe\" create kpb2 \"" + book + L"\" \"" +
                           listingPath + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    DeleteFileW(listingPath.c_str());
    return code == 0;
}

// The dialog that holds the list, as the main dialog holds its own.
HWND MakeHost() {
    std::vector<WORD> t;
    auto word = [&](WORD w) { t.push_back(w); };
    auto dword = [&](DWORD d) { word(LOWORD(d)), word(HIWORD(d)); };
    auto text = [&](const wchar_t* s) {
        do word(WORD(*s));
        while (*s++);
    };
    dword(DS_SETFONT | WS_POPUP | WS_CAPTION | WS_VISIBLE);
    dword(0);
    word(1);
    word(10), word(10), word(238), word(185);
    word(0), word(0);
    text(L"Bench");
    word(8);
    text(L"MS Shell Dlg");
    if (t.size() % 2) word(0);
    dword(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS);
    dword(WS_EX_CLIENTEDGE);
    word(7), word(28), word(224), word(98), word(kListId);
    text(WC_LISTVIEWW);
    text(L"");
    word(0);
    return CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), nullptr,
        [](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR { return message == WM_INITDIALOG; }, 0);
}

// Answers the deletion question with OK and notes when it came and went.
double g_questionShown = 0, g_questionGone = 0;
HWND g_question = nullptr;
LRESULT CALLBACK AnswerQuestion(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (GetDlgItem(window, 0xFFFF) && window != g_question) {
            g_question = window;
            g_questionShown = Now();
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    } else if (code == HCBT_DESTROYWND && reinterpret_cast<HWND>(wParam) == g_question) {
        g_questionGone = Now();
        g_question = nullptr;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

int main() {
    wchar_t exe[MAX_PATH];
    std::wstring directory(exe, GetModuleFileNameW(nullptr, exe, MAX_PATH));
    directory.resize(directory.find_last_of(L'\\') + 1);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    if (!TextResourceLoader::Initialize(
            CKString((directory + L"..\\out\\Korvia\\Language Data\\V5.0\\en-US\\ktext.dll").c_str()), false))
        return std::printf("no text library in ..\\out\n"), 1;

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring base = std::wstring(temp) + L"kpbook_bench.kpb2";
    const std::wstring work = std::wstring(temp) + L"kpbook_bench_work.kpb2";
    if (!MakeBook(directory, base)) return std::printf("kpbtool could not make %ls\n", base.c_str()), 1;
    std::printf("book: %ls, %d entries and %d groups\n", base.c_str(), kEntries, kGroups);

    HWND host = MakeHost();
    if (!host) return std::printf("no window\n"), 1;
    ListViewUIControl list(kListId);
    list.Attach(host);
    CPhonebook model(host);
    model.AttachMainList(&list);
    model.DB().PrepareOpen();
    if (!model.DB().Open(base.c_str(), 0, false)) return std::printf("cannot open the book\n"), 1;
    if (!model.DB().EnsureEngine()) return std::printf("kpbdb.dll must lie beside the benchmark\n"), 1;

    model.SetSearchText(L"");
    model.Reload(true);
    std::printf("  empty search lists %d items\n", list.ItemCount());
    Report("Reload, empty search", Measure(30, [&] { model.Reload(true); }));
    model.SetSearchText(L"an sch");
    model.Reload(true);
    std::printf("  \"an sch\" lists %d items\n", list.ItemCount());
    Report("Reload, two tokens \"an sch\"", Measure(30, [&] { model.Reload(true); }));
    model.SetSearchText(L"mül 12");
    model.Reload(true);
    std::printf("  \"mül 12\" lists %d items\n", list.ItemCount());
    Report("Reload, two tokens \"mül 12\"", Measure(30, [&] { model.Reload(true); }));

    // Where an empty-search reload spends its time.
    model.SetSearchText(L"");
    EntryList loaded;
    Report("  of which engine enumeration (LoadAll)", Measure(30, [&] { model.DB().LoadAll(loaded, true); }));
    model.Reload(true);
    Report("  of which list fill and sort (Refill)", Measure(30, [&] { model.Refill(true); }));
    Report("  of which the sort alone", Measure(30, [&] { list.SortItems(0, false); }));

    HHOOK hook = SetWindowsHookExW(WH_CBT, AnswerQuestion, nullptr, GetCurrentThreadId());
    std::vector<double> total, before, after;
    for (int run = 0; run < 3; ++run) {
        model.CloseBook();
        if (!CopyFileW(base.c_str(), work.c_str(), FALSE)) return std::printf("cannot copy the book\n"), 1;
        model.DB().PrepareOpen();
        if (!model.DB().Open(work.c_str(), 0, false)) return 1;
        model.SetSearchText(L"");
        model.Reload(true);
        list.ClearSelection();
        for (int i = 0; i < kDeleted; ++i) list.SelectItem(i * 4);
        const int items = list.ItemCount();
        const double start = Now();
        model.DeleteSelected();
        const double end = Now();
        if (list.ItemCount() != items - kDeleted)
            return std::printf("deleted %d\n", items - list.ItemCount()), 1;
        total.push_back(end - start);
        before.push_back(g_questionShown - start);
        after.push_back(end - g_questionGone);
    }
    UnhookWindowsHookEx(hook);
    Report("DeleteSelected of 500 items, all told", total);
    Report("  reading the selection, before the question", before);
    Report("  removing from book and list, after the question", after);
    model.CloseBook();
    DeleteFileW(work.c_str());
    DeleteFileW(base.c_str());
    return 0;
}
