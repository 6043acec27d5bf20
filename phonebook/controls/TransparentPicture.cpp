#include "TransparentPicture.h"

#include <algorithm>
#include <utility>

#include "GdiOwners.h"

RECT TransparentPicture::Place(const RECT& placeholder, SIZE picture, int dpi) {
    const int room = placeholder.right - placeholder.left, roomHeight = placeholder.bottom - placeholder.top;
    int width = MulDiv(picture.cx, dpi, 96), height = MulDiv(picture.cy, dpi, 96);
    if (width <= 0 || height <= 0 || room <= 0 || roomHeight <= 0)
        return {placeholder.left, placeholder.top, placeholder.left, placeholder.top};
    // Too large for its place: the side that overflows more decides, the other keeps the proportion.
    if (width > room || height > roomHeight) {
        if (static_cast<long long>(width) * roomHeight > static_cast<long long>(height) * room) {
            height = std::max(1, MulDiv(height, room, width));
            width = room;
        } else {
            width = std::max(1, MulDiv(width, roomHeight, height));
            height = roomHeight;
        }
    }
    const int left = placeholder.left + (room - width) / 2, top = placeholder.top + (roomHeight - height) / 2;
    return {left, top, left + width, top + height};
}

void TransparentPicture::Paint(HWND dialog, HWND placeholder) const {
    if (!m_bitmap || !dialog || !placeholder) return;
    BITMAP info = {};
    if (!GetObjectW(m_bitmap, sizeof(info), &info)) return;

    WindowDc dc(dialog);
    if (!dc) return;
    // The placeholder in the dialog's client coordinates; on a right-to-left dialog these grow
    // leftwards from its right edge, as its device context draws them.
    RECT place;
    if (!GetWindowRect(placeholder, &place)) return;
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
    if (place.left > place.right) std::swap(place.left, place.right);
    const RECT target = Place(place, {info.bmWidth, info.bmHeight}, GetDeviceCaps(dc.get(), LOGPIXELSY));
    if (target.right <= target.left || target.bottom <= target.top) return;

    UniqueMemoryDc source(CreateCompatibleDC(dc.get()));
    if (!source) return;
    SelectedObject selection(source.get(), m_bitmap);
    if (!selection.ok()) return;
    // The picture keeps its own orientation on a mirrored dialog.
    const bool rightToLeft = (GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    const DWORD layout = GetLayout(dc.get());
    if (rightToLeft && layout != GDI_ERROR) SetLayout(dc.get(), layout | LAYOUT_BITMAPORIENTATIONPRESERVED);
    // Whole pixels of the source, no blending: the transparent colour stays exact.
    SetStretchBltMode(dc.get(), COLORONCOLOR);
    TransparentBlt(dc.get(), target.left, target.top, target.right - target.left, target.bottom - target.top,
                   source.get(), 0, 0, info.bmWidth, info.bmHeight, m_transparentColor);
    if (rightToLeft && layout != GDI_ERROR) SetLayout(dc.get(), layout);
}

void TransparentPicture::PaintDialog(HWND dialog, std::initializer_list<Placed> pictures) {
    PAINTSTRUCT paint;
    BeginPaint(dialog, &paint);
    EndPaint(dialog, &paint);
    for (const Placed& placed : pictures)
        placed.picture.Paint(dialog, GetDlgItem(dialog, placed.placeholderId));
}
