// The check list on a real dialog: toggling by keyboard and mouse, the owner's notification, the
// accessibility event, drawing, and the check records' lives.
#include <windows.h>
#include <uxtheme.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "DialogTemplateBuilder.h"
#include "FieldCheckList.h"
#include "ModuleInstance.h"
#include "PhonebookTestSupport.h"
#include "resources/resource.h"

// Counts the live 4-byte blocks (the size of a check record) while a test asks for it, so a
// record that is never freed shows.
namespace {
constexpr int kTrackedSlots = 512;
bool g_tracking = false;
// A fixed array, because this is filled from inside operator new: a container that allocates would
// call back into it.
void* g_tracked[kTrackedSlots] = {};
int g_liveRecords = 0;

// Takes the first free slot. When all 512 are taken the block is left out of the count.
void Track(void* block) {
    for (void*& slot : g_tracked)
        if (!slot) {
            slot = block;
            ++g_liveRecords;
            return;
        }
}
// A block that isn't in the table is ignored, so freeing something allocated before tracking began
// doesn't lower the count.
void Untrack(void* block) {
    for (void*& slot : g_tracked)
        if (slot == block) {
            slot = nullptr;
            --g_liveRecords;
            return;
        }
}
}  // namespace

// Replaces the global operator for the whole test program, not just for this test. A request for 0
// bytes still gets a block, since new may not return null.
void* operator new(std::size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    // Goes by size alone, so another 4-byte allocation made while tracking is on counts as a
    // record too.
    if (g_tracking && size == sizeof(int32_t)) Track(block);
    return block;
}
void operator delete(void* block) noexcept {
    if (g_tracking && block) Untrack(block);
    std::free(block);
}
// The compiler may call the sized or the unsized form, so both have to untrack; otherwise a freed
// record could still be counted as live.
void operator delete(void* block, std::size_t) noexcept {
    if (g_tracking && block) Untrack(block);
    std::free(block);
}

namespace {

constexpr int kListId = 1219;
const wchar_t* const kItems[] = {L"Name", L"First name", L"Last name", L"Fax number", L"Organization"};

// A dialog holding an owner-drawn list box as the import and export dialog holds its field list;
// it forwards drawing and deletion to the check list and notes the notifications it gets.
class CheckListDialog {
public:
    explicit CheckListDialog(bool show) {
        DialogTemplateBuilder t(DS_MODALFRAME | WS_POPUP | WS_CAPTION, 0, 20, 20, 160, 100, L"Fields");
        // With LBS_HASSTRINGS the list box keeps the texts itself, although the owner draws the
        // items, so the item data is free for other use.
        t.Add(WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                  LBS_NOTIFY,
              0, kListId, 7, 7, 137, 60, L"ListBox");
        t.Add(WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, IDOK, 7, 75, 50, 14, L"Button", L"OK");
        // WM_INITDIALOG arrives during this call, so the check list is attached before any item is
        // added. The window member is still null then, which is why Proc works with the handle it
        // is given.
        window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr,
                                            &CheckListDialog::Proc, reinterpret_cast<LPARAM>(this));
        list = GetDlgItem(window, kListId);
        if (show) ShowWindow(window, SW_SHOWNOACTIVATE);
        pbtest::ListHost::Pump();
    }
    ~CheckListDialog() {
        // A test may have destroyed the window already.
        if (IsWindow(window)) DestroyWindow(window);
    }

    // Empties the list and fills it again, every item unchecked and none selected.
    void Refill() {
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        for (const wchar_t* item : kItems)
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        SendMessageW(list, LB_SETTOPINDEX, 0, 0);
        EnableWindow(list, TRUE);
        toggles.clear();
        // Cleared after the reset and not before it, because LB_RESETCONTENT makes the list report
        // each old item with WM_DELETEITEM, and those would otherwise be noted for the new test.
        deletedData.clear();
    }
    RECT ItemRect(int index) const {
        RECT rect = {};
        SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
        return rect;
    }
    // The coordinates are relative to the list's client area. The button is released as well,
    // because a list box captures the mouse when it is pressed.
    void Click(int x, int y) {
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        pbtest::ListHost::Pump();
    }
    // Sent straight to the list, past TranslateMessage, so no WM_CHAR follows; the toggle has to
    // come from the key messages themselves.
    void Space() {
        SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0x00390001);
        SendMessageW(list, WM_KEYUP, VK_SPACE, 0xC0390001);
        pbtest::ListHost::Pump();
    }
    int Selected() const { return static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)); }

    HWND window = nullptr;
    HWND list = nullptr;
    FieldCheckList checks;
    // The wParam and lParam of each toggle notification, in the order of arrival.
    std::vector<std::pair<WPARAM, LPARAM>> toggles;
    // The item data of each deleted item, noted whether or not the item ever had a check record.
    std::vector<ULONG_PTR> deletedData;

private:
    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
            reinterpret_cast<CheckListDialog*>(lParam)->checks.Attach(GetDlgItem(window, kListId));
            return FALSE;
        }
        auto* self = reinterpret_cast<CheckListDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Messages sent before WM_INITDIALOG, such as WM_MEASUREITEM for an owner-drawn list, find
        // no object yet and get the default handling.
        if (!self) return FALSE;
        switch (message) {
            case WM_DELETEITEM:
                // Noted before forwarding, and then passed on to the check list like a drawing
                // request, so that it can free the item's record.
                self->deletedData.push_back(reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->itemData);
                [[fallthrough]];
            case WM_DRAWITEM:
                if (self->checks.ForwardFromOwner(message, wParam, lParam)) {
                    // A dialog procedure's return value only says that the message was handled;
                    // the result the sender sees is stored here.
                    SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
                    return TRUE;
                }
                return FALSE;
            case WM_COMMAND:
                // The high word is the notification code. The list's other notifications, such as
                // a change of selection, come the same way and are left out.
                if (HIWORD(wParam) == FieldCheckList::kToggled) self->toggles.emplace_back(wParam, lParam);
                return TRUE;
            default:
                return FALSE;
        }
    }
};

// The program's check box strip, read as 32-bit pixels.
struct StripCells {
    int cellWidth = 0;
    int cellHeight = 0;
    std::vector<COLORREF> pixels;  // the whole strip, row by row, top row first
    COLORREF At(int cell, int x, int y) const {
        return pixels[static_cast<size_t>(y) * cellWidth * 3 + cell * cellWidth + x];
    }
};

// Without the resource the result has a cell width of 0 and no pixels, so At may be used only
// after the width has been checked.
StripCells LoadStrip() {
    StripCells cells;
    HBITMAP strip = static_cast<HBITMAP>(LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(IDB_CHECK_STRIP),
                                                    IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!strip) return cells;
    BITMAP info = {};
    GetObjectW(strip, sizeof info, &info);
    cells.cellWidth = info.bmWidth / 3;
    cells.cellHeight = info.bmHeight;
    BITMAPINFO request = {};
    request.bmiHeader.biSize = sizeof request.bmiHeader;
    request.bmiHeader.biWidth = info.bmWidth;
    // A negative height asks for the top row first, the order that At counts on.
    request.bmiHeader.biHeight = -info.bmHeight;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    std::vector<DWORD> bits(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, strip, 0, info.bmHeight, bits.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(strip);
    // A 32-bit bitmap pixel has blue in its low byte, a COLORREF has red there. Reading the pixel
    // with the COLORREF macros therefore swaps the two: 0x00112233 becomes RGB(0x11, 0x22, 0x33),
    // which is 0x00332211.
    for (DWORD bgr : bits) cells.pixels.push_back(RGB(GetBValue(bgr), GetGValue(bgr), GetRValue(bgr)));
    return cells;
}

// What the list draws, captured through WM_PRINTCLIENT into a bitmap of our own.
class Capture {
public:
    // The picture is taken once, here. What happens to the list afterwards doesn't change it, so a
    // test can restore the theme or the enabled state at once and look at the pixels later.
    explicit Capture(HWND list) {
        RECT client = {};
        GetClientRect(list, &client);
        m_width = client.right;
        m_height = client.bottom;
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = m_width;
        info.bmiHeader.biHeight = -m_height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        HDC screen = GetDC(nullptr);
        m_dc = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // These pixels belong to the bitmap and are gone when the destructor deletes it.
        m_bits = static_cast<const DWORD*>(bits);
        m_old = SelectObject(m_dc, m_bitmap);
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0));
        if (font) SelectObject(m_dc, font);
        SendMessageW(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(m_dc), PRF_CLIENT | PRF_ERASEBKGND);
        // GDI may hold back drawing calls, so they are flushed before the pixels are read from
        // memory.
        GdiFlush();
    }
    ~Capture() {
        // The bitmap has to be out of the device context before it can be deleted.
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    // There is no range check: x and y must lie inside the client area the list had when it was
    // captured.
    COLORREF At(int x, int y) const {
        const DWORD bgr = m_bits[static_cast<size_t>(y) * m_width + x];
        return RGB(GetBValue(bgr), GetGValue(bgr), GetRValue(bgr));
    }
    // The colours found in a rectangle.
    bool Holds(const RECT& area, COLORREF colour) const {
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (At(x, y) == colour) return true;
        return false;
    }

private:
    int m_width = 0;
    int m_height = 0;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    const DWORD* m_bits = nullptr;
};

class FieldCheckListTest : public ::testing::Test {
protected:
    void SetUp() override {
        static CheckListDialog* shared = new CheckListDialog(true);  // kept: see ListHost
        dialog = shared;
        ShowWindow(dialog->window, SW_SHOWNOACTIVATE);
        pbtest::ListHost::Pump();
        dialog->Refill();
    }
    // Hidden between its tests: a visible dialog of this thread would take the activation when a
    // later test's message box closes, and that test's catcher would take it for one of its own.
    void TearDown() override { ShowWindow(dialog->window, SW_HIDE); }
    CheckListDialog* dialog = nullptr;
};

TEST_F(FieldCheckListTest, ItemsWithoutAStateAndMissingItemsReadAsUnchecked) {
    FieldCheckList& checks = dialog->checks;
    EXPECT_EQ(checks.Window(), dialog->list);
    // The item exists but has had no SetCheck yet; the two indexes below have no item at all. All
    // three read as 0.
    EXPECT_EQ(checks.GetCheck(0), 0);
    EXPECT_EQ(checks.GetCheck(-1), 0);
    EXPECT_EQ(checks.GetCheck(99), 0);
    checks.SetCheck(99, 1);
    checks.SetCheck(-1, 1);
    EXPECT_EQ(SendMessageW(dialog->list, LB_GETCOUNT, 0, 0), 5);
    checks.SetCheck(3, 1);
    EXPECT_EQ(checks.GetCheck(3), 1);
    checks.SetCheck(3, 0);
    EXPECT_EQ(checks.GetCheck(3), 0);
}

TEST_F(FieldCheckListTest, SpaceTogglesTheCurrentItemAndTellsTheOwner) {
    FieldCheckList& checks = dialog->checks;
    dialog->Space();  // no current item
    EXPECT_TRUE(dialog->toggles.empty());

    SendMessageW(dialog->list, LB_SETCURSEL, 1, 0);
    dialog->Space();
    EXPECT_EQ(checks.GetCheck(1), 1);
    dialog->Space();
    EXPECT_EQ(checks.GetCheck(1), 0);
    ASSERT_EQ(dialog->toggles.size(), 2u);
    // The usual form of a control's WM_COMMAND: the id in the low word, the code in the high word
    // and the list's handle in lParam.
    EXPECT_EQ(dialog->toggles[0].first, MAKEWPARAM(kListId, FieldCheckList::kToggled));
    EXPECT_EQ(dialog->toggles[0].second, reinterpret_cast<LPARAM>(dialog->list));
    for (int i : {0, 2, 3, 4}) EXPECT_EQ(checks.GetCheck(i), 0) << i;
}

TEST_F(FieldCheckListTest, AClickTogglesOnlyInTheCheckStrip) {
    FieldCheckList& checks = dialog->checks;
    const int area = FieldCheckList::CheckAreaWidth();
    // The strip holds three cells of 11 by 11: unchecked, checked, and one more.
    const StripCells strip = LoadStrip();
    EXPECT_EQ(strip.cellWidth, 11);
    EXPECT_EQ(strip.cellHeight, 11);
    // The strip's 11 pixels and 2 more make 13, so x from 0 to 12 toggles. The clicks below try 1,
    // then 12 as the last column inside, then 13 as the first one outside.
    EXPECT_EQ(area, strip.cellWidth + 2);

    const RECT item2 = dialog->ItemRect(2);
    const int middle = (item2.top + item2.bottom) / 2;
    dialog->Click(1, middle);
    EXPECT_EQ(checks.GetCheck(2), 1);
    // The click must still reach the list box's own handling, which selects the item and takes the
    // focus.
    EXPECT_EQ(dialog->Selected(), 2);
    EXPECT_EQ(GetFocus(), dialog->list);
    ASSERT_EQ(dialog->toggles.size(), 1u);

    dialog->Click(area - 1, middle);
    EXPECT_EQ(checks.GetCheck(2), 0);

    // On the text: selects without toggling.
    const RECT item4 = dialog->ItemRect(4);
    dialog->Click(area, (item4.top + item4.bottom) / 2);
    EXPECT_EQ(checks.GetCheck(4), 0);
    EXPECT_EQ(dialog->Selected(), 4);

    // Below the last item: nothing.
    dialog->Click(1, item4.bottom + 2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(checks.GetCheck(i), 0) << i;
    EXPECT_EQ(dialog->toggles.size(), 2u);
}

TEST_F(FieldCheckListTest, AClickOnAScrolledListTogglesTheItemUnderIt) {
    FieldCheckList& checks = dialog->checks;
    // 17 items are more than the list can show, so it can scroll.
    for (int i = 0; i < 12; ++i)
        SendMessageW(dialog->list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"More"));
    SendMessageW(dialog->list, LB_SETTOPINDEX, 6, 0);
    // Read back, because the list may settle on another top item than the one asked for.
    const int top = static_cast<int>(SendMessageW(dialog->list, LB_GETTOPINDEX, 0, 0));
    ASSERT_GT(top, 0);
    const RECT first = dialog->ItemRect(top);
    dialog->Click(2, (first.top + first.bottom) / 2);
    EXPECT_EQ(checks.GetCheck(top), 1);
    // The click is near the top of the window, where item 0 would be if scrolling were ignored.
    EXPECT_EQ(checks.GetCheck(0), 0);
}

// Globals, because a WinEvent callback gets no pointer from the one who set the hook.
HWND g_eventWindow = nullptr;
std::vector<std::pair<LONG, LONG>> g_events;
void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
    // The hook covers the whole process, so events of other windows are dropped here.
    if (window == g_eventWindow) g_events.emplace_back(object, child);
}

TEST_F(FieldCheckListTest, AStateChangeIsAnnouncedToAccessibilityTools) {
    g_eventWindow = dialog->list;
    g_events.clear();
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_STATECHANGE, nullptr,
                                         OnWinEvent, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    dialog->checks.SetCheck(2, 1);
    SendMessageW(dialog->list, LB_SETCURSEL, 4, 0);
    dialog->Space();
    // Out-of-context events reach this thread through its message queue, so it has to pump to get
    // them. It gives up after 20 rounds of 10 ms.
    for (int i = 0; i < 20 && g_events.size() < 2; ++i) {
        pbtest::ListHost::Pump();
        Sleep(10);
    }
    UnhookWinEvent(hook);
    // Child ids count from 1, so items 2 and 4 are announced as 3 and 5. A change by SetCheck and
    // one by the keyboard are both announced.
    const std::vector<std::pair<LONG, LONG>> expected = {{OBJID_CLIENT, 3}, {OBJID_CLIENT, 5}};
    EXPECT_EQ(g_events, expected);
}

// Without a visual style for the list, the check box is the strip's cell for the item's state.
TEST_F(FieldCheckListTest, UnthemedItDrawsTheStripCellOfEachStateAndTheTextPastIt) {
    FieldCheckList& checks = dialog->checks;
    // The blank names switch the visual style off for this window. It is put back right after the
    // capture, because later tests use the same dialog.
    SetWindowTheme(dialog->list, L" ", L" ");
    checks.SetCheck(1, 1);
    checks.SetCheck(2, 0);
    SendMessageW(dialog->list, LB_SETCURSEL, 2, 0);
    const StripCells strip = LoadStrip();
    ASSERT_GT(strip.cellWidth, 0);
    const Capture capture(dialog->list);
    SetWindowTheme(dialog->list, nullptr, nullptr);

    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    for (int index : {0, 1, 2}) {
        SCOPED_TRACE(index);
        const RECT item = dialog->ItemRect(index);
        const int height = item.bottom - item.top;
        // The box is centred and then moved down by one pixel: in an item 16 high, (16 - 11) / 2
        // gives 2 and the box starts at 3. In an item lower than the cell it starts at 1, and the
        // loop below stops at the item's edge.
        const int top = item.top + std::max(0, (height - strip.cellHeight) / 2) + 1;
        // The check state is also the number of the cell in the strip.
        const int cell = checks.GetCheck(index);
        int differing = 0;
        for (int y = 0; y < strip.cellHeight && top + y < item.bottom; ++y)
            for (int x = 0; x < strip.cellWidth; ++x)
                differing += capture.At(item.left + 1 + x, top + y) != strip.At(cell, x, y);
        EXPECT_EQ(differing, 0) << "the strip's cell " << cell << " is not where it belongs";
        // The selected item, check box and text, is drawn on the highlight colour.
        const COLORREF background = index == 2 ? highlight : window;
        // The box starts one pixel to the right, so the item's corner shows the plain background.
        EXPECT_EQ(capture.At(item.left, item.top), background);
        const RECT text = {item.left + strip.cellWidth + 2, item.top, item.right, item.bottom};
        EXPECT_EQ(capture.At(item.right - 2, item.top + 2), background);
        EXPECT_EQ(capture.Holds(text, highlight), index == 2);
    }
}

// With a visual style, the check box is the style's own, and the text starts past it.
TEST_F(FieldCheckListTest, ThemedItDrawsTheStylesCheckBoxAndTheTextPastIt) {
    FieldCheckList& checks = dialog->checks;
    HTHEME theme = IsAppThemed() ? OpenThemeData(dialog->list, L"Button") : nullptr;
    if (!theme) GTEST_SKIP() << "no visual style in this session";
    checks.SetCheck(1, 1);
    SendMessageW(dialog->list, LB_SETCURSEL, 1, 0);
    const Capture capture(dialog->list);

    for (int index : {0, 1}) {
        SCOPED_TRACE(index);
        const int state = index == 1 ? 5 : 1;  // checked, unchecked
        HDC screen = GetDC(nullptr);
        SIZE part = {};
        // The style decides the size of its box, which needn't be the 11 pixels of the strip.
        ASSERT_TRUE(SUCCEEDED(GetThemePartSize(theme, screen, 3, state, nullptr, TS_DRAW, &part)));
        ReleaseDC(nullptr, screen);
        const RECT item = dialog->ItemRect(index);
        const int height = item.bottom - item.top;
        const COLORREF background = GetSysColor(index == 1 ? COLOR_HIGHLIGHT : COLOR_WINDOW);

        // The same part drawn here on the same background.
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        // One column before the box and two after it are compared as well, so a box drawn at the
        // wrong place or a margin in the wrong colour shows. For a part 13 wide, that makes 16
        // columns.
        info.bmiHeader.biWidth = part.cx + 3;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(background);
        RECT all = {0, 0, part.cx + 3, height};
        // The background goes in first, because a style's part can be partly transparent and lets
        // it through.
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        const int top = std::max<int>(0, (height - part.cy) / 2) + 1;
        RECT box = {1, top, 1 + part.cx, top + part.cy};
        ASSERT_TRUE(SUCCEEDED(DrawThemeBackground(theme, dc, 3, state, &box, nullptr)));
        GdiFlush();
        int differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < part.cx + 3; ++x) {
                const DWORD bgr = static_cast<const DWORD*>(bits)[y * (part.cx + 3) + x];
                differing += capture.At(item.left + x, item.top + y) !=
                             RGB(GetBValue(bgr), GetGValue(bgr), GetRValue(bgr));
            }
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(capture.At(item.right - 2, item.top + 2), background);
    }
    CloseThemeData(theme);
    // A click still toggles only within the strip's width.
    const RECT item = dialog->ItemRect(3);
    dialog->Click(FieldCheckList::CheckAreaWidth(), (item.top + item.bottom) / 2);
    EXPECT_EQ(checks.GetCheck(3), 0);
}

TEST_F(FieldCheckListTest, ADisabledListDrawsGreyTextAndNoHighlight) {
    SendMessageW(dialog->list, LB_SETCURSEL, 1, 0);
    EnableWindow(dialog->list, FALSE);
    const Capture capture(dialog->list);
    EnableWindow(dialog->list, TRUE);
    const int area = FieldCheckList::CheckAreaWidth();
    const RECT item = dialog->ItemRect(1);
    // Leaves out the check box, whose own colours would disturb the search.
    const RECT text = {item.left + area, item.top, item.right, item.bottom};
    EXPECT_FALSE(capture.Holds(text, GetSysColor(COLOR_HIGHLIGHT)));
    // The grey is this fixed value and not a system colour.
    EXPECT_TRUE(capture.Holds(text, RGB(128, 128, 128)));
    EXPECT_FALSE(capture.Holds(text, GetSysColor(COLOR_WINDOWTEXT)));
}

TEST_F(FieldCheckListTest, RecordsGoWithTheirItems) {
    FieldCheckList& checks = dialog->checks;
    g_tracking = true;
    g_liveRecords = 0;
    checks.SetCheck(0, 1);
    checks.SetCheck(3, 1);
    checks.SetCheck(3, 0);  // the same record again
    // Item 3 was checked and unchecked, and keeps its one record with the state 0.
    EXPECT_EQ(g_liveRecords, 2);

    // Moving an item as the dialog does (delete, insert): the state stays behind with the record.
    SendMessageW(dialog->list, LB_DELETESTRING, 3, 0);
    SendMessageW(dialog->list, LB_INSERTSTRING, 2, reinterpret_cast<LPARAM>(kItems[3]));
    // Deleting item 3 freed its record, and the inserted item starts without one, so only item 0's
    // is left. SetCheck then makes a new one.
    EXPECT_EQ(g_liveRecords, 1);
    EXPECT_EQ(checks.GetCheck(2), 0);
    checks.SetCheck(2, 1);
    EXPECT_EQ(checks.GetCheck(2), 1);
    EXPECT_EQ(g_liveRecords, 2);

    SendMessageW(dialog->list, LB_RESETCONTENT, 0, 0);
    // Tracking ends only after the reset, so that the records freed by it are counted down.
    g_tracking = false;
    EXPECT_EQ(g_liveRecords, 0);
    // One from the single deletion and five from the reset, which found four old items and the one
    // inserted.
    EXPECT_EQ(dialog->deletedData.size(), 6u);  // one for each deleted item, records or not
}

TEST_F(FieldCheckListTest, DestroyingTheDialogFreesEveryRecord) {
    g_tracking = true;
    g_liveRecords = 0;
    {
        // A dialog of its own, never shown, because this test destroys it and the shared one has
        // to live on.
        CheckListDialog hidden(false);
        hidden.Refill();
        // Items 0, 2 and 4 are set to 0, and that makes a record too, so there are five.
        for (int i = 0; i < 5; ++i) hidden.checks.SetCheck(i, i % 2);
        EXPECT_EQ(g_liveRecords, 5);
        DestroyWindow(hidden.window);
        // Checked while the object is still alive: destroying the window alone must release the
        // hook.
        EXPECT_FALSE(hidden.checks.IsHooked());
    }
    g_tracking = false;
    EXPECT_EQ(g_liveRecords, 0);
}

}  // namespace
