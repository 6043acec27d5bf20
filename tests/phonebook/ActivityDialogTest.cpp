#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>

#include "ActivityDialog.h"
#include "PhonebookTestSupport.h"
#include "resources/resource.h"

using pbtest::ListHost;

namespace {

// Waits for a condition, letting this thread's windows run meanwhile.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = 3000) {
    // The unsigned difference stays right when the tick count wraps. The condition is tried before
    // the clock is read, so even a zero timeout gets one check.
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs) return false;
        ListHost::Pump();
        Sleep(5);
    }
    return true;
}

std::wstring Text(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

RECT WindowRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

int BarPosition(HWND window) {
    return static_cast<int>(SendDlgItemMessageW(window, IDC_ACTIVITY_PROGRESS, PBM_GETPOS, 0, 0));
}

// Each shown window costs seconds to go away under a bare X server, so a test looks at
// several things of one window.
TEST(ActivityDialog, ComesUpOnItsOwnThreadMovesItsBarAndStaysPut) {
    ActivityDialog activity(nullptr);
    activity.Start(L"Converting", L"Please wait");
    ASSERT_TRUE(WaitFor([&] { return activity.IsUp(); }));
    HWND window = activity.Window();
    ASSERT_TRUE(IsWindow(window));
    // A thread of its own is what lets the bar move while the caller is busy.
    EXPECT_NE(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
    EXPECT_EQ(Text(window), L"Converting");
    EXPECT_EQ(Text(GetDlgItem(window, IDC_ACTIVITY_TEXT)), L"Please wait");
    EXPECT_NE(GetDlgItem(window, IDC_ACTIVITY_PROGRESS), nullptr);
    // No system menu (the user cannot close it) and no owner (it stays responsive).
    EXPECT_FALSE(GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU);
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    EXPECT_FALSE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);

    // Centred over the desktop.
    const RECT desktop = WindowRect(GetDesktopWindow());
    const RECT before = WindowRect(window);
    // With a desktop 1024 wide starting at 0 and a window 300 wide, left must be (1024 - 300) / 2
    // = 362. The halving drops a remainder, so an odd difference has to be rounded the same way by
    // the dialog.
    EXPECT_EQ(before.left, desktop.left + (desktop.right - desktop.left - (before.right - before.left)) / 2);
    EXPECT_EQ(before.top, desktop.top + (desktop.bottom - desktop.top - (before.bottom - before.top)) / 2);

    // It cannot be dragged away.
    SetWindowPos(window, nullptr, before.left + 40, before.top + 30, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // SetWindowPos without SWP_ASYNCWINDOWPOS is carried out before it returns, so this rectangle
    // is already final and needs no waiting.
    const RECT after = WindowRect(window);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);

    // The timer moves the bar by itself.
    EXPECT_TRUE(WaitFor([&] { return BarPosition(window) > 0; }, 2000));
    // Driven by ticks of our own, it grows by ever larger steps to the maximum, then starts
    // again empty (the window's own timer may add a tick in between).
    int previous = BarPosition(window);
    bool restarted = false;
    // Thirty ticks must be enough to get from wherever the bar stands to its maximum and round
    // again; otherwise restarted stays false and the test fails.
    for (int tick = 0; tick < 30 && !restarted; ++tick) {
        SendMessageW(window, WM_TIMER, ActivityDialog::kTimerId, 0);
        const int now = BarPosition(window);
        if (now < previous) {
            // The last position before the drop must be at the top, and the first one after it may
            // be up to 3 instead of 0, which leaves room for one of the window's own ticks.
            EXPECT_GE(previous, 199);
            EXPECT_LE(now, 3);
            restarted = true;
        }
        previous = now;
    }
    EXPECT_TRUE(restarted);

    activity.Stop();
    // Checked without WaitFor: the window has to be gone by the time Stop returns.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(activity.Window(), nullptr);
    EXPECT_FALSE(activity.IsUp());
}

TEST(ActivityDialog, EmptyMessageShowsTheBarAloneAndAStartReplacesTheWindow) {
    ActivityDialog activity(nullptr);
    activity.Start(L"First", L"Message");
    ASSERT_TRUE(WaitFor([&] { return activity.IsUp(); }));
    HWND first = activity.Window();
    const RECT tall = WindowRect(first);
    activity.Start(L"Second", L"");
    // No Stop came before the second Start, and nothing waits here, so Start itself must have
    // destroyed the first window before returning.
    EXPECT_FALSE(IsWindow(first));
    ASSERT_TRUE(WaitFor([&] { return activity.IsUp(); }));
    HWND second = activity.Window();
    EXPECT_EQ(Text(second), L"Second");
    // With an empty message the text control is missing altogether, not just blank, and the window
    // gets lower while keeping its width.
    EXPECT_EQ(GetDlgItem(second, IDC_ACTIVITY_TEXT), nullptr);
    EXPECT_NE(GetDlgItem(second, IDC_ACTIVITY_PROGRESS), nullptr);
    const RECT small = WindowRect(second);
    EXPECT_LT(small.bottom - small.top, tall.bottom - tall.top);
    EXPECT_EQ(small.right - small.left, tall.right - tall.left);
}

TEST(ActivityDialog, RightToLeftLanguageUsesTheMirroredTemplate) {
    ASSERT_TRUE(pbtest::UseLanguage(L"he-IL"));
    ActivityDialog activity(nullptr);
    activity.Start(L"Title", L"Message");
    // Kept in a variable instead of asserted at once: a failing ASSERT leaves the test, and the
    // tests after it would then run in he-IL. The style is also read before Stop, while the handle
    // is still valid.
    const bool up = WaitFor([&] { return activity.IsUp(); });
    const LONG_PTR exStyle = up ? GetWindowLongPtrW(activity.Window(), GWL_EXSTYLE) : 0;
    activity.Stop();
    ASSERT_TRUE(pbtest::UseLanguage(L"en-US"));
    ASSERT_TRUE(up);
    EXPECT_TRUE(exStyle & WS_EX_LAYOUTRTL);
}

TEST(ActivityDialog, IsCentredOverItsOwnerOrTakesItsPlace) {
    ListHost& owner = ListHost::Get();
    MoveWindow(owner.Window(), 100, 80, 700, 500, TRUE);
    const RECT area = WindowRect(owner.Window());
    {
        ActivityDialog centred(owner.Window());
        centred.Start(L"Title", L"Message");
        ASSERT_TRUE(WaitFor([&] { return centred.IsUp(); }));
        const RECT own = WindowRect(centred.Window());
        const int width = own.right - own.left, height = own.bottom - own.top;
        // For the owner at 100 with width 700, a dialog 300 wide must start at 100 + (700 - 300) /
        // 2 = 300.
        EXPECT_EQ(own.left, area.left + (area.right - area.left - width) / 2);
        EXPECT_EQ(own.top, area.top + (area.bottom - area.top - height) / 2);
    }
    // With 1 as the second argument the dialog takes over the owner's exact rectangle instead of
    // being centred at its own size.
    ActivityDialog covering(owner.Window(), 1);
    covering.Start(L"Title", L"");
    ASSERT_TRUE(WaitFor([&] { return covering.IsUp(); }));
    const RECT own = WindowRect(covering.Window());
    EXPECT_EQ(own.left, area.left);
    EXPECT_EQ(own.top, area.top);
    EXPECT_EQ(own.right, area.right);
    EXPECT_EQ(own.bottom, area.bottom);
}

TEST(ActivityDialog, ShowsProgressOfAKnownAmountAndItsCancelButtonAsksTheTaskToStop) {
    // Exists before the other dialog gets its cancel button and is started after it, so a setting
    // shared between objects would show up as a button here.
    ActivityDialog plain(nullptr);
    ActivityDialog activity(nullptr);
    activity.AllowCancel(L"Stop it");
    activity.Start(L"Importing", L"Reading the file");
    ASSERT_TRUE(WaitFor([&] { return activity.IsUp(); }));
    HWND window = activity.Window();
    HWND button = GetDlgItem(window, ActivityDialog::kCancelButtonId);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Text(button), L"Stop it");
    // The button lies below the bar, inside the window.
    const RECT bar = WindowRect(GetDlgItem(window, IDC_ACTIVITY_PROGRESS));
    const RECT place = WindowRect(button);
    const RECT whole = WindowRect(window);
    EXPECT_GE(place.top, bar.bottom);
    EXPECT_LE(place.bottom, whole.bottom);

    activity.SetProgress(30, 120);
    // Sending a tick makes the window take over the new progress before the position is read: 30 *
    // 200 / 120 = 50.
    SendMessageW(window, WM_TIMER, ActivityDialog::kTimerId, 0);
    EXPECT_EQ(BarPosition(window), 50);  // a quarter of the bar's 200
    activity.SetProgress(500, 120);      // more than all is all
    SendMessageW(window, WM_TIMER, ActivityDialog::kTimerId, 0);
    EXPECT_EQ(BarPosition(window), 200);

    EXPECT_FALSE(activity.CancelRequested());
    // The same message a click on the button would send. It is handled before the call returns, so
    // the flag and the disabled button can be checked at once.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(ActivityDialog::kCancelButtonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    EXPECT_TRUE(activity.CancelRequested());
    EXPECT_FALSE(IsWindowEnabled(button));
    activity.Stop();
    // A window without AllowCancel has no button.
    plain.Start(L"Plain", L"x");
    ASSERT_TRUE(WaitFor([&] { return plain.IsUp(); }));
    EXPECT_EQ(GetDlgItem(plain.Window(), ActivityDialog::kCancelButtonId), nullptr);
    plain.Stop();
}

TEST(ActivityDialog, StopWithoutStartDoesNothing) {
    ActivityDialog activity(nullptr);
    activity.Stop();
    EXPECT_EQ(activity.Window(), nullptr);
    EXPECT_FALSE(activity.IsUp());
}

// Alt+F4 reaches the window though it has no system menu: once it is gone, its handle is not
// kept, so Stop sends nothing to a window that may carry the same handle by then.
TEST(ActivityDialog, ForgetsItsWindowWhenTheWindowClosesByItself) {
    ActivityDialog activity(nullptr);
    activity.Start(L"Closing", L"");
    ASSERT_TRUE(WaitFor([&] { return activity.IsUp(); }));
    HWND window = activity.Window();
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(window); }));
    EXPECT_TRUE(WaitFor([&] { return activity.Window() == nullptr && !activity.IsUp(); }));
    activity.Stop();
    EXPECT_EQ(activity.Window(), nullptr);
}

// Holds back the creation of dialogs on every thread but the test's own.
HHOOK g_delayHook = nullptr;
// Set before the hook is installed, because the hook procedure reads it on other threads.
DWORD g_testThread = 0;
// Goes from 0 to 1 with the first delay. The interlocked exchange lets just one creation win, so
// the 900 ms are spent once.
LONG g_delayed = 0;
LRESULT CALLBACK DelayDialogCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && GetCurrentThreadId() != g_testThread) {
        const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
        // Controls have a parent and pass straight through; only a window without parent or owner
        // is held. Sleeping inside the hook keeps its CreateWindow call from finishing.
        if (!create->lpcs->hwndParent && InterlockedExchange(&g_delayed, 1) == 0) Sleep(900);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(ActivityDialog, StopBeforeTheWindowIsUpStillClosesItWhenItComes) {
    g_testThread = GetCurrentThreadId();
    g_delayed = 0;
    // The dialog's thread does not exist yet and cannot be named, hence thread id 0, which covers
    // all threads.
    g_delayHook = SetWindowsHookExW(WH_CBT, DelayDialogCreation, GetModuleHandleW(nullptr), 0);
    if (!g_delayHook) GTEST_SKIP() << "no process-wide hook on this system";
    ActivityDialog activity(nullptr);
    activity.Start(L"Late", L"");
    const DWORD start = GetTickCount();
    activity.Stop();
    const DWORD took = GetTickCount() - start;
    UnhookWindowsHookEx(g_delayHook);
    // Stop gave up waiting for readiness after half a second, yet returned only once the late
    // window had come and closed itself.
    EXPECT_GE(took, 800u);
    EXPECT_EQ(activity.Window(), nullptr);
    EXPECT_EQ(FindWindowW(nullptr, L"Late"), nullptr);
}

}  // namespace
