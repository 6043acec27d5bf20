#include <gtest/gtest.h>

#include "ControlsHost.h"
#include "WindowSubclasser.h"

using namespace ctltest;

namespace {

class CountingSubclasser : public WindowSubclasser {
public:
    int seen = 0;

protected:
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_APP + 1) return ++seen;
        return CallPrevious(window, message, wParam, lParam);
    }
};

// Another component's hook put over ours (as a tooltip does), handing every message on.
WNDPROC g_below = nullptr;
int g_topSeen = 0;
LRESULT CALLBACK TopProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP + 2) ++g_topSeen;
    return CallWindowProcW(g_below, window, message, wParam, lParam);
}

TEST(WindowSubclasser, ObjectGoingUnderAnotherHookLeavesThatHookInPlace) {
    HWND dialog = ControlsHost::CreateHidden();
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, kEdit);
    SetWindowTextW(edit, L"kept");
    auto* ours = new CountingSubclasser;
    ASSERT_TRUE(ours->Hook(edit));
    EXPECT_EQ(SendMessageW(edit, WM_APP + 1, 0, 0), 1);
    g_below = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TopProcedure)));
    ASSERT_NE(g_below, nullptr);

    delete ours;
    // The hook above ours is still there and still sees the window's messages.
    EXPECT_EQ(GetWindowLongPtrW(edit, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&TopProcedure));
    g_topSeen = 0;
    SendMessageW(edit, WM_APP + 2, 0, 0);
    EXPECT_EQ(g_topSeen, 1);
    // Everything reaches the edit control itself; the object is not called any more.
    wchar_t text[16] = {};
    GetWindowTextW(edit, text, 16);
    EXPECT_STREQ(text, L"kept");
    EXPECT_EQ(SendMessageW(edit, WM_APP + 1, 0, 0), 0);
    EXPECT_EQ(GetWindowLongPtrW(edit, GWLP_USERDATA), 0);

    // When the other hook leaves, the chain ends in the edit control as before.
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_below));
    SetWindowTextW(edit, L"again");
    GetWindowTextW(edit, text, 16);
    EXPECT_STREQ(text, L"again");
    EXPECT_TRUE(DestroyWindow(dialog));
}

TEST(WindowSubclasser, WindowGoingFirstIsLetGo) {
    HWND dialog = ControlsHost::CreateHidden();
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, kEdit);
    CountingSubclasser ours;
    ASSERT_TRUE(ours.Hook(edit));
    EXPECT_TRUE(ours.IsHooked());
    EXPECT_TRUE(DestroyWindow(dialog));
    EXPECT_FALSE(ours.IsHooked());
    EXPECT_EQ(ours.HookedWindow(), nullptr);
    // Hooking again works on a new window.
    HWND second = ControlsHost::CreateHidden();
    ASSERT_TRUE(ours.Hook(GetDlgItem(second, kEdit)));
    EXPECT_EQ(SendMessageW(GetDlgItem(second, kEdit), WM_APP + 1, 0, 0), 1);
    EXPECT_TRUE(DestroyWindow(second));
    EXPECT_FALSE(ours.Hook(nullptr));
}

}  // namespace
