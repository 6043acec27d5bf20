#include "ActivityDialog.h"

#include <commctrl.h>
#include <process.h>

#include "TextResourceLoader.h"
#include "resources/resource.h"

namespace {
// The longest Stop waits for a window that is still being created.
constexpr DWORD kReadyWaitMs = 500;
constexpr DWORD kRestartPauseMs = 100;
// The cancel button, in dialog units: its size, and the room it takes with its margins.
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 8;
}  // namespace

ActivityDialog::ActivityDialog(HWND owner, int placementMode)
    : m_waitCursor(static_cast<HCURSOR>(
          LoadImageW(nullptr, IDC_WAIT, IMAGE_CURSOR, 0, 0, LR_SHARED | LR_DEFAULTSIZE))),
      m_readyEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_owner(owner),
      m_placementMode(placementMode) {}

ActivityDialog::~ActivityDialog() { Stop(); }

void ActivityDialog::Start(const CKString& title, const CKString& message) {
    // The previous thread has to be gone first, because the plain fields below are rewritten
    // without a lock.
    Stop();
    m_title = title;
    m_message = message;
    m_period = 100;
    m_maximum = 200;
    m_step = 0;
    m_lastPosition = 0;
    m_up = false;
    m_stopRequested = false;
    m_cancelRequested = false;
    m_done = 0;
    m_total = 0;
    m_window = nullptr;
    const bool rtl = TextResourceLoader::IsRightToLeftLanguage();
    if (!m_message.IsEmpty())
        m_template = rtl ? IDD_ACTIVITY_RTL : IDD_ACTIVITY;
    else
        m_template = rtl ? IDD_ACTIVITY_BAR_RTL : IDD_ACTIVITY_BAR;
    // If an earlier Stop gave up waiting before its window came up, the event was set afterwards
    // and is still signalled. Left so, it would end the next Stop's wait at once.
    if (m_readyEvent) ResetEvent(m_readyEvent.get());
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // Everything the thread reads is written above, before it starts.
    m_thread.reset(
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &ActivityDialog::ThreadMain, this, 0, nullptr)));
}

void ActivityDialog::Stop() {
    // Whenever a thread runs, it is waited for: it reads this object until it ends. Without the
    // ready event there is no waiting for the window; a window that comes up after
    // m_stopRequested is set closes itself.
    if (!m_thread) return;
    m_stopRequested = true;
    if (m_readyEvent) WaitForSingleObject(m_readyEvent.get(), kReadyWaitMs);
    if (HWND window = m_window.load()) SendMessageW(window, WM_CLOSE, 0, 0);
    if (m_owner) SetForegroundWindow(m_owner);
    WaitForSingleObject(m_thread.get(), INFINITE);
    m_thread.reset();
    m_window = nullptr;
    m_up = false;
}

void ActivityDialog::SetProgress(unsigned done, unsigned total) {
    // Limits done to total, so (30, 20) is stored as 20 of 20. m_done is written before m_total
    // because a nonzero total is what switches OnTimer to real progress. A total of 0 switches it
    // back to the endless bar.
    m_done = done < total ? done : total;
    m_total = total;
}

void ActivityDialog::RepaintWaitingWindows() {
    // WM_PAINT stays pending until the window validates its update region, so the loop ends only
    // if the windows' paint handlers do that.
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&message);
}

unsigned __stdcall ActivityDialog::ThreadMain(void* context) {
    auto* self = static_cast<ActivityDialog*>(context);
    // No owner: the window must stay responsive while the user-interface thread is busy.
    self->RunModal(nullptr, self->m_template);
    return 0;
}

INT_PTR ActivityDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = DialogBase::Window();
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog(window);
            return TRUE;
        case WM_TIMER:
            if (wParam == kTimerId) OnTimer(window);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == kCancelButtonId && !m_cancelText.IsEmpty()) {
                m_cancelRequested = true;
                if (HWND button = GetDlgItem(window, kCancelButtonId)) EnableWindow(button, FALSE);
            }
            return TRUE;
        case WM_SETCURSOR:
            SetCursor(m_waitCursor);
            return SetMessageResult(TRUE);
        case WM_WINDOWPOSCHANGING:
            // Once up, the window stays where it was put.
            if (m_up) reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOMOVE;
            return FALSE;
        case WM_CLOSE:
            if (m_period != 0) KillTimer(window, kTimerId);
            EndDialog(window, 0);
            return TRUE;
        case WM_NCDESTROY:
            // However the window went (Stop, or Alt+F4 on it), its handle is not used again: the
            // system may give it to another window.
            m_window = nullptr;
            m_up = false;
            return FALSE;
        default:
            return FALSE;
    }
}

void ActivityDialog::OnInitDialog(HWND window) {
    m_window = window;
    HWND over = m_owner ? m_owner : GetDesktopWindow();
    RECT area = {};
    GetWindowRect(over, &area);
    RECT own = {};
    if (m_placementMode == 1)
        own = area;
    else
        GetWindowRect(window, &own);
    // The height grows before the centring below, so the window is centred with the button's 14 +
    // 8 dialog units included.
    if (!m_cancelText.IsEmpty()) {
        // Room below the bar for the button.
        RECT room = {0, 0, 0, kButtonHeight + kButtonGap};
        MapDialogRect(window, &room);
        own.bottom += room.bottom;
    }
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    const int areaWidth = area.right - area.left;
    const int areaHeight = area.bottom - area.top;
    // A window wider than the area starts at its left edge instead of sticking out on both sides.
    // With an area from 100 to 900 and a width of 300, x is 100 + 250 = 350.
    const int x = width < areaWidth ? area.left + (areaWidth - width) / 2 : area.left;
    const int y = height < areaHeight ? area.top + (areaHeight - height) / 2 : area.top;
    MoveWindow(window, x, y, width, height, TRUE);

    HWND bar = GetDlgItem(window, IDC_ACTIVITY_PROGRESS);
    SendMessageW(bar, PBM_SETRANGE32, 0, m_maximum);
    SendMessageW(bar, PBM_SETPOS, 0, 0);
    if (m_period != 0) SetTimer(window, kTimerId, static_cast<UINT>(m_period), nullptr);
    if (!m_cancelText.IsEmpty()) AddCancelButton(window);
    SetWindowTextW(window, m_title.GetString());
    if (!m_message.IsEmpty()) SetDlgItemTextW(window, IDC_ACTIVITY_TEXT, m_message.GetString());
    SetEvent(m_readyEvent.get());
    // Set after MoveWindow, since from here on WM_WINDOWPOSCHANGING refuses moves.
    m_up = true;
    // Stop came before the window was up and did not find it: close it now.
    if (m_stopRequested) PostMessageW(window, WM_CLOSE, 0, 0);
}

void ActivityDialog::AddCancelButton(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    RECT size = {0, 0, kButtonWidth, kButtonHeight};
    MapDialogRect(window, &size);
    // Half the gap lies below the button; the other half is left above it.
    RECT gap = {0, 0, 0, kButtonGap / 2};
    MapDialogRect(window, &gap);
    HWND button = CreateWindowExW(0, L"BUTTON", m_cancelText.GetString(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                  (client.right - size.right) / 2, client.bottom - size.bottom - gap.bottom,
                                  size.right, size.bottom, window,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCancelButtonId)),
                                  GetModuleHandleW(nullptr), nullptr);
    // A control created by hand starts with the system font, not the dialog's.
    SendMessageW(button, WM_SETFONT, SendMessageW(window, WM_GETFONT, 0, 0), FALSE);
}

void ActivityDialog::OnTimer(HWND window) {
    if (const unsigned total = m_total.load()) {
        // Progress of a known amount of work.
        HWND bar = GetDlgItem(window, IDC_ACTIVITY_PROGRESS);
        // The product is formed in 64 bits, as 50,000,000 * 200 would overflow 32. With 30 of 120
        // done the position is 30 * 200 / 120 = 50.
        const unsigned position = static_cast<unsigned>(uint64_t(m_done.load()) * unsigned(m_maximum) / total);
        // PBM_SETPOS returns the position before the change, so m_lastPosition is one tick behind
        // the bar.
        m_lastPosition = static_cast<unsigned>(SendMessageW(bar, PBM_SETPOS, position, 0));
        return;
    }
    int step = 1;
    // The step grows by one per tick, so the bar speeds up: 1, 3, 6, 10 and so on. Tick 20 goes
    // from 190 to the limit of 200, and tick 21 gets 200 back as the previous position and
    // restarts the bar.
    if (m_period != 0) step = ++m_step;
    HWND bar = GetDlgItem(window, IDC_ACTIVITY_PROGRESS);
    const unsigned previous =
        static_cast<unsigned>(SendMessageW(bar, PBM_DELTAPOS, static_cast<WPARAM>(step), 0));
    m_lastPosition = previous;
    if (previous >= static_cast<unsigned>(m_maximum)) {
        SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(m_maximum - 1), 0);
        // This holds up the dialog's own thread, so its messages wait for these 100 ms as well.
        Sleep(kRestartPauseMs);
        SendMessageW(bar, PBM_SETPOS, 0, 0);
        m_step = 0;
    }
}
