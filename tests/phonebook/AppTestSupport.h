#pragma once
// What the tests of the program's shell share: a stand-in for the hidden main window, dropped
// files, keys through the program's own message loop, the popup menu as it is shown, counts of
// GDI objects and windows, and the real kpbook.exe started as a process.
#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <string>
#include <vector>

#include "DialogBase.h"
#include "GuiObjectCount.h"

namespace apptest {

// A hidden top-level window that stands in for the program's hidden main window: it owns the
// main dialog and counts the WM_CLOSE messages it gets. One per process.
class OwnerWindow {
public:
    static OwnerWindow& Get();
    HWND Window() const { return m_window; }
    int CloseRequests() const { return m_closeRequests; }
    void Reset() { m_closeRequests = 0; }

private:
    OwnerWindow();
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_window = nullptr;
    int m_closeRequests = 0;
};

// While it exists, dialogs created with this owner are marked as the test's own before they are
// first activated, so a DialogCatcher leaves them alone (the main dialog is activated while it
// initialises, before the window that creates it learns its handle).
class OwnedDialogsIgnored {
public:
    explicit OwnedDialogsIgnored(HWND owner);
    ~OwnedDialogsIgnored();
    OwnedDialogsIgnored(const OwnedDialogsIgnored&) = delete;
    OwnedDialogsIgnored& operator=(const OwnedDialogsIgnored&) = delete;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook = nullptr;
};

// Dispatches every message waiting for the thread.
void Pump();

// A drop of these files as the shell hands it to a window (WM_DROPFILES); the receiver frees it.
HDROP MakeDrop(const std::vector<std::wstring>& files);

// One key press as the user makes it, through the program's message loop (accelerators first,
// then dialog navigation): WM_KEYDOWN and WM_KEYUP to the focus window, with Ctrl held when asked.
struct Key {
    UINT virtualKey;
    bool control = false;
};
void PressKeys(const DialogBase& mainDialog, HACCEL accelerators, HWND target, const std::vector<Key>& keys);

// The popup menus the thread shows: their items as they are offered, each menu then answered
// with the given keys (Esc when none is queued).
class MenuProbe {
public:
    struct Item {
        UINT id;
        std::wstring text;
        bool greyed;
    };
    MenuProbe();
    ~MenuProbe();
    MenuProbe(const MenuProbe&) = delete;
    MenuProbe& operator=(const MenuProbe&) = delete;

    // Keys for the next menu, such as {VK_DOWN, VK_RETURN}.
    void QueueKeys(std::vector<UINT> keys) { m_keys = std::move(keys); }
    const std::vector<std::vector<Item>>& Menus() const { return m_menus; }
    POINT LastPosition() const { return m_position; }

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook = nullptr;
    std::vector<UINT> m_keys;
    std::vector<std::vector<Item>> m_menus;
    POINT m_position = {};
};

using testcommon::CountGuiObjects;
using testcommon::GuiCounts;

// Reads a REG_DWORD under HKEY_CURRENT_USER; -1 when absent.
long long ReadUserDword(const std::wstring& key, const wchar_t* name);

// The texts of the text library by id.
std::wstring Text(UINT id);
std::wstring WindowText(HWND window);

// kpbook.exe started with a command line (after the program name), optionally with more
// environment variables. Ends it (by closing its main dialog, else by force) when destroyed.
class KpbookProcess {
public:
    KpbookProcess(const std::wstring& program, const std::wstring& arguments);
    ~KpbookProcess();
    KpbookProcess(const KpbookProcess&) = delete;
    KpbookProcess& operator=(const KpbookProcess&) = delete;

    bool Started() const { return m_process.hProcess != nullptr; }
    DWORD Id() const { return m_process.dwProcessId; }
    // A top-level window of the process with this class name, waiting for it up to the timeout;
    // visibleOnly skips hidden ones.
    HWND WaitForWindow(const wchar_t* className, bool visibleOnly, DWORD timeoutMs = 30000) const;
    // The exit code, or -1 when it has not ended within the timeout.
    long WaitForExit(DWORD timeoutMs = 30000);

private:
    PROCESS_INFORMATION m_process = {};
};

// The shipped program and the folder it lives in (build/out).
std::wstring KpbookPath();

}  // namespace apptest
