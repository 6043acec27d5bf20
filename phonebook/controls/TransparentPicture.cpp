#include "TransparentPicture.h"

#include "GdiOwners.h"

void TransparentPicture::Paint(HWND dialog, HWND placeholder) const {
    if (!m_bitmap || !dialog || !placeholder) return;
    BITMAP info = {};
    if (!GetObjectW(m_bitmap, sizeof(info), &info)) return;

    WindowDc dc(dialog);
    if (!dc) return;
    RECT client, dialogWindow, place;
    if (!GetClientRect(dialog, &client) || !GetWindowRect(dialog, &dialogWindow) || !GetWindowRect(placeholder, &place))
        return;
    const int clientTop = dialogWindow.bottom - (client.bottom - client.top);
    const bool rightToLeft = (GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    // A right-to-left dialog draws in mirrored coordinates that grow leftwards from its right
    // edge: the distance of the placeholder's right edge from the dialog's right edge puts the
    // picture at the placeholder's start, as the left edges do on a left-to-right dialog.
    const int x = rightToLeft ? dialogWindow.right - place.right : place.left - dialogWindow.left;
    const int y = place.top - clientTop;

    UniqueMemoryDc source(CreateCompatibleDC(dc.get()));
    if (!source) return;
    SelectedObject selection(source.get(), m_bitmap);
    if (!selection.ok()) return;
    // The picture keeps its own orientation on a mirrored dialog.
    const DWORD layout = GetLayout(dc.get());
    if (rightToLeft && layout != GDI_ERROR) SetLayout(dc.get(), layout | LAYOUT_BITMAPORIENTATIONPRESERVED);
    TransparentBlt(dc.get(), x, y, info.bmWidth, info.bmHeight, source.get(), 0, 0, info.bmWidth, info.bmHeight,
                   m_transparentColor);
    if (rightToLeft && layout != GDI_ERROR) SetLayout(dc.get(), layout);
}

void TransparentPicture::PaintDialog(HWND dialog, std::initializer_list<Placed> pictures) {
    PAINTSTRUCT paint;
    BeginPaint(dialog, &paint);
    EndPaint(dialog, &paint);
    for (const Placed& placed : pictures)
        placed.picture.Paint(dialog, GetDlgItem(dialog, placed.placeholderId));
}
