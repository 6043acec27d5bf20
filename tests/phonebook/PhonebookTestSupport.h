#pragma once
// What the phone book tests share: the text library, temporary folders, books made with
// kpbtool, and a real dialog hosting two report-view lists.
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

#include "ChildProcess.h"

namespace pbtest {

constexpr int kMainListId = 1045;
constexpr int kSecondListId = 1262;

// Loads the text library of a language ("en-US", "he-IL") as the process-wide one.
bool UseLanguage(const wchar_t* language);

using testcommon::RunProcess;

// A fresh folder, removed with its files at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::wstring Path(const std::wstring& name) const { return m_path + name; }
    const std::wstring& Folder() const { return m_path; }

private:
    std::wstring m_path;
};

// Makes a book as kpbtool does: format "kpb2", "kpb" or "pb"; the listing in kpbtool's text form
// (UTF-8, one record a line, tab-separated).
bool MakeBook(const std::wstring& path, const char* format, const std::string& listing);
std::string EntryLine(const std::string& name, const std::string& fax, const std::string& organization = "",
                      const std::string& mailbox = "", const std::string& phone = "",
                      const std::string& email = "");

// A modeless dialog with two report-view lists (ids kMainListId and kSecondListId) that
// forwards every WM_NOTIFY to a handler. Ignored by DialogCatcher.
//
// One dialog serves every test of a program: without a window manager, Wine waits two seconds
// for each shown window that goes away, so the host is made once and left to the process's end.
// Each test gets it back emptied (no items, no columns, no handler).
class ListHost {
public:
    static ListHost& Get();

    HWND Window() const { return m_window; }
    HWND List(int id) const { return GetDlgItem(m_window, id); }
    void OnNotify(std::function<void(const NMHDR*)> handler) { m_onNotify = std::move(handler); }
    static void Pump();

private:
    ListHost();
    void Reset();
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_window = nullptr;
    std::function<void(const NMHDR*)> m_onNotify;
};

}  // namespace pbtest
