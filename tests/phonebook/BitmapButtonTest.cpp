#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <iostream>
#include <vector>

#include "BitmapButton.h"
#include "ButtonTooltip.h"
#include "ControlsHost.h"
#include "ModuleInstance.h"
#include "resource.h"

using namespace ctltest;

namespace {

// Records the states a themed button asks for and fills the button with one colour.
struct RecordingTheme : ButtonTheme {
    std::vector<int> states;
    COLORREF fill = kBlue;
    void DrawPushButton(HWND, HDC dc, const RECT& rect, int state) override {
        states.push_back(state);
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    }
    int Last() const { return states.empty() ? 0 : states.back(); }
};

// A 16 by 16 image: the transparent colour with a square of the colour inside (4..11).
HBITMAP SquareImage(COLORREF color, bool colors256 = false) {
    auto paint = [color](int x, int y) { return (x >= 4 && x < 12 && y >= 4 && y < 12) ? color : kGreen; };
    return colors256 ? MakeImage256(16, 16, paint) : MakeImage(16, 16, paint);
}
HBITMAP SolidImage(COLORREF color) {
    return MakeImage(16, 16, [color](int, int) { return color; });
}

bool Contains(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

class BitmapButtonTest : public ::testing::Test {
protected:
    // Attaches the object to one of the host's buttons and lets the host draw it with it.
    void Attach(BitmapButton& button, int id = kButtonA) {
        button.Attach(host.Window(), host.Item(id));
        ControlsHost::Register(host.Item(id), &button);
        attached.push_back(host.Item(id));
    }
    void TearDown() override {
        for (HWND window : attached) ControlsHost::Register(window, nullptr);
        ControlsHost::Pump();
    }
    // Draws the button on a canvas of its size filled with the colour.
    void DrawOn(BitmapButton& button, Canvas& canvas, UINT state) {
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_BUTTON;
        item.CtlID = GetDlgCtrlID(button.Button());
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = state;
        item.hwndItem = button.Button();
        item.hDC = canvas.dc();
        item.rcItem = {0, 0, canvas.Width(), canvas.Height()};
        button.Draw(item);
    }
    // The state a themed button asks its theme for after a draw in the item state.
    int ThemedState(BitmapButton& button, RecordingTheme& theme, UINT state) {
        Canvas canvas(21, 22, RGB(1, 2, 3));
        DrawOn(button, canvas, state);
        return theme.Last();
    }

    ControlsHost& host = ControlsHost::Get();
    std::vector<HWND> attached;
};

// Sizes in dialog units: the button keeps its template's size (15 by 14 units here) at every
// screen scale, and the picture fills the image box (10 by 9 units) with its own proportions,
// centred and clear of the bevel.
TEST_F(BitmapButtonTest, AttachSizesTheButtonInDialogUnitsAndCentresThePicture) {
    BitmapButton standard(nullptr);
    ASSERT_TRUE(standard.AdoptImages(SolidImage(kRed), nullptr));
    Attach(standard, kButtonA);
    RECT size = {0, 0, 15, 14}, box = {0, 0, 10, 9};
    MapDialogRect(host.Window(), &size);
    MapDialogRect(host.Window(), &box);
    RECT window;
    GetWindowRect(host.Item(kButtonA), &window);
    EXPECT_EQ(window.right - window.left, size.right);
    EXPECT_EQ(window.bottom - window.top, size.bottom);
    const LONG side = std::min({box.right, box.bottom, size.right - 6, size.bottom - 6});  // a square picture
    EXPECT_EQ(standard.ImageSize().cx, side);
    EXPECT_EQ(standard.ImageSize().cy, side);
    EXPECT_EQ(standard.ImageOffset().x, (size.right - side) / 2);
    EXPECT_EQ(standard.ImageOffset().y, (size.bottom - side) / 2);

    // A button given its own size (in dialog units) with a flat image box for a 14 by 10 picture.
    BitmapButton chevron(nullptr);
    chevron.buttonWidth = 20;
    chevron.buttonHeight = 16;
    chevron.imageBoxHeight = 11;
    ASSERT_TRUE(chevron.AdoptImages(MakeImage(14, 10, [](int, int) { return kRed; }), nullptr));
    RECT before;
    GetWindowRect(host.Item(kButtonB), &before);
    Attach(chevron, kButtonB);
    GetWindowRect(host.Item(kButtonB), &window);
    RECT own = {0, 0, 20, 16}, small = {0, 0, 10, 7};
    MapDialogRect(host.Window(), &own);
    MapDialogRect(host.Window(), &small);
    EXPECT_EQ(window.left, before.left);  // not moved
    EXPECT_EQ(window.top, before.top);
    EXPECT_EQ(window.right - window.left, own.right);
    EXPECT_EQ(window.bottom - window.top, own.bottom);
    EXPECT_LE(chevron.ImageSize().cx, small.right);
    EXPECT_LE(chevron.ImageSize().cy, small.bottom);
    EXPECT_TRUE(chevron.ImageSize().cx == small.right || chevron.ImageSize().cy == small.bottom);
    EXPECT_NEAR(chevron.ImageSize().cx * 10.0 / chevron.ImageSize().cy, 14.0, 1.5);
    SetWindowPos(host.Item(kButtonB), nullptr, 0, 0, before.right - before.left, before.bottom - before.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A picture is drawn for the size it is shown at: from the double-size set when the small one
// would have to be enlarged, scaled down smoothly (edges between the subject's colour and the
// background blend); at its own size it is copied pixel for pixel.
TEST_F(BitmapButtonTest, PictureIsDrawnForTheButtonsSizeFromTheNearestLargerSet) {
    if (!FindResourceW(GetModuleInstance(), MAKEINTRESOURCEW(IDB_HELP + IDB_DOUBLE_SIZE), RT_BITMAP))
        GTEST_SKIP() << "the program's bitmaps are not built in yet";
    RecordingTheme theme;  // paints the face blue
    BitmapButton button(&theme);
    button.buttonWidth = 30;  // large enough for a picture of more than 16 pixels at any scale
    button.buttonHeight = 28;
    button.imageBoxWidth = 24;
    button.imageBoxHeight = 22;
    ASSERT_TRUE(button.SetImages(IDB_HELP, 0));
    RECT before;
    GetWindowRect(host.Item(kButtonC), &before);
    Attach(button, kButtonC);
    const SIZE picture = button.ImageSize();
    ASSERT_GT(picture.cx, 16);
    RECT face = {};
    GetClientRect(button.Button(), &face);
    Canvas canvas(face.right, face.bottom, RGB(1, 2, 3));
    DrawOn(button, canvas, 0);
    // Black subject pixels, blue background, and blends of the two at the edges; no green.
    int black = 0, blends = 0;
    for (int y = 0; y < face.bottom; ++y)
        for (int x = 0; x < face.right; ++x) {
            const COLORREF c = canvas.At(x, y);
            if (c == kGreen) ADD_FAILURE() << "transparent colour at " << x << "," << y;
            if (c == RGB(0, 0, 0)) ++black;
            else if (c != kBlue && GetRValue(c) == 0 && GetGValue(c) == 0) ++blends;
        }
    EXPECT_GT(black, 0);
    EXPECT_GT(blends, 0) << "edges are smoothed";
    SetWindowPos(host.Item(kButtonC), nullptr, 0, 0, before.right - before.left, before.bottom - before.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TEST_F(BitmapButtonTest, ImageIsStretchedIntoTheImageBox) {
    RecordingTheme theme;
    BitmapButton button(&theme);
    Attach(button);
    ASSERT_TRUE(button.AdoptImages(SolidImage(kRed), nullptr));
    Canvas canvas(21, 22, RGB(1, 2, 3));
    DrawOn(button, canvas, 0);
    const RECT red = canvas.Find(kRed);
    EXPECT_EQ(red.left, button.ImageOffset().x);
    EXPECT_EQ(red.top, button.ImageOffset().y);
    EXPECT_EQ(red.right - red.left, button.ImageSize().cx);
    EXPECT_EQ(red.bottom - red.top, button.ImageSize().cy);
}

// Pixels of RGB(0,128,0) let the background show, in true-colour and 256-colour images alike.
// A right-to-left dialog mirrors its buttons' device contexts; the picture keeps its own
// orientation (a question mark must not turn back to front).
TEST_F(BitmapButtonTest, MirroredButtonKeepsTheImageTheRightWayRound) {
    RecordingTheme theme;
    theme.fill = RGB(9, 9, 9);
    BitmapButton button(&theme);
    Attach(button);
    ASSERT_TRUE(button.AdoptImages(MakeImage(16, 16, [](int x, int) { return x < 8 ? kRed : kBlue; }), nullptr));
    Canvas canvas(21, 22, RGB(1, 2, 3));
    SetLayout(canvas.dc(), LAYOUT_RTL);
    DrawOn(button, canvas, 0);
    EXPECT_EQ(GetLayout(canvas.dc()), static_cast<DWORD>(LAYOUT_RTL));  // given back as it was
    SetLayout(canvas.dc(), 0);
    const RECT red = canvas.Find(kRed);
    const RECT blue = canvas.Find(kBlue);
    ASSERT_FALSE(IsEmpty(red));
    ASSERT_FALSE(IsEmpty(blue));
    EXPECT_LT(red.left, blue.left);  // as seen on the screen: red on the left
}

TEST_F(BitmapButtonTest, TransparentColourLeavesTheBackground) {
    for (bool colors256 : {false, true}) {
        SCOPED_TRACE(colors256 ? "256 colours" : "true colour");
        RecordingTheme theme;  // paints the background blue
        BitmapButton button(&theme);
        Attach(button);
        ASSERT_TRUE(button.AdoptImages(SquareImage(kRed, colors256), nullptr));
        Canvas canvas(21, 22, RGB(1, 2, 3));
        DrawOn(button, canvas, 0);
        EXPECT_TRUE(IsEmpty(canvas.Find(kGreen)));
        const RECT red = canvas.Find(kRed);
        ASSERT_FALSE(IsEmpty(red));
        const POINT at = button.ImageOffset();
        // The image's corners were transparent: the background is there.
        EXPECT_EQ(canvas.At(at.x, at.y), kBlue);
        EXPECT_EQ(canvas.At(at.x + button.ImageSize().cx - 1, at.y + button.ImageSize().cy - 1), kBlue);
        EXPECT_EQ(canvas.At((red.left + red.right) / 2, (red.top + red.bottom) / 2), kRed);
        EXPECT_TRUE(Contains(RECT{at.x, at.y, at.x + button.ImageSize().cx, at.y + button.ImageSize().cy}, red.left,
                             red.top));
    }
}

// In high-contrast mode a picture takes the system's button text colour (grey text when
// disabled) whatever its own colours, so a dark subject never vanishes on a dark face; it comes
// back in colour when the mode ends.
TEST_F(BitmapButtonTest, HighContrastDrawsThePictureInTheSystemColours) {
    struct FixedContrast : ContrastSetting {
        bool on = false;
        bool IsHighContrast() const override { return on; }
    } contrast;
    BitmapButton button(nullptr);
    button.SetContrastSetting(&contrast);
    Attach(button);
    ASSERT_TRUE(button.AdoptImages(SquareImage(kRed), SquareImage(kGrey)));
    auto centre = [&](UINT state) {
        Canvas canvas(21, 22, RGB(1, 2, 3));
        DrawOn(button, canvas, state);
        const POINT at = button.ImageOffset();
        return canvas.At(at.x + button.ImageSize().cx / 2, at.y + button.ImageSize().cy / 2);
    };
    ASSERT_EQ(centre(0), kRed);
    contrast.on = true;
    EXPECT_EQ(centre(0), GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(centre(ODS_DISABLED), GetSysColor(COLOR_GRAYTEXT));
    contrast.on = false;
    EXPECT_EQ(centre(0), kRed);
    EXPECT_EQ(centre(ODS_DISABLED), kGrey);
}

TEST_F(BitmapButtonTest, ThemedButtonAsksForTheStateOfTheTable) {
    RecordingTheme theme;
    BitmapButton button(&theme);
    Attach(button);
    ASSERT_TRUE(button.AdoptImages(SquareImage(kRed), nullptr));
    struct Case {
        UINT state;
        int expected;
    } notHot[] = {
        {0, 1},
        {ODS_SELECTED, 3},
        {ODS_DISABLED, 4},
        {ODS_FOCUS, 5},
        {ODS_FOCUS | ODS_SELECTED, 5},
        {ODS_SELECTED | ODS_DISABLED, 3},
    };
    for (const Case& c : notHot) EXPECT_EQ(ThemedState(button, theme, c.state), c.expected) << "state " << c.state;

    // The mouse comes over the button while the dialog is active.
    SetActiveWindow(host.Window());
    ASSERT_NE(GetActiveWindow(), nullptr);
    EXPECT_EQ(SendMessageW(button.Button(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3)), 0);
    ASSERT_TRUE(button.IsHot());
    Case hot[] = {{0, 2}, {ODS_FOCUS, 2}, {ODS_SELECTED, 2}, {ODS_DISABLED, 2}};
    for (const Case& c : hot) EXPECT_EQ(ThemedState(button, theme, c.state), c.expected) << "hot, state " << c.state;
}

TEST_F(BitmapButtonTest, HotTrackingFollowsTheMouse) {
    RecordingTheme theme;
    BitmapButton button(&theme);
    Attach(button);
    ASSERT_TRUE(button.AdoptImages(SquareImage(kRed), nullptr));
    HWND window = button.Button();
    SetActiveWindow(host.Window());
    ASSERT_NE(GetActiveWindow(), nullptr);
    ControlsHost::Pump();

    // With the left button down the button does not light up.
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_FALSE(button.IsHot());

    // The first move lights it up and repaints it in the hot state.
    theme.states.clear();
    EXPECT_EQ(SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3)), 0);
    EXPECT_TRUE(button.IsHot());
    ASSERT_TRUE(ControlsHost::PumpUntil([&] { return !theme.states.empty(); }, 2000));
    EXPECT_EQ(theme.Last(), 2);

    // It asked to hear when the mouse leaves: with the mouse over it and then moved away, the
    // leave notification comes and the button repaints in the normal state.
    POINT saved;
    GetCursorPos(&saved);
    RECT area;
    GetWindowRect(window, &area);
    const POINT centre = {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    ControlsHost::Pump();
    if (SetCursorPos(centre.x, centre.y) && WindowFromPoint(centre) == window) {
        ControlsHost::Pump();
        SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        ASSERT_TRUE(ControlsHost::PumpUntil([&] { return button.IsHot(); }, 2000));
        SetCursorPos(area.right + 200, area.bottom + 200);
        EXPECT_TRUE(ControlsHost::PumpUntil([&] { return !button.IsHot(); }, 3000));
        const int normal = GetFocus() == window ? 5 : 1;  // focused: the default look
        ControlsHost::PumpUntil([&] { return theme.Last() == normal; }, 2000);
        EXPECT_EQ(theme.Last(), normal);
    }
    SetCursorPos(saved.x, saved.y);
    ControlsHost::Pump();

    // Losing the focus ends the highlight too.
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(4, 4));
    EXPECT_TRUE(button.IsHot());
    SendMessageW(window, WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(button.IsHot());

    // So does a move while no window of the thread is active; it is not passed on then.
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(4, 4));
    EXPECT_TRUE(button.IsHot());
    SetActiveWindow(nullptr);
    if (GetActiveWindow() == nullptr) {
        EXPECT_EQ(SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(4, 4)), 0);
        EXPECT_FALSE(button.IsHot());
        // ... and a further move without an active window does not light it up.
        SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
        EXPECT_FALSE(button.IsHot());
    }
    ControlsHost::Pump();
}

TEST_F(BitmapButtonTest, ClassicButtonsDoNotTrackTheMouseAndRepaintOnEnable) {
    BitmapButton button(nullptr);
    Attach(button);
    ASSERT_TRUE(button.AdoptImages(SquareImage(kRed), SquareImage(kGrey)));
    SetActiveWindow(host.Window());
    SendMessageW(button.Button(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    EXPECT_FALSE(button.IsHot());
    ControlsHost::Pump();
    const int before = ControlsHost::drawCount;
    EnableWindow(button.Button(), FALSE);
    ASSERT_TRUE(ControlsHost::PumpUntil([&] { return ControlsHost::drawCount > before; }, 2000));
    EnableWindow(button.Button(), TRUE);
    ControlsHost::Pump();
}

TEST_F(BitmapButtonTest, ClassicPressedImageMovesOnePixelDownOnASunkenFace) {
    BitmapButton button(nullptr);
    Attach(button);
    ASSERT_TRUE(button.AdoptImages(SquareImage(kRed), nullptr));
    Canvas raised(21, 22, RGB(1, 2, 3)), pressed(21, 22, RGB(1, 2, 3));
    DrawOn(button, raised, 0);
    DrawOn(button, pressed, ODS_SELECTED);
    const RECT up = raised.Find(kRed), down = pressed.Find(kRed);
    ASSERT_FALSE(IsEmpty(up));
    EXPECT_EQ(down.top, up.top + 1);
    EXPECT_EQ(down.bottom, up.bottom + 1);
    EXPECT_EQ(down.left, up.left);
    EXPECT_EQ(down.right, up.right);

    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    // Raised: highlight along the top and left, shadow along the bottom and right.
    EXPECT_EQ(raised.At(5, 1), highlight);
    EXPECT_EQ(raised.At(1, 5), highlight);
    EXPECT_EQ(raised.At(5, 20), shadow);
    EXPECT_EQ(raised.At(19, 5), shadow);
    // Pressed: a black outline with one shadow line along the top and one along the left.
    EXPECT_EQ(pressed.At(5, 0), RGB(0, 0, 0));
    EXPECT_EQ(pressed.At(5, 1), shadow);
    EXPECT_EQ(pressed.At(1, 5), shadow);
    EXPECT_EQ(pressed.At(19, 5), GetSysColor(COLOR_BTNFACE));
}

TEST_F(BitmapButtonTest, FocusedButtonShowsTheFocusRectangleOnTheImageBox) {
    RecordingTheme theme;
    BitmapButton button(&theme);
    Attach(button);
    Canvas plain(21, 22, RGB(1, 2, 3)), focused(21, 22, RGB(1, 2, 3));
    DrawOn(button, plain, 0);
    DrawOn(button, focused, ODS_FOCUS);
    const POINT at = button.ImageOffset();
    int changed = 0;
    for (int x = 0; x < 21; ++x)
        for (int y = 0; y < 22; ++y)
            if (plain.At(x, y) != focused.At(x, y)) {
                ++changed;
                EXPECT_TRUE(x == at.x || y == at.y || x == 21 - at.x - 1 || y == 22 - at.y - 1) << x << "," << y;
            }
    EXPECT_GT(changed, 0);
}

TEST_F(BitmapButtonTest, DisabledButtonWithoutADisabledImageDrawsOnlyItsFrame) {
    for (bool themed : {false, true}) {
        SCOPED_TRACE(themed ? "themed" : "classic");
        RecordingTheme theme;
        BitmapButton withImage(themed ? &theme : nullptr), without(themed ? &theme : nullptr);
        Attach(withImage, kButtonA);
        Attach(without, kButtonB);
        ASSERT_TRUE(withImage.AdoptImages(SquareImage(kRed), nullptr));
        Canvas drawn(21, 22, RGB(1, 2, 3)), frame(21, 22, RGB(1, 2, 3));
        DrawOn(withImage, drawn, ODS_DISABLED);
        DrawOn(without, frame, ODS_DISABLED);
        EXPECT_TRUE(IsEmpty(drawn.Find(kRed)));
        EXPECT_TRUE(drawn.SameAs(frame));

        // With a disabled image, that one shows.
        ASSERT_TRUE(withImage.AdoptImages(SquareImage(kRed), SquareImage(kGrey)));
        Canvas grey(21, 22, RGB(1, 2, 3));
        DrawOn(withImage, grey, ODS_DISABLED);
        EXPECT_TRUE(IsEmpty(grey.Find(kRed)));
        EXPECT_FALSE(IsEmpty(grey.Find(kGrey)));
    }
}

TEST_F(BitmapButtonTest, SetImagesFailsWithoutChangingAnythingWhenTheNormalImageIsMissing) {
    RecordingTheme theme;
    BitmapButton button(&theme);
    Attach(button);
    ASSERT_TRUE(button.AdoptImages(SquareImage(kRed), nullptr));
    EXPECT_FALSE(button.SetImages(1, 0));  // no bitmap 1 in the program
    Canvas canvas(21, 22, RGB(1, 2, 3));
    DrawOn(button, canvas, 0);
    EXPECT_FALSE(IsEmpty(canvas.Find(kRed)));  // the earlier image is still there

    // The program's own bitmaps, once they are built into it.
    if (!FindResourceW(GetModuleInstance(), MAKEINTRESOURCEW(IDB_NEW_ENTRY), RT_BITMAP) ||
        !FindResourceW(GetModuleInstance(), MAKEINTRESOURCEW(IDB_HELP), RT_BITMAP))
        GTEST_SKIP() << "the program's bitmaps are not built in yet";
    EXPECT_TRUE(button.SetImages(IDB_NEW_ENTRY, IDB_NEW_ENTRY_DISABLED));
    EXPECT_TRUE(button.SetImages(IDB_HELP, 0));
    EXPECT_FALSE(button.SetImages(IDB_HELP, 1));  // the normal image is kept, the result says the other failed
}

// The system's own visual styles, when they are on: the theme library draws the face.
TEST_F(BitmapButtonTest, SystemThemeDrawsTheFaceThroughTheThemeLibrary) {
    BitmapButton button;
    if (!button.IsThemed()) GTEST_SKIP() << "visual styles are off on this system";
    Attach(button);
    ASSERT_TRUE(button.AdoptImages(SquareImage(kRed), nullptr));
    Canvas canvas(21, 22, RGB(1, 2, 3));
    DrawOn(button, canvas, 0);
    EXPECT_NE(canvas.At(10, 2), RGB(1, 2, 3));  // the face was painted
    EXPECT_FALSE(IsEmpty(canvas.Find(kRed)));
    EXPECT_TRUE(IsEmpty(canvas.Find(kGreen)));
}

TEST_F(BitmapButtonTest, DestructionGivesTheButtonItsProcedureBack) {
    HWND window = host.Item(kButtonC);
    const LONG_PTR original = GetWindowLongPtrW(window, GWLP_WNDPROC);
    {
        BitmapButton button(nullptr);
        Attach(button, kButtonC);
        EXPECT_NE(GetWindowLongPtrW(window, GWLP_WNDPROC), original);
        ControlsHost::Register(window, nullptr);
    }
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_WNDPROC), original);
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 0);
}

// A tooltip that watches the button's mouse messages hooks the button after the BitmapButton.
// When the object goes first, putting back the procedure it replaced would unhook the
// tooltip's too: the procedure stays as it is and every message still reaches the button.
TEST_F(BitmapButtonTest, DestructionLeavesAProcedureHookedAfterItAlone) {
    HWND dialog = ControlsHost::CreateHidden();
    ASSERT_NE(dialog, nullptr);
    HWND window = GetDlgItem(dialog, kButtonA);
    auto* button = new BitmapButton(nullptr);
    button->Attach(dialog, window);
    const LONG_PTR ours = GetWindowLongPtrW(window, GWLP_WNDPROC);
    HWND tooltip = AddButtonTooltip(dialog, kButtonA, L"Add to the personal phone book");
    ASSERT_NE(tooltip, nullptr);
    const LONG_PTR tooltips = GetWindowLongPtrW(window, GWLP_WNDPROC);
    if (tooltips == ours) {
        delete button;
        DestroyWindow(dialog);
        GTEST_SKIP() << "this tooltip does not hook its tool's window procedure";
    }
    delete button;
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_WNDPROC), tooltips);
    // The button still answers as a button, through the tooltip's procedure and ours.
    wchar_t text[8] = {};
    EXPECT_EQ(GetWindowTextW(window, text, 8), 1);
    EXPECT_STREQ(text, L"A");
    SendMessageW(window, BM_SETSTATE, TRUE, 0);
    EXPECT_TRUE(SendMessageW(window, BM_GETSTATE, 0, 0) & BST_PUSHED);
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_TRUE(DestroyWindow(dialog));
}

// Button 1410 of the main dialog goes while its dialog and its object stay.
TEST_F(BitmapButtonTest, ButtonDestroyedBeforeItsObjectIsLeftAlone) {
    HWND dialog = ControlsHost::CreateHidden();
    ASSERT_NE(dialog, nullptr);
    HWND window = GetDlgItem(dialog, kButtonB);
    HWND other = nullptr;
    LONG_PTR procedure = 0;
    {
        BitmapButton button(nullptr);
        button.Attach(dialog, window);
        ASSERT_TRUE(button.AdoptImages(SquareImage(kRed), nullptr));
        ASSERT_NE(AddButtonTooltip(dialog, kButtonB, L"Tip"), nullptr);
        EXPECT_TRUE(DestroyWindow(window));
        EXPECT_FALSE(IsWindow(window));
        // A window made now may get the same handle; the object must not touch it.
        other = CreateWindowExW(0, L"Button", L"other", WS_CHILD | BS_PUSHBUTTON, 0, 0, 10, 10, dialog, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(other, nullptr);
        SetWindowLongPtrW(other, GWLP_USERDATA, 77);
        procedure = GetWindowLongPtrW(other, GWLP_WNDPROC);
    }
    EXPECT_EQ(GetWindowLongPtrW(other, GWLP_WNDPROC), procedure);
    EXPECT_EQ(GetWindowLongPtrW(other, GWLP_USERDATA), 77);
    EXPECT_TRUE(DestroyWindow(dialog));
}

TEST(ButtonTooltip, RegistersTheControlAsItsOnlyTool) {
    ControlsHost& host = ControlsHost::Get();
    HWND dialog = ControlsHost::CreateHidden();
    ASSERT_NE(dialog, nullptr);
    HWND control = GetDlgItem(dialog, kButtonA);
    std::wstring longText(300, L'x');
    longText[0] = L'&';  // no prefix processing
    HWND tooltip = AddButtonTooltip(dialog, kButtonA, longText.c_str());
    ASSERT_NE(tooltip, nullptr);
    wchar_t className[64] = {};
    GetClassNameW(tooltip, className, 64);
    EXPECT_STREQ(className, L"tooltips_class32");
    const LONG_PTR style = GetWindowLongPtrW(tooltip, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_TRUE(style & TTS_ALWAYSTIP);
    EXPECT_TRUE(style & TTS_NOPREFIX);
    EXPECT_TRUE(GetWindowLongPtrW(tooltip, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_FALSE(IsWindowVisible(tooltip));
    EXPECT_EQ(SendMessageW(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);

    wchar_t text[400] = {};
    TOOLINFOW tool = {};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = control;
    tool.uId = 1;
    tool.lpszText = text;
    ASSERT_TRUE(SendMessageW(tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)));
    EXPECT_TRUE(tool.uFlags & TTF_SUBCLASS);
    EXPECT_EQ(tool.rect.left, 1);
    EXPECT_EQ(tool.rect.top, 1);
    EXPECT_EQ(tool.rect.right, 25);
    EXPECT_EQ(tool.rect.bottom, 25);
    EXPECT_EQ(std::wstring(text), longText.substr(0, 259));

    EXPECT_EQ(AddButtonTooltip(dialog, 4242, L"no such control"), nullptr);
    EXPECT_TRUE(DestroyWindow(dialog));
    EXPECT_FALSE(IsWindow(tooltip));  // gone with the control's dialog
    (void)host;
}

// Every pen, brush, memory DC and mask made while drawing is put back and deleted: a button
// redrawn 10,000 times, in every state and look, leaves the counts where they were.
TEST_F(BitmapButtonTest, TenThousandRedrawsLeaveTheObjectCountsAlone) {
    RecordingTheme recording;
    BitmapButton classic(nullptr), system, injected(&recording);
    Attach(classic, kButtonA);
    Attach(system, kButtonB);
    Attach(injected, kButtonC);
    for (BitmapButton* b : {&classic, &system, &injected})
        ASSERT_TRUE(b->AdoptImages(SquareImage(kRed, true), SquareImage(kGrey)));
    SetActiveWindow(host.Window());
    auto redrawAll = [&](int round) {
        for (int id : {kButtonA, kButtonB, kButtonC}) {
            HWND window = host.Item(id);
            const int step = round % 4;
            SendMessageW(window, BM_SETSTATE, step == 1, 0);
            EnableWindow(window, step != 2);
            if (step == 3) SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
            RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        }
        // Focused drawing goes straight to the object.
        Canvas canvas(21, 22, RGB(1, 2, 3));
        DRAWITEMSTRUCT item = {ODT_BUTTON, 0, 0, ODA_DRAWENTIRE, ODS_FOCUS | (round % 2 ? ODS_SELECTED : 0u),
                               nullptr, canvas.dc(), {0, 0, 21, 22}, 0};
        for (BitmapButton* b : {&classic, &system, &injected}) {
            item.hwndItem = b->Button();
            b->Draw(item);
        }
    };
    for (int round = 0; round < 20; ++round) redrawAll(round);  // the system's caches fill up
    ControlsHost::Pump();
    const GuiCounts before = CountGuiObjects();
    const int drawsBefore = ControlsHost::drawCount;
    for (int round = 0; ControlsHost::drawCount - drawsBefore < 10000; ++round) {
        redrawAll(round);
        if (round % 64 == 0) ControlsHost::Pump();
    }
    ControlsHost::Pump();
    const GuiCounts after = CountGuiObjects();
    std::cout << "[ counts ] " << ControlsHost::drawCount - drawsBefore << " redraws: GDI objects "
              << before.gdiObjects << " -> " << after.gdiObjects << ", windows " << before.windows << " -> "
              << after.windows << std::endl;
    EXPECT_GE(ControlsHost::drawCount - drawsBefore, 10000);
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
    EXPECT_EQ(after.windows, before.windows);
    for (int id : {kButtonA, kButtonB, kButtonC}) {
        EnableWindow(host.Item(id), TRUE);
        SendMessageW(host.Item(id), BM_SETSTATE, FALSE, 0);
    }
}

// Dialogs with image buttons and tooltips made and destroyed many times leave nothing behind;
// the images go with their objects.
TEST(ButtonLifetimes, CreatingAndDestroyingButtonsAndTooltipsLeavesTheCountsAlone) {
    ControlsHost::Get();
    auto cycle = [] {
        HWND dialog = ControlsHost::CreateHidden();
        if (!dialog) return false;
        BitmapButton first(nullptr), second;
        first.Attach(dialog, GetDlgItem(dialog, kButtonA));
        second.Attach(dialog, GetDlgItem(dialog, kButtonB));
        first.AdoptImages(SquareImage(kRed), SquareImage(kGrey));
        second.AdoptImages(SquareImage(kRed, true), nullptr);
        AddButtonTooltip(dialog, kButtonA, L"first");
        AddButtonTooltip(dialog, kButtonB, L"second");
        Canvas canvas(21, 22, RGB(1, 2, 3));
        DRAWITEMSTRUCT item = {ODT_BUTTON, kButtonA, 0, ODA_DRAWENTIRE, ODS_SELECTED, first.Button(), canvas.dc(),
                               {0, 0, 21, 22}, 0};
        first.Draw(item);
        item.hwndItem = second.Button();
        second.Draw(item);
        // Half of them lose their button before the dialog goes, as button 1410 does.
        static int n = 0;
        if (++n % 2) DestroyWindow(GetDlgItem(dialog, kButtonB));
        return DestroyWindow(dialog) != FALSE;
    };
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(cycle());
    ControlsHost::Pump();
    const GuiCounts before = CountGuiObjects();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(cycle());
    ControlsHost::Pump();
    const GuiCounts after = CountGuiObjects();
    std::cout << "[ counts ] 100 dialogs with buttons and tooltips: GDI objects " << before.gdiObjects
              << " -> " << after.gdiObjects << ", windows " << before.windows << " -> " << after.windows
              << std::endl;
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
    EXPECT_EQ(after.windows, before.windows);
}

}  // namespace
