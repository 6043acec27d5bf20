// The yardstick of kpbook's start-up and search: a plain Win32 program doing the same work in the
// simplest way. It holds the rows of the benchmark's full book (name and fax number; groups as
// "[name]" without a number) in memory, sorts them once, and shows them in a report list view of
// a dialog with a search edit; every change of the edit refills the list with the rows whose name
// has a word starting with each blank-separated word of the edit, ignoring case.
//   plainlist.exe          (started by kpbook_startup_bench.exe)
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "DialogTemplateBuilder.h"

namespace {

// The benchmark finds the edit and the list by these ids in both programs, so they must stay equal
// to its own constants.
constexpr int kEditId = 1027;
constexpr int kListId = 1045;

// lower is the name in lower case, made once at loading, so that neither sorting nor searching has
// to convert it again.
struct Row {
    std::wstring name, fax, lower;
};
// Filled before the dialog is created, because WM_INITDIALOG already shows the rows, and not
// changed after that.
std::vector<Row> g_rows;

std::wstring Wide(const std::string& utf8) {
    std::wstring out(utf8.size(), L'\0');
    // UTF-16 never needs more units than UTF-8 has bytes, so the first size suffices and the
    // string is then cut to the units written: "Jürgen" goes from 7 bytes to 6 units.
    out.resize(size_t(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), int(out.size()))));
    return out;
}

std::wstring Lower(std::wstring text) {
    CharLowerBuffW(text.data(), DWORD(text.size()));
    return text;
}

void LoadRows() {
    const std::string listing = bench::FullBookListing(2400, 100);
    size_t start = 0;
    while (start < listing.size()) {
        const size_t end = listing.find('\n', start);
        const std::string line = listing.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> parts;
        // Empty fields are kept as empty parts, so a field's index does not depend on what the
        // others hold.
        for (size_t at = 0;;) {
            const size_t tab = line.find('\t', at);
            parts.push_back(line.substr(at, tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        Row row;
        row.name = parts[0] == "G" ? L"[" + Wide(parts[1]) + L"]" : Wide(parts[1]);
        // In a group line the third part is the first member's name, so only entries take a number
        // from it.
        if (parts[0] == "E") row.fax = Wide(parts[2]);
        row.lower = Lower(row.name);
        g_rows.push_back(std::move(row));
    }
    // Code units are compared, not a language's order: "[" comes before the small letters, so the
    // groups stand ahead of the entries.
    std::sort(g_rows.begin(), g_rows.end(), [](const Row& a, const Row& b) { return a.lower < b.lower; });
}

// With no words every row matches, so clearing the search brings back the full list.
bool Matches(const Row& row, const std::vector<std::wstring>& words) {
    for (const std::wstring& word : words) {
        bool found = false;
        for (size_t at = row.lower.find(word); at != std::wstring::npos && !found; at = row.lower.find(word, at + 1))
            found = at == 0 || !IsCharAlphaNumericW(row.lower[at - 1]);
        if (!found) return false;
    }
    return true;
}

void Fill(HWND dialog) {
    wchar_t text[128] = {};
    GetDlgItemTextW(dialog, kEditId, text, 128);
    std::vector<std::wstring> words;
    std::wstring search = Lower(text);
    for (size_t at = 0; at < search.size();) {
        const size_t blank = search.find(L' ', at);
        // Blanks in a row give empty pieces, which are skipped, since an empty word would be found
        // at the start of every name.
        if (blank != at) words.push_back(search.substr(at, blank - at));
        if (blank == std::wstring::npos) break;
        at = blank + 1;
    }
    HWND list = GetDlgItem(dialog, kListId);
    // Painting is off during the refill, so the list is not drawn anew for each row; it has to be
    // turned on again at the end.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    int index = 0;
    for (const Row& row : g_rows) {
        if (!Matches(row, words)) continue;
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = index;
        item.pszText = const_cast<wchar_t*>(row.name.c_str());
        // The message returns the row's position. index is kept one past it, ready for the next
        // insert, so the number is set with index - 1.
        index = int(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item))) + 1;
        item.iItem = index - 1;
        item.iSubItem = 1;
        item.pszText = const_cast<wchar_t*>(row.fax.c_str());
        SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(index - 1), reinterpret_cast<LPARAM>(&item));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            HWND list = GetDlgItem(dialog, kListId);
            LVCOLUMNW column = {};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.cx = 200;
            column.pszText = const_cast<wchar_t*>(L"Name");
            // Both columns have to exist before Fill, which writes the number into the second.
            SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
            column.cx = 150;
            column.pszText = const_cast<wchar_t*>(L"Fax");
            SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
            Fill(dialog);
            return TRUE;
        }
        case WM_COMMAND:
            // WM_SETTEXT raises EN_CHANGE before it returns, so the benchmark's call comes back
            // with the list already refilled.
            if (LOWORD(wParam) == kEditId && HIWORD(wParam) == EN_CHANGE) Fill(dialog);
            if (LOWORD(wParam) == IDCANCEL) DestroyWindow(dialog);
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(dialog);
            return TRUE;
        case WM_DESTROY:
            PostQuitMessage(0);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    // Registers the list view class, without which the dialog could not be created.
    InitCommonControlsEx(&controls);
    LoadRows();
    DialogTemplateBuilder t(WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 10, 10, 260, 220, L"Plain list");
    t.Add(WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, kEditId, 7, 7, 246, 14, L"EDIT");
    t.Add(WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, 0, kListId, 7, 28, 246, 185, WC_LISTVIEWW);
    HWND dialog = CreateDialogIndirectParamW(instance, t.Get(), nullptr, Procedure, 0);
    if (!dialog) return 1;
    // The template leaves out WS_VISIBLE, so the dialog appears only now, with its rows already in
    // the list.
    ShowWindow(dialog, SW_SHOW);
    MSG message;
    // Ends on WM_QUIT, which gives 0, and on an error, which gives -1.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
