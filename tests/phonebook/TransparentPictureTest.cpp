#include <gtest/gtest.h>

#include <iostream>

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
    EXPECT_EQ(red.right - red.left, 12);
    EXPECT_EQ(red.bottom - red.top, 22);
    // Not mirrored: red on the left, blue on the right.
    EXPECT_LT(red.right, blue.left);
    // The picture (38 by 38, its blocks 6 and 8 pixels in) lies over its placeholder: at most
    // the width of the dialog's frame away from it.
    const int pictureLeft = red.left - 6, pictureTop = red.top - 8;
    const int frame = GetSystemMetrics(SM_CXDLGFRAME) + GetSystemMetrics(SM_CXBORDER) + 2;
    std::cout << "[ place ] " << (rightToLeft ? "mirrored" : "left-to-right") << ": placeholder at " << place.left
              << "," << place.top << ", picture at " << pictureLeft << "," << pictureTop << std::endl;
    // Left-to-right it starts at the placeholder's left edge, mirrored at its right edge.
    if (rightToLeft)
        EXPECT_LE(std::abs(pictureLeft + 38 - place.right), frame);
    else
        EXPECT_LE(std::abs(pictureLeft - place.left), frame);
    EXPECT_GE(pictureLeft, place.left - frame);
    EXPECT_LE(pictureLeft + 38, place.right + frame);
    EXPECT_LE(std::abs(pictureTop - place.top), frame);
    EXPECT_EQ(red.top, blue.top);
    // The transparent colour left the dialog's background.
    EXPECT_EQ(screen.Find(kGreen).right, 0);
    EXPECT_EQ(screen.At(pictureLeft + 19, pictureTop + 19), background);
    DeleteObject(bitmap);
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
