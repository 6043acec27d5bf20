#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <utility>

#include "ControlsHost.h"
#include "TransparentPicture.h"

using namespace ctltest;

namespace {

// A 38 by 38 picture on the transparent colour: a red block in its left half and a blue one
// in its right half, so that a mirrored copy would show.
HBITMAP Picture() {
    return MakeImage256(38, 38, [](int x, int y) {
        if (y < 8 || y >= 30) return kGreen;
        if (x >= 6 && x < 18) return kRed;
        if (x >= 20 && x < 32) return kBlue;
        return kGreen;
    });
}

// The dialog's client area as it shows on the screen, left to right whatever its layout.
struct Screen {
    explicit Screen(HWND dialog) : dialog(dialog), dc(GetDC(dialog)) {
        layout = GetLayout(dc);
        SetLayout(dc, 0);
        GetClientRect(dialog, &client);
    }
    ~Screen() {
        SetLayout(dc, layout);
        ReleaseDC(dialog, dc);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    int Dpi() const { return GetDeviceCaps(dc, LOGPIXELSY); }
    RECT Find(COLORREF color) const {
        RECT found = {client.right, client.bottom, 0, 0};
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x)
                if (At(x, y) == color) {
                    found.left = std::min<LONG>(found.left, x);
                    found.top = std::min<LONG>(found.top, y);
                    found.right = std::max<LONG>(found.right, x + 1);
                    found.bottom = std::max<LONG>(found.bottom, y + 1);
                }
        return found;
    }
    HWND dialog;
    HDC dc;
    DWORD layout = 0;
    RECT client = {};
};

// The placeholder's rectangle in the client area as it shows on the screen.
RECT PlaceOnScreen(HWND dialog, HWND placeholder) {
    RECT place, client;
    GetWindowRect(placeholder, &place);
    GetClientRect(dialog, &client);
    POINT origin = {0, 0};
    ClientToScreen(dialog, &origin);  // the client area's left edge on a mirrored dialog is its right
    const bool mirrored = GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL;
    const int left = mirrored ? origin.x - client.right : origin.x;
    return {place.left - left, place.top - origin.y, place.right - left, place.bottom - origin.y};
}

class TransparentPictureTest : public ::testing::TestWithParam<bool> {};

TEST_P(TransparentPictureTest, PaintsThePictureOverItsPlaceholderWithTheBackgroundShowing) {
    const bool rightToLeft = GetParam();
    ControlsHost& host = ControlsHost::Get(rightToLeft);
    HWND dialog = host.Window();
    HWND placeholder = host.Item(kPlaceholder);
    ASSERT_FALSE(IsWindowVisible(placeholder));
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    HBITMAP bitmap = Picture();
    TransparentPicture picture;
    picture.SetBitmap(bitmap);
    picture.SetTransparentColor(kGreen);
    const RECT place = PlaceOnScreen(dialog, placeholder);
    COLORREF background;
    {
        Screen screen(dialog);
        background = screen.At(place.left + 19, place.top + 19);
    }
    picture.Paint(dialog, placeholder);

    Screen screen(dialog);
    const RECT red = screen.Find(kRed), blue = screen.Find(kBlue);
    ASSERT_LT(red.left, red.right) << "nothing painted";
    ASSERT_LT(blue.left, blue.right);
    // The picture is drawn for 96 DPI and grows with the screen's scale (its 12 by 22 blocks too).
    const int dpi = screen.Dpi();
    const int size = MulDiv(38, dpi, 96);
    EXPECT_LE(std::abs((red.right - red.left) - MulDiv(12, dpi, 96)), 1);
    EXPECT_LE(std::abs((red.bottom - red.top) - MulDiv(22, dpi, 96)), 1);
    // Not mirrored: red on the left, blue on the right.
    EXPECT_LT(red.right, blue.left);
    // Centred on its placeholder, which is larger than the picture, in either layout.
    const int pictureLeft = red.left - MulDiv(6, dpi, 96), pictureTop = red.top - MulDiv(8, dpi, 96);
    std::cout << "[ place ] " << (rightToLeft ? "mirrored" : "left-to-right") << " at " << dpi << " DPI: placeholder "
              << place.left << "," << place.top << "-" << place.right << "," << place.bottom << ", picture at "
              << pictureLeft << "," << pictureTop << std::endl;
    ASSERT_GT(place.right - place.left, size);
    EXPECT_LE(std::abs(pictureLeft - (place.left + (place.right - place.left - size) / 2)), 2);
    EXPECT_LE(std::abs(pictureTop - (place.top + (place.bottom - place.top - size) / 2)), 2);
    EXPECT_EQ(red.top, blue.top);
    // The transparent colour left the dialog's background.
    EXPECT_EQ(screen.Find(kGreen).right, 0);
    EXPECT_EQ(screen.At(pictureLeft + size / 2, pictureTop + size / 2), background);
    DeleteObject(bitmap);
}

// A placeholder smaller than the picture at the screen's scale: the picture shrinks to fit it,
// keeping its proportions, and nothing of it is painted outside.
TEST_P(TransparentPictureTest, APictureLargerThanItsPlaceholderShrinksIntoIt) {
    ControlsHost& host = ControlsHost::Get(GetParam());
    HWND dialog = host.Window();
    HWND placeholder = host.Item(kPlaceholder);
    RECT before = {};
    GetWindowRect(placeholder, &before);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&before), 2);
    if (before.left > before.right) std::swap(before.left, before.right);
    SetWindowPos(placeholder, nullptr, 0, 0, 19, 30, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    HBITMAP bitmap = Picture();
    TransparentPicture picture;
    picture.SetBitmap(bitmap);
    picture.SetTransparentColor(kGreen);
    picture.Paint(dialog, placeholder);
    const RECT place = PlaceOnScreen(dialog, placeholder);
    {
        Screen screen(dialog);
        const RECT red = screen.Find(kRed), blue = screen.Find(kBlue);
        ASSERT_LT(red.left, red.right) << "nothing painted";
        RECT both = {};
        UnionRect(&both, &red, &blue);
        // 38 by 38 into 19 by 30: half the size, centred from top to bottom.
        EXPECT_GE(both.left, place.left);
        EXPECT_LE(both.right, place.right);
        EXPECT_GE(both.top, place.top);
        EXPECT_LE(both.bottom, place.bottom);
        EXPECT_LE(std::abs((red.right - red.left) - 6), 1);
        EXPECT_LE(std::abs((red.bottom - red.top) - 11), 1);
        EXPECT_LT(red.right, blue.left);
    }
    SetWindowPos(placeholder, nullptr, 0, 0, before.right - before.left, before.bottom - before.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    DeleteObject(bitmap);
}

// Where a picture goes: scaled from 96 DPI, centred, shrunk to fit with its proportions kept.
TEST(TransparentPicturePlace, ScalesCentresAndFits) {
    struct Case {
        RECT placeholder;
        SIZE picture;
        int dpi;
        RECT expected;
    } cases[] = {
        {{10, 20, 60, 70}, {38, 38}, 96, {16, 26, 54, 64}},    // its own size, centred
        {{10, 20, 90, 100}, {38, 38}, 192, {12, 22, 88, 98}},  // twice the size at 200 %
        {{0, 0, 60, 60}, {38, 38}, 144, {1, 1, 58, 58}},       // one and a half
        {{0, 0, 30, 60}, {36, 36}, 96, {0, 15, 30, 45}},       // too wide: the width decides
        {{0, 0, 72, 18}, {36, 36}, 96, {27, 0, 45, 18}},       // too high: the height decides
        {{5, 5, 5, 5}, {36, 36}, 96, {5, 5, 5, 5}},            // no room: nothing
    };
    for (const Case& c : cases) {
        const RECT place = TransparentPicture::Place(c.placeholder, c.picture, c.dpi);
        EXPECT_TRUE(EqualRect(&place, &c.expected))
            << c.dpi << " DPI: " << place.left << "," << place.top << "-" << place.right << "," << place.bottom;
    }
}

TEST_P(TransparentPictureTest, RepeatedPaintsLeaveTheObjectCountsAlone) {
    ControlsHost& host = ControlsHost::Get(GetParam());
    HBITMAP bitmap = Picture();
    TransparentPicture picture;
    picture.SetBitmap(bitmap);
    picture.Paint(host.Window(), host.Item(kPlaceholder));
    const GuiCounts before = CountGuiObjects();
    for (int i = 0; i < 300; ++i) picture.Paint(host.Window(), host.Item(kPlaceholder));
    const GuiCounts after = CountGuiObjects();
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
    EXPECT_EQ(after.windows, before.windows);
    // Without a bitmap or a placeholder nothing happens.
    TransparentPicture empty;
    empty.Paint(host.Window(), host.Item(kPlaceholder));
    picture.Paint(host.Window(), nullptr);
    DeleteObject(bitmap);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TransparentPictureTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RightToLeft" : "LeftToRight";
                         });

}  // namespace
