#pragma once
#include <windows.h>

#include <initializer_list>

// A bitmap painted on a dialog over a hidden placeholder control, one colour left out. The
// bitmap belongs to the dialog that holds the picture.
class TransparentPicture {
public:
    void SetBitmap(HBITMAP bitmap) { m_bitmap = bitmap; }
    void SetTransparentColor(COLORREF color) { m_transparentColor = color; }
    HBITMAP Bitmap() const { return m_bitmap; }

    // Called by the dialog on every WM_PAINT: draws the whole bitmap at its own size at the
    // placeholder's place (at its right edge on right-to-left dialogs).
    void Paint(HWND dialog, HWND placeholder) const;

    // A dialog's whole WM_PAINT: validates the dialog, then paints each picture over the
    // placeholder control of its id.
    struct Placed {
        const TransparentPicture& picture;
        int placeholderId;
    };
    static void PaintDialog(HWND dialog, std::initializer_list<Placed> pictures);

private:
    HBITMAP m_bitmap = nullptr;
    COLORREF m_transparentColor = RGB(0, 128, 0);
};
