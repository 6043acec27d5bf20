/*
 * Lets tests act on dialogs, menus and the whole program much as a user would. Inside the test
 * process it supplies an owner window, made-up file drops and key presses run through the real
 * message loop, while thread hooks watch windows being created and menus opening. Hook procedures
 * receive no user data, so they find their object or window through thread_local pointers: one
 * such object per kind and thread at a time, destroyed on the thread that made it. For the program
 * as a separate process, KpbookProcess starts it, finds its windows by process id and class, and
 * ends it at the latest in its destructor.
 */
#include "AppTestSupport.h"

#include <shlobj.h>

#include "DialogCatcher.h"
#include "Startup.h"
#include "TestPaths.h"
#include "TextResourceLoader.h"

namespace apptest {

// ---------------------------------------------------------------------------------------------
// Owner window

OwnerWindow::OwnerWindow() {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &OwnerWindow::WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KpbookTestOwner";
    RegisterClassExW(&windowClass);
    m_window = CreateWindowExW(0, windowClass.lpszClassName, L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                               nullptr, nullptr, windowClass.hInstance, this);
}

OwnerWindow& OwnerWindow::Get() {
    // Made once and left to the process's end, like the list host of the other tests.
    static OwnerWindow* owner = new OwnerWindow;
    // Runs on each call, not just the first, so calling Get again in the middle of a test resets
    // the shared owner too.
    owner->Reset();
    return *owner;
}

// The object pointer passed to CreateWindowExW arrives with WM_NCCREATE and is stored in the
// window. Messages that come earlier find no object and get the default handling.
LRESULT CALLBACK OwnerWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<OwnerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_CLOSE && self) {
        // Counted and swallowed: the default handling would destroy the window, which later tests
        // still share.
        ++self->m_closeRequests;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

namespace {
thread_local HWND t_ignoredOwner = nullptr;
}

OwnedDialogsIgnored::OwnedDialogsIgnored(HWND owner) {
    // Set before the hook goes in, and cleared after it is removed, so the hook does not run with
    // a stale owner.
    t_ignoredOwner = owner;
    m_hook = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
}

OwnedDialogsIgnored::~OwnedDialogsIgnored() {
    if (m_hook) UnhookWindowsHookEx(m_hook);
    t_ignoredOwner = nullptr;
}

LRESULT CALLBACK OwnedDialogsIgnored::Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && t_ignoredOwner) {
        const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
        // At HCBT_CREATEWND the new handle already exists but the window has not yet had its first
        // messages, so it is on the ignore list before it can show. For a top-level window
        // hwndParent holds the owner.
        if (create->lpcs->hwndParent == t_ignoredOwner) DialogCatcher::Ignore(reinterpret_cast<HWND>(wParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Handles what is queued now and returns without waiting for more. A pending WM_QUIT is taken out
// like any other message and ends nothing.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// ---------------------------------------------------------------------------------------------
// Drops and keys

HDROP MakeDrop(const std::vector<std::wstring>& files) {
    // The list ends with an extra null after the last name's own, hence the start at 1. For "a"
    // and "bc" that is 1 + 2 + 3 = 6 units.
    size_t units = 1;
    for (const std::wstring& file : files) units += file.size() + 1;
    // GHND gives movable memory filled with zeros, so the drop point and the other fields not set
    // below are 0.
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + units * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES));
    for (const std::wstring& file : files) {
        wcscpy(names, file.c_str());
        names += file.size() + 1;
    }
    *names = L'\0';
    GlobalUnlock(memory);
    // The caller gets the unlocked block and has to see that it is freed, as DragFinish does for a
    // drop.
    return static_cast<HDROP>(memory);
}

namespace {

// Changes the key table of the calling thread only, which is where accelerator translation looks.
// The table is read first so that other keys keep their state; the high bit means down.
void SetControlKey(bool down) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    const BYTE value = down ? 0x80 : 0;
    state[VK_CONTROL] = value;
    state[VK_LCONTROL] = value;
    SetKeyboardState(state);
}

}  // namespace

void PressKeys(const DialogBase& mainDialog, HACCEL accelerators, HWND target, const std::vector<Key>& keys) {
    for (const Key& key : keys) {
        // Control is a state of the thread, not part of the posted message, so each key must be
        // fully processed before the state changes for the next one.
        SetControlKey(key.control);
        // Bits 0 to 15 hold the repeat count, here 1, and the scan code starts at bit 16. The
        // release below adds bit 30, key was down, and bit 31, key goes up.
        const LPARAM down = 1 | (static_cast<LPARAM>(MapVirtualKeyW(key.virtualKey, MAPVK_VK_TO_VSC)) << 16);
        PostMessageW(target, WM_KEYDOWN, key.virtualKey, down);
        PostMessageW(target, WM_KEYUP, key.virtualKey, down | (1LL << 30) | (1LL << 31));
        // The quit message comes only when everything before it (and all it caused) is done.
        PostQuitMessage(0);
        RunMessageLoop(mainDialog, accelerators);
        SetControlKey(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Menus

namespace {
thread_local MenuProbe* t_probe = nullptr;
}

MenuProbe::MenuProbe() {
    t_probe = this;
    m_hook = SetWindowsHookExW(WH_CALLWNDPROC, Hook, nullptr, GetCurrentThreadId());
}

MenuProbe::~MenuProbe() {
    if (m_hook) UnhookWindowsHookEx(m_hook);
    t_probe = nullptr;
}

LRESULT CALLBACK MenuProbe::Hook(int code, WPARAM wParam, LPARAM lParam) {
    MenuProbe* self = t_probe;
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // This hook sees a sent message before the window does, so the items are noted as they stand
    // before the window's own handling of WM_INITMENUPOPUP. A nonzero high word marks the system
    // menu, which is skipped. Each submenu that opens adds a list of its own.
    if (code == HC_ACTION && self && call->message == WM_INITMENUPOPUP && !HIWORD(call->lParam)) {
        HMENU menu = reinterpret_cast<HMENU>(call->wParam);
        std::vector<Item> items;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[256] = {};
            GetMenuStringW(menu, i, text, 256, MF_BYPOSITION);
            const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
            // GetMenuItemID yields 0 for a separator and -1, as UINT the largest value, for an
            // item that opens a submenu.
            items.push_back({GetMenuItemID(menu, i), text, (state & (MF_GRAYED | MF_DISABLED)) != 0});
        }
        self->m_menus.push_back(items);
    }
    // The menu is up and waits for the user: note where it is and answer it. The menu loop takes
    // the thread's keyboard messages, whatever window they are for.
    if (code == HC_ACTION && self && call->message == WM_ENTERIDLE && call->wParam == MSGF_MENU) {
        RECT rect = {};
        if (GetWindowRect(reinterpret_cast<HWND>(call->lParam), &rect))
            self->m_position = {rect.left, rect.top};
        // Without keys to play, Escape ends the menu loop, which would otherwise block the test.
        // The keys are used up by the first idle message, so a menu still open at the next one
        // gets Escape.
        std::vector<UINT> keys = self->m_keys.empty() ? std::vector<UINT>{VK_ESCAPE} : self->m_keys;
        self->m_keys.clear();
        for (UINT key : keys) {
            PostMessageW(call->hwnd, WM_KEYDOWN, key, 1);
            PostMessageW(call->hwnd, WM_KEYUP, key, 1 | (1LL << 30) | (1LL << 31));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Returns -1 when the value is missing or not a DWORD. The wider return type keeps that apart from
// a stored 0xFFFFFFFF, which comes back as 4294967295.
long long ReadUserDword(const std::wstring& key, const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return -1;
    return value;
}

std::wstring Text(UINT id) { return TextResourceLoader::LoadStringW(id).GetString(); }

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // The buffer has one more character for the terminator; the text is then cut to the count
    // really copied, which can be smaller than the length reported before.
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

// ---------------------------------------------------------------------------------------------
// The program as a process

std::wstring KpbookPath() { return OutDirectory() + L"kpbook.exe"; }

KpbookProcess::KpbookProcess(const std::wstring& program, const std::wstring& arguments) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // The quotes keep a path with spaces together as the first argument. The line is a modifiable
    // string because CreateProcessW may write into it.
    std::wstring line = L"\"" + program + L"\" " + arguments;
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &m_process))
        m_process = {};
}

KpbookProcess::~KpbookProcess() {
    // A failed start left the handles zeroed, so there is nothing to end or close.
    if (!m_process.hProcess) return;
    if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
        // A timeout of 0 looks for a visible dialog just once. The program then has 15 seconds to
        // close by itself before it is terminated; since TerminateProcess returns before the
        // process is gone, another wait follows.
        if (HWND dialog = WaitForWindow(L"#32770", true, 0)) PostMessageW(dialog, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(m_process.hProcess, 15000) != WAIT_OBJECT_0) {
            TerminateProcess(m_process.hProcess, 1);
            WaitForSingleObject(m_process.hProcess, 5000);
        }
    }
    CloseHandle(m_process.hThread);
    CloseHandle(m_process.hProcess);
}

namespace {

// Carries the question into EnumWindows and the answer out, through the single parameter its
// callback gets.
struct WindowSearch {
    DWORD process;
    const wchar_t* className;
    bool visibleOnly;
    HWND found;
};

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // TRUE goes on to the next window; FALSE, at the first match, ends the enumeration.
    if (process != search->process) return TRUE;
    if (search->visibleOnly && !IsWindowVisible(window)) return TRUE;
    wchar_t className[256] = {};
    GetClassNameW(window, className, 256);
    if (wcscmp(className, search->className) != 0) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

HWND KpbookProcess::WaitForWindow(const wchar_t* className, bool visibleOnly, DWORD timeoutMs) const {
    const DWORD start = GetTickCount();
    for (;;) {
        WindowSearch search = {m_process.dwProcessId, className, visibleOnly, nullptr};
        EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        // Serves as the pause between two searches and also notices when the process ends, so the
        // full timeout is not spent on a program that has already gone.
        if (WaitForSingleObject(m_process.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
    }
}

// Gives -1 if the process is still running after the timeout or was never started. An exit code of
// 0xFFFFFFFF looks the same, as long has 32 bits on Windows.
long KpbookProcess::WaitForExit(DWORD timeoutMs) {
    if (WaitForSingleObject(m_process.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(m_process.hProcess, &code);
    return static_cast<long>(code);
}

}  // namespace apptest
