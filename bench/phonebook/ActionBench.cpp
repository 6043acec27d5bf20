// Times the actions that write many records at once, each as the user starts it: converting a
// full old book (".kpb", 900 entries and 100 groups: the 1000 records such a book holds), and OK
// in the group dialog of a group of 500 members the user left as they were. Run by hand through
// the build's Wine runner, which finds kutil.dll:
//   build/wine-run.sh build/bench/kpbook_action_bench.exe
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "CPhonebook.h"
#include "CPhonebookGroupDlg.h"
#include "ListViewUIControl.h"
#include "PhonebookDB.h"

namespace {

using bench::Now;
using bench::Report;

constexpr int kListId = 1045;
constexpr int kRuns = 5;
constexpr int kMembers = 500;

// Presses OK in the group dialog as soon as it is up, and notes when.
double g_okPressed = 0;
bool g_armed = false;
LRESULT CALLBACK PressOk(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && g_armed) {
        HWND window = reinterpret_cast<HWND>(wParam);
        if (GetDlgItem(window, IDOK)) {
            g_armed = false;
            g_okPressed = Now();
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

int main() {
    if (!bench::StartEnglishUi()) return 1;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    HWND host = bench::MakeListHost(kListId);
    if (!host) return std::printf("no window\n"), 1;

    // Conversion, as the main dialog runs it once the user said yes.
    const std::wstring old = std::wstring(temp) + L"kpbook_action_bench.kpb";
    const std::wstring converted = PhonebookDB::ConvertedBookName(old.c_str()).GetString();
    if (!bench::MakeBook(old, bench::FullBookListing(900, 100), "kpb")) return 1;
    std::vector<double> conversions;
    for (int run = 0; run < kRuns; ++run) {
        DeleteFileW(converted.c_str());
        PhonebookDB db(host);
        db.SetCurrentPath(old.c_str());
        const double start = Now();
        const bool ok = db.ConvertToCurrentFormat();
        conversions.push_back(Now() - start);
        if (!ok) return std::printf("the conversion failed\n"), 1;
    }
    Report("Conversion of a .kpb of 900 entries and 100 groups", conversions);
    std::printf("  the new book was written %llu times\n",
                static_cast<unsigned long long>(bench::BookWrites(converted)));
    DeleteFileW(converted.c_str());
    DeleteFileW(old.c_str());

    // The group dialog's OK with every member as it was.
    const std::wstring book = std::wstring(temp) + L"kpbook_action_bench.kpb2";
    if (!bench::MakeBook(book, bench::FullBookListing(2400, 0) + bench::GroupLine("Big", 100, kMembers))) return 1;
    ListViewUIControl list(kListId);
    list.Attach(host);
    CPhonebook model(host);
    model.AttachMainList(&list);
    model.DB().PrepareOpen();
    if (!model.DB().Open(book.c_str(), 0, false)) return std::printf("cannot open the book\n"), 1;
    model.SetSearchText(L"");
    model.Reload(true);
    int row = -1;
    for (int i = 0; i < list.ItemCount() && row < 0; ++i)
        if (list.GetItemText(i, 0, 64) == L"[Big]") row = i;
    if (row < 0) return std::printf("no group\n"), 1;
    const auto groupId = static_cast<uint16_t>(list.GetItemData(row));
    const uint64_t before = bench::BookWrites(book);
    HHOOK hook = SetWindowsHookExW(WH_CBT, PressOk, nullptr, GetCurrentThreadId());
    std::vector<double> oks;
    for (int run = 0; run < kRuns; ++run) {
        list.ClearSelection();
        list.SelectItem(row);
        CPhonebookGroupDlg dialog(groupId);
        if (!dialog.Prepare(model, false)) return std::printf("cannot prepare the group dialog\n"), 1;
        g_armed = true;
        const INT_PTR result = dialog.Run(host);
        const double end = Now();
        if (result != IDOK) return std::printf("the group dialog ended with %d\n", int(result)), 1;
        oks.push_back(end - g_okPressed);
        model.AttachMainList(&list);
        model.Reload(true);
        for (int i = 0; i < list.ItemCount(); ++i)
            if (list.GetItemText(i, 0, 64) == L"[Big]") row = i;
    }
    UnhookWindowsHookEx(hook);
    Report("Group dialog OK, 500 members unchanged", oks);
    std::printf("  the book was written %llu times by these OKs\n",
                static_cast<unsigned long long>(bench::BookWrites(book) - before));
    model.CloseBook();
    DeleteFileW(book.c_str());
    return 0;
}
