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

#include "BenchSupport.h"
#include "CPhonebook.h"
#include "ListViewUIControl.h"
#include "TextResourceLoader.h"

namespace {

using bench::Measure;
using bench::Now;
using bench::Report;

// Goes to both MakeListHost and the ListViewUIControl attached to that host, so the two must keep
// using the same number.
constexpr int kListId = 1045;
constexpr int kEntries = 2400;
constexpr int kGroups = 100;
// The selection loop takes rows 0, 4, 8 and so on up to 499 * 4 = 1996, so the list must hold at
// least 1997 items; the 2500 records of the book leave room for that.
constexpr int kDeleted = 500;

// Answers the deletion question with OK and notes when it came and went.
double g_questionShown = 0, g_questionGone = 0;
// The question now on screen, or null between questions. While it is set, a second activation of
// the same window neither restarts the clock nor posts another OK.
HWND g_question = nullptr;
LRESULT CALLBACK AnswerQuestion(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        HWND window = reinterpret_cast<HWND>(wParam);
        // Windows without a child of this id, such as a plain host window, pass through
        // unanswered.
        if (GetDlgItem(window, 0xFFFF) && window != g_question) {
            g_question = window;
            g_questionShown = Now();
            // Posted rather than sent: the hook runs while the window is still being activated,
            // and the click has to wait until the question's own message loop fetches it.
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    } else if (code == HCBT_DESTROYWND && reinterpret_cast<HWND>(wParam) == g_question) {
        g_questionGone = Now();
        g_question = nullptr;
    }
    // The result must be handed on, since a nonzero return for these hook codes would stop the
    // activation or the destruction.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

int main() {
    if (!bench::StartEnglishUi()) return 1;

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring base = std::wstring(temp) + L"kpbook_bench.kpb2";
    // Deletions go to this copy, so that each run can start again from the untouched full book.
    const std::wstring work = std::wstring(temp) + L"kpbook_bench_work.kpb2";
    if (!bench::MakeBook(base, bench::FullBookListing(kEntries, kGroups))) return 1;
    std::printf("book: %ls, %d entries and %d groups\n", base.c_str(), kEntries, kGroups);

    HWND host = bench::MakeListHost(kListId);
    if (!host) return std::printf("no window\n"), 1;
    ListViewUIControl list(kListId);
    list.Attach(host);
    CPhonebook model(host);
    model.AttachMainList(&list);
    model.DB().PrepareOpen();
    if (!model.DB().Open(base.c_str(), 0, false)) return std::printf("cannot open the book\n"), 1;
    if (!model.DB().EnsureEngine()) return std::printf("kpbdb.dll must lie beside the benchmark\n"), 1;

    model.SetSearchText(L"");
    // An untimed reload applies the new search first, so the count printed next belongs to it and
    // the timed reloads repeat a settled state.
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
    // The last reload still ran with "mül 12". This one applies the empty search, so that Refill
    // and the sort are timed on its result.
    model.Reload(true);
    Report("  of which list fill and sort (Refill)", Measure(30, [&] { model.Refill(true); }));
    Report("  of which the sort alone", Measure(30, [&] { list.SortItems(0, false); }));

    HHOOK hook = SetWindowsHookExW(WH_CBT, AnswerQuestion, nullptr, GetCurrentThreadId());
    std::vector<double> total, before, after;
    for (int run = 0; run < 5; ++run) {
        // From the second run on, the work book is still open here and has to be closed before the
        // copy overwrites it.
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
        // A run that removed any other number of items ends the benchmark, so no time of a partial
        // deletion is reported.
        if (list.ItemCount() != items - kDeleted)
            return std::printf("deleted %d\n", items - list.ItemCount()), 1;
        total.push_back(end - start);
        // The time the question was up is in the total but in neither part. With start 0, shown
        // 40, gone 55 and end 300, the total is 300, before is 40 and after is 245; the missing 15
        // is the question.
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
