#pragma once
#include <windows.h>

#include <initializer_list>

// A bitmap painted on a dialog over a hidden placeholder control, one colour left out. The
// bitmap belongs to the dialog that holds the picture. Bitmaps are drawn for 96 DPI: the
// picture grows with the screen's scale as the dialog does, and is centred on its placeholder,
// made smaller where the placeholder could not hold it.
class TransparentPicture {
public:
    void SetBitmap(HBITMAP bitmap) { m_bitmap = bitmap; }
    void SetTransparentColor(COLORREF color) { m_transparentColor = color; }
    HBITMAP Bitmap() const { return m_bitmap; }

    // Called by the dialog on every WM_PAINT: draws the bitmap over the placeholder.
    void Paint(HWND dialog, HWND placeholder) const;

    // Where a picture of the given size (in pixels at 96 DPI) goes at the given DPI: in the
    // dialog's client coordinates (read from the right on a right-to-left dialog), centred on
    // the placeholder's rectangle, scaled by dpi / 96 and then made smaller, keeping its
    // proportions, until it fits that rectangle.
    static RECT Place(const RECT& placeholder, SIZE picture, int dpi);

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
