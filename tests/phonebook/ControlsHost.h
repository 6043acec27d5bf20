#pragma once
// What the tests of the owner-drawn buttons, tooltips, pictures and edit filters share: a real
// dialog with their controls, test bitmaps made in code, a canvas to draw on and read back,
// and the process's GDI and user object counts.
#include <windows.h>

#include <functional>
#include <map>

#include "GuiObjectCount.h"

class BitmapButton;

namespace ctltest {

constexpr int kButtonA = 1001, kButtonB = 1002, kButtonC = 1003;
constexpr int kEdit = 1101, kOtherEdit = 1102, kMultiLineEdit = 1103;
constexpr int kPlaceholder = 1201;

constexpr COLORREF kGreen = RGB(0, 128, 0);  // the transparent colour
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);

// A modeless dialog (left-to-right or mirrored) with three owner-drawn buttons, three edits
// and a hidden placeholder. WM_DRAWITEM goes to the BitmapButton registered for the control.
// Shown once and kept to the process's end (Wine waits for each shown window that goes away).
class ControlsHost {
public:
    static ControlsHost& Get(bool rightToLeft = false);
    // A hidden dialog of the same template, for creating and destroying many times.
    static HWND CreateHidden();

    HWND Window() const { return m_window; }
    HWND Item(int id) const { return GetDlgItem(m_window, id); }
    static void Pump();
    // Pumps until the condition holds or the time is up; whether it held.
    static bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs);

    // The button object that draws a control of any host dialog (null: none).
    static void Register(HWND button, BitmapButton* object);
    static int drawCount;  // WM_DRAWITEM messages handled

private:
    explicit ControlsHost(bool rightToLeft);
    void Reset();
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_window = nullptr;
};

// A 32-bit top-down DIB section of w by h pixels, every pixel from paint(x, y).
HBITMAP MakeImage(int w, int h, const std::function<COLORREF(int, int)>& paint);
// The same as a 256-colour image (palette: the transparent colour, red, grey, blue, white, black).
HBITMAP MakeImage256(int w, int h, const std::function<COLORREF(int, int)>& paint);

// A memory device context holding a 32-bit bitmap, filled with one colour.
class Canvas {
public:
    Canvas(int w, int h, COLORREF fill);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC dc() const { return m_dc; }
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
    // The smallest rectangle holding every pixel of the colour (empty when there is none).
    RECT Find(COLORREF color) const;
    bool SameAs(const Canvas& other) const;
    int Width() const { return m_w; }
    int Height() const { return m_h; }

private:
    int m_w, m_h;
    HDC m_dc;
    HBITMAP m_bitmap;
    HGDIOBJ m_previous;
};

using testcommon::CountGuiObjects;
using testcommon::GuiCounts;

}  // namespace ctltest
